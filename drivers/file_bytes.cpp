// Whole-file and positioned reads of the drivers, and positioned writes.
#include "drivers/file_bytes.h"

#include <unistd.h>

namespace tessa {

// Moves bytes between open stdio files and strings: the whole-file read goes through the stream's
// buffer and position, while the positioned read and write go straight to the file descriptor and
// leave both alone.
std::optional<std::string> readWhole(std::FILE* file, std::size_t limit) {
    std::string bytes;
    char buffer[16384];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        // Checked before the append, so the string cannot grow past the limit; exactly limit bytes
        // still pass.
        if (bytes.size() + n > limit) return std::nullopt;
        bytes.append(buffer, n);
    }
    if (std::ferror(file)) return std::nullopt;
    return bytes;
}

std::string readAt(std::FILE* file, long offset, std::size_t size) {
    std::string bytes(size, '\0');
    ssize_t n = ::pread(::fileno(file), bytes.data(), size, offset);
    bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return bytes;
}

bool writeAt(std::FILE* file, long offset, std::string_view bytes) {
    int fd = ::fileno(file);
    return ::pwrite(fd, bytes.data(), bytes.size(), offset) == static_cast<ssize_t>(bytes.size()) &&
           ::fsync(fd) == 0;
}

}  // namespace tessa
