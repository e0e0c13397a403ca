// Positioned reads of the QWK driver pair through a file descriptor.
#include "drivers/qwk/qwk_io.h"

#include <cerrno>
#include <unistd.h>

namespace tessa::qwk {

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
