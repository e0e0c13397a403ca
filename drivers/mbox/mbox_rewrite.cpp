// Writing a mailbox's new content safely.
#include "drivers/mbox/mbox_rewrite.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "drivers/mapped_file.h"
#include "drivers/mbox/mbox_lock.h"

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

// The whole file open as FD, mapped shared and read-only while this lives.
class FileView {
  public:
    explicit FileView(int fd, std::uint64_t size) : size_(static_cast<std::size_t>(size)) {
        if (size_ == 0) return;
        void* map = ::mmap(nullptr, size_, PROT_READ, MAP_SHARED, fd, 0);
        if (map != MAP_FAILED) data_ = static_cast<const char*>(map);
    }
    ~FileView() {
        if (data_) ::munmap(const_cast<char*>(data_), size_);
    }
    FileView(const FileView&) = delete;
    FileView& operator=(const FileView&) = delete;
    bool ok() const { return size_ == 0 || data_; }
    std::string_view data() const { return {data_, data_ ? size_ : 0}; }

  private:
    const char* data_ = nullptr;
    std::size_t size_;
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

// Tells a rewrite's progress function how far its passes are; each pass counts from where the
// one before it ended.
class Passes {
  public:
    Passes(const std::function<void(std::uint64_t, std::uint64_t)>& progress, std::uint64_t total)
        : progress_(progress), total_(total) {}
    // DONE bytes of the current pass are done.
    void at(std::uint64_t done) const {
        if (progress_) progress_(std::min(base_ + done, total_), total_);
    }
    // The current pass of LENGTH bytes is done; the next begins.
    void next(std::uint64_t length) {
        base_ += length;
        at(0);
    }

