// File reading helpers of the QWK driver pair.
#include "drivers/qwk/qwk_io.h"

#include <cerrno>
#include <unistd.h>

namespace tessa::qwk {

std::optional<std::string> readWhole(std::FILE* file, std::size_t limit) {
    std::string data;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        if (data.size() + n > limit) return std::nullopt;
        data.append(buffer, n);
    }
    if (std::ferror(file)) return std::nullopt;
    return data;
}

bool readAt(int fd, std::uint64_t offset, std::size_t size, std::string& out) {
    out.resize(size);
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::pread(fd, out.data() + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    out.resize(done);
    return true;
}

}  // namespace tessa::qwk
