// Locks that mail programs on Linux honour: the dot-lock file and an fcntl lock on the mailbox.
#pragma once

#include <string>
#include <sys/types.h>

namespace tessa::mbox {

// The dot-lock file of a mailbox: the mailbox path followed by ".lock", created exclusively.
// Held from construction (when it could be created) until destruction, which removes it.
class DotLock {
  public:
    enum class State {
        Held,         // created by us
        Busy,         // the lock file exists: another program holds the mailbox
        Unavailable,  // could not be created for another reason (no right to write the directory)
    };

    // Tries once, without waiting, to create the lock file of MAILBOX_PATH.
    explicit DotLock(const std::string& mailboxPath);
    ~DotLock();
    DotLock(const DotLock&) = delete;
    DotLock& operator=(const DotLock&) = delete;

    State state() const { return state_; }
    const std::string& path() const { return path_; }

    // While Held: whether the lock file on disk is still the one we created (another program
    // may have removed a lock it thought stale). True when the lock is not Held.
    bool intact() const;

    // The lock-file name of MAILBOX_PATH.
    static std::string lockPath(const std::string& mailboxPath);

  private:
    std::string path_;
    State state_ = State::Unavailable;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

// Takes a non-blocking open-file-description lock (F_OFD_SETLK) on the whole file open as FD:
// a write lock when WRITE, else a read lock. Such a lock belongs to the open file, so closing
// another descriptor of the same file keeps it, and it conflicts with the classic fcntl locks
// of delivery agents and other mail programs. False when it is held elsewhere or not possible.
bool lockWholeFile(int fd, bool write);

}  // namespace tessa::mbox
