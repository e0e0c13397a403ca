// Locks that mail programs on Linux honour: the dot-lock file, an fcntl lock and an flock lock
// on the mailbox.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <sys/types.h>

namespace tessa::mbox {

// How long a lock held by another program is waited for, and what is said meanwhile.
struct LockWait {
    // Seconds to go on trying while another program holds a lock; 0 tries once.
    int seconds = 0;
    // Called once, before the first wait, with a text for the user; may be empty.
    std::function<void(const std::string&)> notice;
};

// The dot-lock file of a mailbox: the mailbox path followed by ".lock", created exclusively and
// holding our process id. Held from construction (when it could be created) until destruction,
// which removes it.
class DotLock {
  public:
    enum class State {
        Held,         // created by us
        Busy,         // the lock file exists and is fresh: another program holds the mailbox
        Unavailable,  // could not be created for another reason (no right to write the directory)
    };

    // Creates the lock file of MAILBOX_PATH. A stale lock file (isStaleLock) is removed first;
    // a fresh one is waited for as WAIT says.
    explicit DotLock(const std::string& mailboxPath, const LockWait& wait = {});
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
    bool tryCreate();

    std::string path_;
    State state_ = State::Unavailable;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

// Lock files older than this are stale, as mail programs judge them.
inline constexpr std::time_t kStaleLockSeconds = 300;

// Whether the lock file whose modification time is MTIME and whose content is CONTENT was left
// by a program that is gone: it is older than kStaleLockSeconds at NOW, or it names (as
// decimal text) the id of a process that no longer exists. PROCESS_GONE answers for an id.
bool isStaleLock(std::time_t mtime, const std::string& content, std::time_t now,
                 const std::function<bool(pid_t)>& processGone);

// Removes the lock file of MAILBOX_PATH when isStaleLock says it is stale. True when it was
// removed; false when there is none or it is fresh.
bool removeStaleLock(const std::string& mailboxPath);

// Takes a non-blocking open-file-description lock (F_OFD_SETLK) on the whole file open as FD:
// a write lock when WRITE, else a read lock. Such a lock belongs to the open file, so closing
// another descriptor of the same file keeps it, and it conflicts with the classic fcntl locks
// of delivery agents and other mail programs. False when it is held elsewhere or not possible.
bool lockWholeFile(int fd, bool write);

// Takes the fcntl write lock of lockWholeFile and then an exclusive flock lock (which Linux
// keeps apart from fcntl locks, and which some delivery agents take alone) on FD, trying again
// as WAIT says while another program holds either. False when they could not both be had.
bool lockForWriting(int fd, const LockWait& wait);

}  // namespace tessa::mbox
