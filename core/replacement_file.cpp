// Replacement files: temporary name beside the target, flush, rename.
#include "core/replacement_file.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/paths.h"

namespace tessa {

// Replaces a file as a whole. The constructor opens a temporary file in the target's directory, so
// that the rename stays within one directory, and sets its permissions; write adds bytes, and
// commit renames it over the target. Until then the target is untouched, and the destructor
// removes a temporary file that was not committed.
ReplacementFile::ReplacementFile(std::string target) : target_(std::move(target)) {
    std::string directory = pathPart(target_, false);
    // Appended piece by piece: GCC 12 at -O3 takes "." + name + "..." for overlapping copies.
    std::string name = ".";
    name += pathPart(target_, true);
    name += ".XXXXXX";
    temporary_ = joinPath(directory, name);
    fd_ = mkostemp(temporary_.data(), O_CLOEXEC);
    if (fd_ < 0) {
        temporary_.clear();
        return;
    }
    struct stat st {};
    if (stat(target_.c_str(), &st) == 0) {
        fchmod(fd_, st.st_mode & 07777);
    } else {
        // umask can be read only by setting it, so it is put back at once. A mask of 022 gives a
        // new file 0644.
        mode_t mask = umask(0);
        umask(mask);
        fchmod(fd_, 0666 & ~mask);
    }
}

ReplacementFile::~ReplacementFile() {
    if (fd_ >= 0) close(fd_);
    if (!temporary_.empty()) unlink(temporary_.c_str());
}

bool ReplacementFile::write(std::string_view bytes) {
    if (fd_ < 0 || failed_) return false;
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd_, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            failed_ = true;
            return false;
        }
        // write may take fewer bytes than asked, so the loop goes on with the rest.
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

bool ReplacementFile::commit() {
    if (fd_ < 0) return false;
    // The data is flushed before the rename, so that the target's name does not come to stand for
    // bytes not yet on disk.
    bool ok = !failed_ && fsync(fd_) == 0;
    // close stands first so that it runs even after a failure.
    ok = close(fd_) == 0 && ok;
    fd_ = -1;
    if (ok && rename(temporary_.c_str(), target_.c_str()) == 0) {
        temporary_.clear();
        return true;
    }
    return false;
}

}  // namespace tessa
