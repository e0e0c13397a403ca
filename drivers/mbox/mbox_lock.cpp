// Dot-lock files, open-file-description locks and flock locks for mailboxes.
#include "drivers/mbox/mbox_lock.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tessa::mbox {
namespace {

constexpr auto kRetryStep = std::chrono::milliseconds(100);

// Calls ATTEMPT until it gives true or WAIT's time is over; the notice goes out once, before
// the first wait. TEXT is what the notice says.
bool retrying(const LockWait& wait, const char* text, const std::function<bool()>& attempt) {
    if (attempt()) return true;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(wait.seconds);
    bool told = false;
    while (std::chrono::steady_clock::now() < until) {
        if (!told && wait.notice) wait.notice(text);
        told = true;
        std::this_thread::sleep_for(kRetryStep);
        if (attempt()) return true;
    }
    return false;
}

bool processGone(pid_t pid) {
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

}  // namespace

DotLock::DotLock(const std::string& mailboxPath, const LockWait& wait)
    : path_(lockPath(mailboxPath)) {
    retrying(wait, "Waiting for the lock of the mail file...", [&] {
        if (tryCreate()) return true;
        if (state_ != State::Busy) return true;  // no lock possible: waiting changes nothing
        return removeStaleLock(mailboxPath) && tryCreate();
    });
}

bool DotLock::tryCreate() {
    // O_NOFOLLOW: a planted symbolic link named like the lock must not make us create a file
    // elsewhere. 0666 as other mail programs make it, so they can remove a stale lock.
    const int fd =
        ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        state_ = errno == EEXIST ? State::Busy : State::Unavailable;
        return false;
    }
    // Our process id, as liblockfile writes it, lets others see when we are gone.
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::write(fd, pid.data(), pid.size()) < 0) {
        // An empty lock still locks; it is judged stale by its age alone.
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
        device_ = st.st_dev;
        inode_ = st.st_ino;
    }
    ::close(fd);
    state_ = State::Held;
    return true;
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

bool isStaleLock(std::time_t mtime, const std::string& content, std::time_t now,
                 const std::function<bool(pid_t)>& gone) {
    if (now - mtime > kStaleLockSeconds) return true;
    // procmail writes "0", others nothing: only a real id can tell that its owner is gone.
    long pid = 0;
    std::size_t i = 0;
    while (i < content.size() && content[i] >= '0' && content[i] <= '9' && pid < 1L << 30) {
        pid = pid * 10 + (content[i++] - '0');
    }
    if (i == 0 || pid <= 0 || pid >= 1L << 30) return false;
    while (i < content.size() && (content[i] == '\n' || content[i] == ' ')) ++i;
    return i == content.size() && gone(static_cast<pid_t>(pid));
}

bool removeStaleLock(const std::string& mailboxPath) {
    const std::string path = DotLock::lockPath(mailboxPath);
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    std::string content(32, '\0');
    const ssize_t got = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)
                            ? ::read(fd, content.data(), content.size())
                            : -1;
    ::close(fd);
    if (got < 0) return false;
    content.resize(static_cast<std::size_t>(got));
    if (!isStaleLock(st.st_mtime, content, std::time(nullptr), processGone)) return false;
    // Only the lock that was judged: a fresh one made meanwhile has another inode.
    struct stat now {};
    if (::lstat(path.c_str(), &now) != 0 || now.st_ino != st.st_ino || now.st_dev != st.st_dev)
        return false;
    return ::unlink(path.c_str()) == 0;
}

bool lockWholeFile(int fd, bool write) {
    struct flock lock {};
    lock.l_type = write ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;  // to the end, however far the file grows
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

bool lockForWriting(int fd, const LockWait& wait) {
    bool fcntlHeld = false;
    return retrying(wait, "Waiting for another program to release the mail file...", [&] {
        if (!fcntlHeld) fcntlHeld = lockWholeFile(fd, true);
        if (!fcntlHeld) return false;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        // A file system without flock (some network mounts) leaves the fcntl lock alone.
        return errno != EWOULDBLOCK && errno != EINTR;
    });
}

}  // namespace tessa::mbox
