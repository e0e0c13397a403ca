// Returning to the remembered current directory.
#include "core/directory_guard.h"

#include <fcntl.h>
#include <unistd.h>

namespace tessa {

DirectoryGuard::DirectoryGuard() : fd_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

DirectoryGuard::~DirectoryGuard() {
    if (fd_ < 0) return;
    // Nothing sensible is left to do when the old directory cannot be entered again; the next
    // operation that needs it reports its own failure.
    [[maybe_unused]] int status = ::fchdir(fd_);
    ::close(fd_);
}

void DirectoryGuard::stay() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace tessa
