// Writing a mailbox's new content safely.
#include "drivers/mbox/mailbox_rewrite.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "drivers/mbox/mailbox_lock.h"
#include "drivers/mbox/mapped_mailbox.h"

namespace tessa::mbox {
namespace {

using Kind = RewriteResult::Kind;

constexpr std::size_t kBufferSize = 1 << 20;

// Closes a descriptor on every way out.
class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    // Closes now and reports whether the close worked (a late write error shows here).
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

  private:
    int fd_;
};

bool writeAll(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            if (w == 0) errno = ENOSPC;
            return false;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

bool writePlan(int fd, std::string_view old, const RewritePlan& plan) {
    std::string buffer;
    buffer.reserve(kBufferSize);
    auto flush = [&] {
        const bool ok = writeAll(fd, buffer.data(), buffer.size());
        buffer.clear();
        return ok;
    };
    for (const RewritePiece& piece : plan.pieces) {
        if (!piece.text.empty()) {
            buffer += piece.text;
        } else if (piece.length >= kBufferSize / 4) {
            // Long runs of old letters go straight from the mapping to the file.
            if (!flush() || !writeAll(fd, old.data() + piece.offset, piece.length)) return false;
        } else {
            buffer.append(old.substr(piece.offset, piece.length));
        }
        if (buffer.size() >= kBufferSize && !flush()) return false;
    }
    return flush();
}

// Copies [from, to) of the file SOURCE to the same place in TARGET.
bool copyRange(int source, int target, std::uint64_t from, std::uint64_t to) {
    std::vector<char> buffer(kBufferSize);
    while (from < to) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(to - from, kBufferSize));
        const ssize_t got = ::pread(source, buffer.data(), want, static_cast<off_t>(from));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (got == 0) errno = EIO;
            return false;
        }
        std::size_t done = 0;
        while (done < static_cast<std::size_t>(got)) {
            const ssize_t w =
                ::pwrite(target, buffer.data() + done, static_cast<std::size_t>(got) - done,
                         static_cast<off_t>(from + done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                if (w == 0) errno = ENOSPC;
                return false;
            }
            done += static_cast<std::size_t>(w);
        }
        from += static_cast<std::uint64_t>(got);
    }
    return true;
}

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string fileNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Creates a unique file from "PREFIX.tsXXXXXX"; its path goes to NAME. -1 on failure.
int makeCopyFile(const std::string& prefix, std::string& name) {
    std::string pattern = prefix + ".tsXXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd >= 0) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        name = pattern;
    }
    return fd;
}

RewriteResult unchanged(Kind kind, const std::string& message) {
    return {kind, message, {}};
}

RewriteResult failedUnchanged(int error) {
    return unchanged(Kind::Failed, std::string("Could not rewrite mail file (") +
                                       std::strerror(error) + "); it is unchanged.");
}

RewriteResult destroyed(const char* sentence, const std::string& copy) {
    return {Kind::Failed,
            std::string("Could not rewrite mail file. ") + sentence +
                "\n       A copy of the original mail file has been stored as:\n\n       " + copy,
            copy};
}

// Whether the mailbox open as FD is still exactly what was read.
bool stillAsRead(int fd, const struct stat& readState) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && sameFileState(st, readState);
}

}  // namespace

