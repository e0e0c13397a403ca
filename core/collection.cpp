// Collections: writer, parsers of the heads, and the reader that tests or extracts entries.
#include "core/collection.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tessa {

namespace {

constexpr std::string_view kSignature = "COLL";

bool isBlank(char c) {
    // The blanks that a scanf number conversion skips.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads a non-negative decimal number no larger than LIMIT, after optional blanks and '+', from
// BYTES at *POS. A '-' sign is refused rather than read as a huge count or size.
std::optional<long long> parseNumber(std::string_view bytes, std::size_t* pos, long long limit) {
    std::size_t i = *pos;
    while (i < bytes.size() && isBlank(bytes[i])) ++i;
    if (i < bytes.size() && bytes[i] == '+') ++i;
    std::size_t firstDigit = i;
    long long value = 0;
    while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9') {
        int digit = bytes[i] - '0';
        if (value > (limit - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
        ++i;
    }
    if (i == firstDigit) return std::nullopt;
    *pos = i;
    return value;
}

// Writes all of DATA to FD, going on after short writes.
bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Reads up to SIZE bytes, going on after short reads; the count read, or -1 on an error.
ssize_t readFull(int fd, char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::read(fd, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    // Closes now so that the caller sees the result (a delayed write error shows here).
    bool close() {
        int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

  private:
    int fd_;
};

// Copies exactly SIZE bytes of the file DIRECTORY/NAME to OUT. A file that grew after it was
// listed contributes only the recorded bytes; one that shrank fails, because the head already
// promised the size and every later entry would be misread.
bool copyEntryContent(const std::string& directory, const std::string& name, long size, int out,
                      std::vector<char>& piece) {
    std::string path = directory.empty() ? name : directory + "/" + name;
    FileDescriptor in(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (in.get() < 0) return false;
    struct stat st {};
    if (::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    long left = size;
    while (left > 0) {
        std::size_t want =
            left < static_cast<long>(piece.size()) ? static_cast<std::size_t>(left) : piece.size();
        ssize_t got = readFull(in.get(), piece.data(), want);
        if (got <= 0) return false;
        if (!writeAll(out, piece.data(), static_cast<std::size_t>(got))) return false;
        left -= got;
    }
    return true;
}

}  // namespace

bool isPlainCollectionName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of("/\\:") == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

std::optional<CollectionCount> parseCollectionCount(std::string_view bytes) {
    if (bytes.substr(0, kSignature.size()) != kSignature) return std::nullopt;
    std::size_t pos = kSignature.size();
    auto count = parseNumber(bytes, &pos, INT_MAX);
    if (!count || pos >= bytes.size() || bytes[pos] != ':') return std::nullopt;
    return CollectionCount{static_cast<int>(*count), pos + 1};
}

std::optional<CollectionEntryHead> parseCollectionEntryHead(std::string_view bytes) {
    std::size_t nameEnd = 0;
    while (nameEnd < bytes.size() && nameEnd < COLLECTION_NAME_MAX && bytes[nameEnd] != '\0')
        ++nameEnd;
    if (nameEnd >= bytes.size()) return std::nullopt;  // the file ends inside the name
    std::size_t pos = nameEnd;
    if (bytes[pos] == '\0') ++pos;  // a name of the full length may still have its byte 0
    auto size = parseNumber(bytes, &pos, LONG_MAX);
    if (!size || pos >= bytes.size() || bytes[pos] != ':') return std::nullopt;
    std::string name(bytes.substr(0, nameEnd));
    if (!isPlainCollectionName(name)) return std::nullopt;
    return CollectionEntryHead{std::move(name), static_cast<long>(*size), pos + 1};
}

bool writeCollection(const std::string& directory, std::span<const CollectionEntry> entries,
                     const std::string& collectionPath) {
    if (entries.size() > static_cast<std::size_t>(INT_MAX)) return false;
    FileDescriptor out(
        ::open(collectionPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
    if (out.get() < 0) return false;
    // Heads and given contents gather here and go out in large writes; a file's content is
    // copied straight behind what was gathered before it.
    std::string pending = "COLL" + std::to_string(entries.size()) + ":";
    auto flush = [&] {
        bool written = writeAll(out.get(), pending.data(), pending.size());
        pending.clear();
        return written;
    };
    bool ok = true;
    std::vector<char> piece(COLLECTION_PIECE_SIZE);
    for (std::size_t i = 0; ok && i < entries.size(); ++i) {
        const CollectionEntry& e = entries[i];
        const long size = e.content ? static_cast<long>(e.content->size()) : e.size;
        if (!isPlainCollectionName(e.name) || e.name.size() > COLLECTION_NAME_MAX || size < 0)
            return false;
        pending += e.name;
        pending += '\0';
        pending += std::to_string(size);
        pending += ':';
        if (e.content) {
            pending += *e.content;
            if (pending.size() >= COLLECTION_PIECE_SIZE) ok = flush();
        } else {
            ok = flush() && copyEntryContent(directory, e.name, size, out.get(), piece);
        }
    }
    ok = ok && flush();
    return out.close() && ok;
}

CollectionReader::CollectionReader() = default;
CollectionReader::~CollectionReader() = default;

CollectionOpen CollectionReader::open(const std::string& path, off_t offset) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return CollectionOpen::CannotOpen;
    struct stat st {};
    if (::fstat(::fileno(f), &st) != 0 || S_ISDIR(st.st_mode)) {
        std::fclose(f);
        return CollectionOpen::CannotOpen;
    }
    return adopt(f, offset);
}

CollectionOpen CollectionReader::adopt(std::FILE* stream, off_t offset) {
    file_.reset(stream);
    count_ = 0;
    device_ = 0;
    inode_ = 0;
    struct stat st {};
    int fd = ::fileno(stream);
    if (fd >= 0 && ::fstat(fd, &st) == 0) {
        device_ = st.st_dev;
        inode_ = st.st_ino;
    }
    if (::fseeko(stream, 0, SEEK_END) != 0 || (end_ = ::ftello(stream)) < 0)
        return CollectionOpen::NotCollection;
    if (offset < 0 || offset > end_) return CollectionOpen::NotCollection;
    position_ = offset;
    if (::fseeko(stream, offset, SEEK_SET) != 0) return CollectionOpen::NotCollection;
    std::string window(COLLECTION_HEAD_WINDOW, '\0');
    window.resize(std::fread(window.data(), 1, window.size(), stream));
    auto count = parseCollectionCount(window);
    if (!count) return CollectionOpen::NotCollection;
    count_ = count->count;
    position_ += static_cast<off_t>(count->length);
    return CollectionOpen::Ok;
}

std::optional<CollectionEntryHead> CollectionReader::nextHead() {
    if (!file_ || ::fseeko(file_.get(), position_, SEEK_SET) != 0) return std::nullopt;
    std::string window(COLLECTION_HEAD_WINDOW, '\0');
    window.resize(std::fread(window.data(), 1, window.size(), file_.get()));
    auto head = parseCollectionEntryHead(window);
    if (!head) return std::nullopt;
    position_ += static_cast<off_t>(head->length);
    return head;
}

bool CollectionReader::test() {
    for (int i = 0; i < count_; ++i) {
        auto head = nextHead();
        if (!head || head->size > end_ - position_) return false;
        position_ += head->size;
    }
    return true;
}

bool CollectionReader::extract(std::FILE* verbose) {
    for (int i = 0; i < count_; ++i) {
        auto head = nextHead();
        if (!head) return false;
        if (verbose != nullptr) {
            std::fprintf(verbose, "extracting %s\n", printableCollectionName(head->name).c_str());
            std::fflush(verbose);
        }
        if (!extractEntry(*head)) return false;
        position_ += head->size;
    }
    return true;
}

bool CollectionReader::extractEntry(const CollectionEntryHead& head) {
    const char* name = head.name.c_str();
    struct stat st {};
    if (::lstat(name, &st) == 0 && inode_ != 0 && st.st_dev == device_ && st.st_ino == inode_)
        return false;
    // The content goes into a new file of a hidden name, which then takes the entry's name:
    // whatever held that name before (a link, a pipe, a file with other names elsewhere) is
    // replaced, never opened or written through, and is left whole when the entry fails.
    std::string temporary = ".tsXXXXXX";
    FileDescriptor out(::mkostemp(temporary.data(), O_CLOEXEC));
    if (out.get() < 0) return false;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    bool ok =
        ::fchmod(out.get(), 0666 & ~mask) == 0 && ::fseeko(file_.get(), position_, SEEK_SET) == 0;
    std::vector<char> piece(COLLECTION_PIECE_SIZE);
    long left = head.size;
    while (ok && left > 0) {
        std::size_t want =
            left < static_cast<long>(piece.size()) ? static_cast<std::size_t>(left) : piece.size();
        std::size_t got = std::fread(piece.data(), 1, want, file_.get());
        ok = got == want && writeAll(out.get(), piece.data(), got);
        left -= static_cast<long>(got);
    }
    ok = out.close() && ok && ::rename(temporary.c_str(), name) == 0;
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

std::string printableCollectionName(std::string_view name) {
    std::string out;
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F) {
            char code[5];
            std::snprintf(code, sizeof code, "\\%03o", c);
            out += code;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace tessa