  private:
    const std::function<void(std::uint64_t, std::uint64_t)>& progress_;
    std::uint64_t total_;
    std::uint64_t base_ = 0;
};

bool writePlan(int fd, std::string_view old, const RewritePlan& plan, const Passes& passes) {
    std::string buffer;
    buffer.reserve(kBufferSize);
    std::uint64_t written = 0;
    auto flush = [&] {
        const bool ok = writeAll(fd, buffer.data(), buffer.size());
        written += buffer.size();
        buffer.clear();
        passes.at(written);
        return ok;
    };
    for (const RewritePiece& piece : plan.pieces) {
        if (!piece.text.empty()) {
            buffer += piece.text;
        } else if (piece.length >= kBufferSize / 4) {
            // Long runs of old letters go straight from the mapping to the file.
            if (!flush() || !writeAll(fd, old.data() + piece.offset, piece.length)) return false;
            written += piece.length;
        } else {
            buffer.append(old.substr(piece.offset, piece.length));
        }
        if (buffer.size() >= kBufferSize && !flush()) return false;
    }
    return flush();
}

bool pwriteAll(int fd, const char* p, std::size_t n, std::uint64_t at) {
    while (n > 0) {
        const ssize_t w = ::pwrite(fd, p, n, static_cast<off_t>(at));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            if (w == 0) errno = ENOSPC;
            return false;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
        at += static_cast<std::uint64_t>(w);
    }
    return true;
}

// Patches closer together than this go into one write, with the unchanged bytes between them:
// a disk writes that many bytes in a row in about the time one more scattered page costs it,
// and the file's pages are then synced in long runs.
constexpr std::uint64_t kPatchGap = 32 << 10;

// Writes PATCHES (in file order) into the file FD, whose content DATA maps shared (so that it
// shows what is written): each write covers a run of patches and the unchanged bytes between
// them. False at the first failed write; REACHED is then the count of patches that may have
// reached the file.
bool writePatches(int fd, std::string_view data, std::span<const StatusPatch> patches,
                  std::size_t& reached) {
    std::string buffer;
    for (std::size_t first = 0; first < patches.size();) {
        const std::uint64_t start = patches[first].offset;
        std::uint64_t end = start + patches[first].text.size();
        std::size_t next = first + 1;
        while (next < patches.size() && patches[next].offset - end <= kPatchGap &&
               patches[next].offset + patches[next].text.size() - start <= kBufferSize) {
            end = patches[next].offset + patches[next].text.size();
            ++next;
        }
        buffer.assign(data.substr(start, end - start));
        for (std::size_t k = first; k < next; ++k)
            buffer.replace(patches[k].offset - start, patches[k].text.size(), patches[k].text);
        reached = next;
        if (!pwriteAll(fd, buffer.data(), buffer.size(), start)) return false;
        first = next;
    }
    return true;
}

// Copies [from, to) of the file SOURCE to the same place in TARGET.
bool copyRange(int source, int target, std::uint64_t from, std::uint64_t to,
               const Passes* passes = nullptr) {
    std::vector<char> buffer(kBufferSize);
    const std::uint64_t start = from;
    while (from < to) {
        if (passes) passes->at(from - start);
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

// Whether the file open as WHOLE begins with all the bytes of the file open as PREFIX.
bool fileStartsWith(int whole, int prefix) {
    struct stat a {
    }, b{};
    if (::fstat(whole, &a) != 0 || ::fstat(prefix, &b) != 0 || a.st_size < b.st_size) return false;
    std::vector<char> x(kBufferSize), y(kBufferSize);
    for (off_t at = 0; at < b.st_size;) {
        const auto want = static_cast<std::size_t>(std::min<off_t>(b.st_size - at, kBufferSize));
        const ssize_t got = ::pread(prefix, y.data(), want, at);
        if (got <= 0 || ::pread(whole, x.data(), static_cast<std::size_t>(got), at) != got ||
            std::memcmp(x.data(), y.data(), static_cast<std::size_t>(got)) != 0)
            return false;
        at += got;
    }
    return true;
}

std::string fileNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string copyPath(const std::string& path, const std::string& directory, const char* suffix) {
    if (directory.empty()) return path + suffix;
    // Cut long names so that the suffix still fits into a file name.
    return directory + "/" + fileNameOf(path).substr(0, 200) + suffix;
}

// The places for copies of PATH: beside it, then COPY_DIRECTORY when there is one.
std::vector<std::string> copyDirectories(const std::string& copyDirectory) {
    std::vector<std::string> places{std::string()};
    if (!copyDirectory.empty()) places.push_back(copyDirectory);
    return places;
}

// Creates the copy SUFFIX of PATH in the first place that takes it; its path goes to NAME. A
// file of that name is a copy a killed rewrite left (we hold the mailbox's locks): it goes.
// -1 on failure, with errno of the last place tried.
int makeCopyFile(const std::string& path, const std::string& copyDirectory, const char* suffix,
                 std::string& name) {
    for (const std::string& directory : copyDirectories(copyDirectory)) {
        const std::string candidate = copyPath(path, directory, suffix);
        constexpr int flags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
        int fd = ::open(candidate.c_str(), flags, 0600);
        if (fd < 0 && errno == EEXIST && ::unlink(candidate.c_str()) == 0)
            fd = ::open(candidate.c_str(), flags, 0600);
        if (fd >= 0) {
            name = candidate;
            return fd;
        }
    }
    return -1;
}

RewriteResult unchanged(Kind kind, const std::string& message) {
    return {kind, message, {}};
}

RewriteResult failedUnchanged(int error) {
    return unchanged(Kind::Failed,
                     std::string(std::strerror(error)) + "; the mailbox is unchanged.");
}

RewriteResult destroyed(const char* sentence, const std::string& copy) {
    return {Kind::Failed,
            std::string("Could not rewrite mail file. ") + sentence +
                "\n       A copy of the original mail file has been stored as:\n\n       " + copy,
            copy};
}

constexpr const char* kLocked = "Mail file is locked by another program; statuses not saved.";
constexpr const char* kChanged = "Mail file has changed on disk since it was read; not saved.";
constexpr const char* kLostLock =
    "Another program took the lock of the mail file; statuses not saved.";

// Whether CURRENT (split into NOW) still holds the letters of READ at their places, perhaps
// followed by new ones.
bool holdsReadLetters(std::string_view current, const MailboxIndex& now, const ReadMailbox& read) {
    const MailboxIndex& old = *read.index;
    if (now.letters.size() < old.letters.size() || now.lineEnd != old.lineEnd) return false;
    return headerFingerprint(current, now, old.letters.size()) == read.fingerprint;
}

// Saves by writing PATCHES into the mailbox FD, whose content CURRENT maps shared and INDEX
// splits; AS_READ: the mailbox is as READ read it.
RewriteResult patchInPlace(int fd, std::string_view current, const MailboxIndex& index,
                           const std::vector<StatusPatch>& patches, const ReadMailbox& read,
                           bool asRead) {
    // The bytes the patches replace, put back when a write fails.
    std::vector<StatusPatch> old;
    old.reserve(patches.size());
    std::uint64_t fingerprint = read.fingerprint;
    for (const StatusPatch& patch : patches) {
        old.push_back({patch.offset, std::string(current.substr(patch.offset, patch.text.size())),
                       patch.letter});
        fingerprint -= HeaderFingerprint::term(current, index.letters[patch.letter]);
    }
    std::size_t reached = 0;
    if (writePatches(fd, current, patches, reached) && ::fsync(fd) == 0) {
        RewriteResult saved{Kind::Saved, {}, {}};
        if (asRead && ::fstat(fd, &saved.state) == 0) {
            for (const StatusPatch& patch : patches)
                fingerprint += HeaderFingerprint::term(current, index.letters[patch.letter]);
            saved.inPlace = true;
            saved.fingerprint = fingerprint;
        }
        return saved;
    }
    const int error = errno;
    std::size_t undone = 0;
    if (writePatches(fd, current, std::span(old).first(reached), undone) && ::fsync(fd) == 0)
        return failedUnchanged(error);
    return unchanged(Kind::Failed, std::string(std::strerror(error)) +
                                       "; some statuses were saved, every letter is whole.");
}

}  // namespace

std::string newCopyPath(const std::string& path, const std::string& copyDirectory) {
    return copyPath(path, copyDirectory, ".tsnew");
}

std::string originalCopyPath(const std::string& path, const std::string& copyDirectory) {
    return copyPath(path, copyDirectory, ".tsorig");
}

RewriteResult rewriteMailbox(const std::string& path, const ReadMailbox& read,
                             std::span<const int> statuses, const RewritePlaces& places) {
    if (!needsRewrite(*read.index, statuses)) return {Kind::Saved, {}, {}};

    // Dot-lock first, then the fcntl and flock locks, in the order delivery agents take them. A
    // lock file that cannot be made (no right to write the spool directory) leaves the others.
    DotLock dotLock(path, places.wait);
    if (dotLock.state() == DotLock::State::Busy) return unchanged(Kind::Locked, kLocked);
    Fd mailbox(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    if (mailbox.get() < 0) {
        const int error = errno;
        if (error == ENOENT)
            return unchanged(Kind::Changed, "Mail file is gone; statuses not saved.");
        return unchanged(Kind::Failed,
                         "Could not reopen mail file: " + std::string(std::strerror(error)) + ".");
    }
    if (!lockForWriting(mailbox.get(), places.wait)) return unchanged(Kind::Locked, kLocked);
    if (places.whileLocked) places.whileLocked();
    if (Result<void> left = clearInterruptedRewrite(path, places.copyDirectory); !left)
        return unchanged(Kind::Failed, left.error().text);

    // The content as it is now: new mail may have come since the read.
    struct stat st {};
    if (::fstat(mailbox.get(), &st) != 0) return failedUnchanged(errno);
    const auto oldSize = static_cast<std::uint64_t>(st.st_size);
    if (oldSize < static_cast<std::uint64_t>(read.state.st_size))
        return unchanged(Kind::Changed, kChanged);
    const FileView current(mailbox.get(), oldSize);
    if (!current.ok()) return failedUnchanged(errno);
    // As read: the same file state, and the letters read reach its end. After a save that kept
    // letters which came meanwhile, the driver's letters stop short of the end: split anew.
    const std::vector<MailboxLetter>& readLetters = read.index->letters;
    const bool asRead = sameFileState(st, read.state) &&
                        (readLetters.empty() || readLetters.back().endOffset == oldSize);
    MailboxIndex grown;
    if (!asRead) {
        grown = splitMailbox(current.data());
        if (!holdsReadLetters(current.data(), grown, read))
            return unchanged(Kind::Changed, kChanged);
    }
    const MailboxIndex& index = asRead ? *read.index : grown;
    if (std::optional<std::vector<StatusPatch>> patches =
            planStatusPatches(current.data(), index, statuses)) {
        if (!dotLock.intact()) return unchanged(Kind::Changed, kLostLock);
        return patchInPlace(mailbox.get(), current.data(), index, *patches, read, asRead);
    }
    const RewritePlan plan = planStatusRewrite(current.data(), index, statuses);
    Passes passes(places.progress, 2 * plan.newSize + oldSize + (plan.newSize - plan.firstChange));

    std::string newName;
    Fd copy(makeCopyFile(path, places.copyDirectory, ".tsnew", newName));
    if (copy.get() < 0) return failedUnchanged(errno);
    std::string originalName;
    Fd original;
    auto dropCopies = [&](int error) {
        copy.close();
        original.close();
        ::unlink(newName.c_str());
        if (!originalName.empty()) ::unlink(originalName.c_str());
        return failedUnchanged(error);
    };
    if (!writePlan(copy.get(), current.data(), plan, passes) || ::fsync(copy.get()) != 0)
        return dropCopies(errno);
    passes.next(plan.newSize);
    {
        MappedFile written;
        if (!written.open(newName)) return dropCopies(errno);
        if (!verifyRewrite(index, written.data(), statuses)) {
            dropCopies(0);
            return unchanged(Kind::Failed,
                             "Mail file not saved: its letters would split differently.");
        }
    }
    passes.next(plan.newSize);
    if (!dotLock.intact()) {
        dropCopies(0);
        return unchanged(Kind::Changed, kLostLock);
    }

    // The original, whole and synced, before the first byte of the mailbox is overwritten.
    original.reset(makeCopyFile(path, places.copyDirectory, ".tsorig", originalName));
    if (original.get() < 0) {
        const int error = errno;
        originalName.clear();
        return dropCopies(error);
    }
    if (!copyRange(mailbox.get(), original.get(), 0, oldSize, &passes) ||
        ::fsync(original.get()) != 0)
        return dropCopies(errno);
    passes.next(oldSize);
    {
        Fd directory(::open(directoryOf(originalName).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (directory.get() >= 0) ::fsync(directory.get());
    }

    // Reserve the space first, so that a full disk refuses before any byte is overwritten. The
    // size stays as it is: a rewrite killed before its first write leaves the mailbox as it was.
    if (plan.newSize > oldSize) {
        int error = 0;
        if (::fallocate(mailbox.get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(plan.newSize)) !=
            0) {
            error = errno;
            // Without it (some file systems) the reservation may make the file longer at once.
            if (error == EOPNOTSUPP)
                error = ::posix_fallocate(mailbox.get(), 0, static_cast<off_t>(plan.newSize));
        }
        if (error != 0) {
            struct stat now {};
            if (::fstat(mailbox.get(), &now) == 0 &&
                static_cast<std::uint64_t>(now.st_size) != oldSize &&
                ::ftruncate(mailbox.get(), static_cast<off_t>(oldSize)) != 0) {
                return destroyed("It contains junk at its end now!", originalName);
            }
            return dropCopies(error);
        }
    }
    if (copyRange(copy.get(), mailbox.get(), plan.firstChange, plan.newSize, &passes) &&
        ::ftruncate(mailbox.get(), static_cast<off_t>(plan.newSize)) == 0 &&
        ::fsync(mailbox.get()) == 0) {
        // The original goes first: a copy of it left alone means the rewrite did not finish.
        original.close();
        ::unlink(originalName.c_str());
        copy.close();
        ::unlink(newName.c_str());
        return {Kind::Saved, {}, {}};
    }
    const int error = errno;
    // Put the original back; it fits, it was there before.
    if (copyRange(original.get(), mailbox.get(), plan.firstChange, oldSize) &&
        ::ftruncate(mailbox.get(), static_cast<off_t>(oldSize)) == 0 &&
        ::fsync(mailbox.get()) == 0) {
        return dropCopies(error);
    }
    copy.close();
    ::unlink(newName.c_str());
    return destroyed("It certainly is destroyed now!", originalName);
}

Result<void> clearInterruptedRewrite(const std::string& path, const std::string& copyDirectory) {
    for (const std::string& directory : copyDirectories(copyDirectory)) {
        const std::string newName = newCopyPath(path, directory);
        const std::string originalName = originalCopyPath(path, directory);
        Fd original(::open(originalName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (original.get() >= 0) {
            // The copy of the new content is complete once the original's copy exists.
            Fd mailbox(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
            Fd copy(::open(newName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
            const bool whole = mailbox.get() >= 0 &&
                               (fileStartsWith(mailbox.get(), original.get()) ||
                                (copy.get() >= 0 && fileStartsWith(mailbox.get(), copy.get())));
            if (!whole) {
                // Error texts are short: the copy is named by its file name and place.
                return failed(std::string("Interrupted save damaged the mail file; original ") +
                              (directory.empty() ? "beside it: " : "in save dir: ") +
                              fileNameOf(originalName));
            }
            ::unlink(originalName.c_str());
        }
        ::unlink(newName.c_str());
    }
    return {};
}

}  // namespace tessa::mbox
