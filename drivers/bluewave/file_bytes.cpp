// Whole-file reads with a size limit.
#include "drivers/bluewave/file_bytes.h"

namespace tessa::bluewave {

// Reads in 16384-byte chunks and checks the limit before each append, so the string never outgrows
// it; exactly LIMIT bytes still pass.
std::optional<std::string> readWhole(std::FILE* file, std::size_t limit) {
    std::string bytes;
    char buffer[16384];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        if (bytes.size() + n > limit) return std::nullopt;
        bytes.append(buffer, n);
    }
    if (std::ferror(file)) return std::nullopt;
    return bytes;
}

}  // namespace tessa::bluewave
