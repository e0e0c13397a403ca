// Files: opening with sharing modes, times and sizes, copies, line reading, lookups by name.
#include "app/files.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "app/fatal_error.h"
#include "app/paths.h"
#include "app/remove_tree.h"

namespace tessa {
namespace {

// The outcome of parseMode. Reading has no field because a mode without 'r' never gets past the
// parser.
struct SharedMode {
    bool write = false;
    char lock = 0;  // 0, 'x' or 'X'
};

// Letters may come in any order: "r+bX" gives write = true and lock = 'X'. A second 'b' or 't' is
// caught by the count after the loop, a second lock letter at once.
SharedMode parseMode(std::string_view mode) {
    SharedMode m;
    bool read = false;
    int textOrBinary = 0;
    for (char c : mode) {
        switch (c) {
            case 'r':
                read = true;
                break;
            case '+':
                m.write = true;
                break;
            case 'b':
            case 't':
                ++textOrBinary;
                break;
            case 'x':
            case 'X':
                if (m.lock) fatalError("Wrong file mode.");
                m.lock = c;
                break;
            default:
                fatalError("Wrong file mode.");
        }
    }
    if (!read || textOrBinary != 1) fatalError("Wrong file mode.");
    return m;
}

// Folds only a to z, without the locale, so all other bytes must match exactly.
bool sameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

}  // namespace

FilePtr openShared(const std::string& path, std::string_view mode) {
    SharedMode m = parseMode(mode);
    // A write lock needs a descriptor open for writing, even when the caller only reads.
    bool openForWrite = m.write || m.lock == 'X';
    int fd = open(path.c_str(), (openForWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return nullptr;
    if (m.lock) {
        // Locks of the open file description, unlike classic fcntl locks, are not dropped when
        // the process closes some other descriptor of the same file.
        struct flock lock {};
        // The zeroed start and length, counted from SEEK_SET, cover the whole file however far it
        // grows. Locks of this kind also require l_pid to be 0.
        lock.l_type = m.lock == 'X' ? F_WRLCK : F_RDLCK;
        lock.l_whence = SEEK_SET;
        // This call does not wait: a conflicting lock makes it fail at once. A lock that is
        // granted lasts as long as the open file, so closing the returned stream releases it.
        if (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
            close(fd);
            return nullptr;
        }
    }
    // The stream follows the caller's mode, not the descriptor's: "rbX" opens the descriptor for
    // writing for the lock's sake, yet the stream only reads. On success the stream owns the
    // descriptor, so only the failure path closes it.
    std::FILE* f = fdopen(fd, m.write ? "r+" : "r");
    if (!f) {
        close(fd);
        return nullptr;
    }
    return FilePtr(f);
}

std::time_t fileTime(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mtime : 0;
}

void setFileTime(const std::string& path, std::time_t time) {
    struct timespec times[2];
    times[0].tv_sec = 0;
    // UTIME_NOW in the nanosecond field makes the system ignore the seconds beside it. Index 0 is
    // the access time, index 1 the modification time.
    times[0].tv_nsec = UTIME_NOW;
    times[1].tv_sec = time;
    times[1].tv_nsec = 0;
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

long fileSize(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

bool touchFile(const std::string& directory, const std::string& name) {
    int fd =
        open(joinPath(directory, name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    return close(fd) == 0;
}

int copyFile(const std::string& source, const std::string& target) {
    FilePtr in(std::fopen(source.c_str(), "rb"));
    if (!in) return 1;
    // The target is opened only after the source, so a missing source does not truncate an
    // existing target.
    std::FILE* out = std::fopen(target.c_str(), "wb");
    if (!out) return 1;
    std::vector<char> block(65534);
    bool ok = true;
    while (ok) {
        std::size_t n = std::fread(block.data(), 1, block.size(), in.get());
        if (n > 0) ok = std::fwrite(block.data(), 1, n, out) == n;
        // A short read means either the end or an error, and ferror tells them apart. A file of
        // 70000 bytes takes blocks of 65534 and 4466; an empty one writes nothing and succeeds.
        if (n < block.size()) {
            ok = ok && !std::ferror(in.get());
            break;
        }
    }
    // A full disk often shows only when the last buffer is flushed.
    if (std::fclose(out) != 0) ok = false;
    return ok ? 0 : 1;
}

int renameShort(const std::string& oldName, const std::string& newName) {
    std::size_t dot = newName.rfind('.');
    // The difference includes the dot: "a.txt" gives 4 and passes, "a.jpeg" gives 5 and is
    // refused.
    if (dot != std::string::npos && newName.size() - dot > 4) return -1;
    return std::rename(oldName.c_str(), newName.c_str()) == 0 ? 0 : -1;
}

void removeDirectoryFiles(const std::string& directory) {
    // The names below are relative to the current directory, so a failed change must return before
    // anything is removed. After a successful one the process stays in this directory.
    if (chdir(directory.c_str()) != 0) return;
    DIR* d = opendir(".");
    if (!d) return;
    // Names are gathered first, so that the directory does not change while readdir walks it.
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] != '.') names.emplace_back(e->d_name);
    }
    closedir(d);
    for (const std::string& name : names) removeTree(name.c_str());
}

std::size_t readLine(std::FILE* file, std::string& line, std::size_t size) {
    line.clear();
    std::size_t consumed = 0;
    int c;
    while ((c = std::getc(file)) != EOF) {
        ++consumed;
        // A Ctrl-Z counts as the end only when no byte follows it; otherwise the byte read ahead
        // is put back and the Ctrl-Z is kept as an ordinary character. Alone it returns 0, but
        // after "ab" the result is 3 with line "ab".
        if (c == 0x1A) {
            int next = std::getc(file);
            if (next == EOF) {
                if (line.empty() && consumed == 1) return 0;
                break;
            }
            std::ungetc(next, file);
        }
        // Adding 1 to the length, rather than subtracting 1 from size, keeps a size of 0 from
        // wrapping. With size 4, "hello\n" leaves "hel" in line and returns 6.
        if (line.size() + 1 < size) line += static_cast<char>(c);
        if (c == '\n') break;
    }
    return consumed;
}

std::optional<std::string> findFile(const std::string& directory, std::string_view name) {
    if (!isPlainName(name)) return std::nullopt;
    std::string exact(name);
    struct stat st;
    // lstat lets a symbolic link count as an entry even when its target is gone.
    if (lstat(joinPath(directory, exact).c_str(), &st) == 0) return exact;
    DIR* d = opendir(directory.c_str());
    if (!d) return std::nullopt;
    std::optional<std::string> found;
    while (dirent* e = readdir(d)) {
        std::string_view candidate = e->d_name;
        // Keeping the smallest match makes the answer independent of the order in which readdir
        // delivers entries: for "readme", "README" wins over "Readme".
        if (sameIgnoringCase(candidate, name) && (!found || candidate < *found))
            found = std::string(candidate);
    }
    closedir(d);
    return found;
}

}  // namespace tessa
