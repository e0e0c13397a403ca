// Dot-lock files and open-file-description locks for mailboxes.
#include "drivers/mbox/mailbox_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessa::mbox {

DotLock::DotLock(const std::string& mailboxPath) : path_(lockPath(mailboxPath)) {
    // O_NOFOLLOW: a planted symbolic link named like the lock must not make us create a file
    // elsewhere. 0666 as other mail programs make it, so they can remove a stale lock.
    const int fd =
        ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        state_ = errno == EEXIST ? State::Busy : State::Unavailable;
        return;
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
        device_ = st.st_dev;
        inode_ = st.st_ino;
    }
    ::close(fd);
    state_ = State::Held;
}

DotLock::~DotLock() {
    if (state_ == State::Held && intact()) ::unlink(path_.c_str());
}

bool DotLock::intact() const {
    if (state_ != State::Held) return true;
    struct stat st {};
    return ::lstat(path_.c_str(), &st) == 0 && st.st_dev == device_ && st.st_ino == inode_;
}

std::string DotLock::lockPath(const std::string& mailboxPath) {
    return mailboxPath + ".lock";
}

bool lockWholeFile(int fd, bool write) {
    struct flock lock {};
    lock.l_type = write ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;  // to the end, however far the file grows
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

}  // namespace tessa::mbox