RewriteResult rewriteMailbox(const std::string& path, std::string_view oldData,
                             const struct stat& readState, const MailboxIndex& index,
                             std::span<const int> statuses, const RewritePlaces& places) {
    const RewritePlan plan = planStatusRewrite(oldData, index, statuses);
    if (!plan.changed()) return {Kind::Saved, {}, {}};

    // Dot-lock first, then the fcntl lock, in the order delivery agents take them. A lock file
    // that cannot be made (no right to write the spool directory) leaves the fcntl lock alone.
    DotLock dotLock(path);
    if (dotLock.state() == DotLock::State::Busy) {
        return unchanged(Kind::Locked, "Mail file is locked by another program.");
    }
    Fd mailbox(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    if (mailbox.get() < 0) {
        return unchanged(Kind::Changed,
                         "Could not reopen mail file: " + std::string(std::strerror(errno)) + ".");
    }
    if (!lockWholeFile(mailbox.get(), true)) {
        return unchanged(Kind::Locked, "Mail file is locked by another program.");
    }
    if (!stillAsRead(mailbox.get(), readState) ||
        static_cast<std::uint64_t>(readState.st_size) != oldData.size()) {
        return unchanged(Kind::Changed, "Mail file has changed since it was read.");
    }

    // Replacing by rename keeps the old mailbox whole until the new one is complete. It needs
    // a plain file with one name, and owner and mode that the new file can be given.
    struct stat link {};
    bool replace = places.mayReplace && ::lstat(path.c_str(), &link) == 0 &&
                   S_ISREG(link.st_mode) && readState.st_nlink == 1;
    std::string copyName;
    Fd copy(makeCopyFile(path, copyName));
    if (copy.get() < 0) {
        replace = false;
        if (!places.copyDirectory.empty()) {
            // Cut long names so that the suffix still fits into a file name.
            const std::string name = fileNameOf(path).substr(0, 200);
            copy.reset(makeCopyFile(places.copyDirectory + "/" + name, copyName));
        }
        if (copy.get() < 0) return failedUnchanged(errno);
    }
    if (replace) {
        const bool sameOwner = readState.st_uid == ::geteuid() && readState.st_gid == ::getegid();
        replace = (sameOwner || ::fchown(copy.get(), readState.st_uid, readState.st_gid) == 0) &&
                  ::fchmod(copy.get(), readState.st_mode & 07777) == 0;
    }

    auto dropCopy = [&](int error) {
        copy.close();
        ::unlink(copyName.c_str());
        return failedUnchanged(error);
    };
    if (!writePlan(copy.get(), oldData, plan) || ::fsync(copy.get()) != 0) return dropCopy(errno);
    {
        MappedMailbox written;
        if (!written.open(copyName)) return dropCopy(errno);
        if (!verifyRewrite(index, written.data(), statuses)) {
            copy.close();
            ::unlink(copyName.c_str());
            return unchanged(Kind::Failed,
                             "Mail file not saved: its letters would split differently.");
        }
    }
    if (!dotLock.intact() || !stillAsRead(mailbox.get(), readState)) {
        copy.close();
        ::unlink(copyName.c_str());
        return unchanged(Kind::Changed, "Mail file has changed since it was read.");
    }

    if (replace) {
        if (!copy.close()) return dropCopy(errno);
        if (::rename(copyName.c_str(), path.c_str()) != 0) return dropCopy(errno);
        Fd directory(::open(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (directory.get() >= 0) ::fsync(directory.get());
        return {Kind::Saved, {}, {}};
    }

    // In place: reserve the space first, so that a full disk refuses before any byte of the
    // mailbox is overwritten.
    const auto oldSize = static_cast<std::uint64_t>(readState.st_size);
    if (plan.newSize > oldSize) {
        const int error = ::posix_fallocate(mailbox.get(), 0, static_cast<off_t>(plan.newSize));
        if (error != 0) {
            struct stat st {};
            if (::fstat(mailbox.get(), &st) == 0 &&
                static_cast<std::uint64_t>(st.st_size) != oldSize) {
                if (::ftruncate(mailbox.get(), static_cast<off_t>(oldSize)) != 0) {
                    return destroyed("It contains junk at its end now!", copyName);
                }
            }
            return dropCopy(error);
        }
    }
    if (!copyRange(copy.get(), mailbox.get(), plan.firstChange, plan.newSize)) {
        return destroyed("It certainly is destroyed now!", copyName);
    }
    if (::ftruncate(mailbox.get(), static_cast<off_t>(plan.newSize)) != 0) {
        return destroyed("It contains junk at its end now!", copyName);
    }
    if (::fsync(mailbox.get()) != 0) return destroyed("It certainly is destroyed now!", copyName);
    copy.close();
    ::unlink(copyName.c_str());
    return {Kind::Saved, {}, {}};
}

}  // namespace tessa::mbox
