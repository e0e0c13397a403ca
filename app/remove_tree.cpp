// Removal of a directory tree that never follows symbolic links.
#include "app/remove_tree.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tessa {
namespace {

// Deeper trees than this are left in place rather than risk the stack of a signal handler.
constexpr int kMaxDepth = 64;

// The record layout the getdents64 system call fills in.
struct LinuxDirent64 {
    ino64_t d_ino;
    off64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[1];
};

bool removeEntries(int dirFd, dev_t device, int depth);

// Opens the directory NAME below DIRFD without following a link, making it accessible when its
// permissions keep its owner out (archives may unpack directories of mode 000).
int openSubdirectory(int dirFd, const char* name) {
    int fd = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) {
        if (fchmodat(dirFd, name, S_IRWXU, 0) == 0)
            fd = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd >= 0) fchmod(fd, S_IRWXU);  // unlinking inside needs write and search rights
    return fd;
}

// Removes the entry NAME of DIRFD; a directory is emptied first.
bool removeEntry(int dirFd, const char* name, unsigned char type, dev_t device, int depth) {
    bool isDirectory = type == DT_DIR;
    if (type == DT_UNKNOWN || type == DT_DIR) {
        struct stat st;
        if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
        isDirectory = S_ISDIR(st.st_mode);
        if (isDirectory && st.st_dev != device) return false;  // a mount point: not ours
    }
    if (!isDirectory) return unlinkat(dirFd, name, 0) == 0 || errno == ENOENT;
    if (depth >= kMaxDepth) return false;
    int fd = openSubdirectory(dirFd, name);
    if (fd < 0) return false;
    bool emptied = removeEntries(fd, device, depth + 1);
    close(fd);
    return emptied && (unlinkat(dirFd, name, AT_REMOVEDIR) == 0 || errno == ENOENT);
}

// Removes every entry of the open directory DIRFD. Reads the directory again after each pass,
// because removing entries while reading may make the kernel skip some.
bool removeEntries(int dirFd, dev_t device, int depth) {
    alignas(LinuxDirent64) char buffer[2048];
    for (;;) {
        if (lseek(dirFd, 0, SEEK_SET) != 0) return false;
        int removed = 0;
        int failed = 0;
        for (;;) {
            long n = syscall(SYS_getdents64, dirFd, buffer, sizeof buffer);
            if (n < 0) return false;
            if (n == 0) break;
            for (long pos = 0; pos < n;) {
                auto* entry = reinterpret_cast<LinuxDirent64*>(buffer + pos);
                pos += entry->d_reclen;
                const char* name = entry->d_name;
                if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
                if (removeEntry(dirFd, name, entry->d_type, device, depth))
                    ++removed;
                else
                    ++failed;
            }
        }
        if (failed == 0 && removed == 0) return true;  // a pass found the directory empty
        if (removed == 0) return false;                // nothing more can be done
    }
}

}  // namespace

bool removeTree(const char* path) {
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return true;
        // Not a directory (or a link to one): the name itself is all there is to remove.
        if (errno == ENOTDIR || errno == ELOOP) return unlink(path) == 0 || errno == ENOENT;
        return false;
    }
    struct stat st;
    bool emptied = fstat(fd, &st) == 0 && (fchmod(fd, S_IRWXU), removeEntries(fd, st.st_dev, 0));
    close(fd);
    return emptied && (rmdir(path) == 0 || errno == ENOENT);
}

}  // namespace tessa
