// A file of a service mapped into memory for reading.
#include "drivers/mapped_file.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace tessa {

MappedFile::~MappedFile() {
    close();
}

bool MappedFile::open(const std::string& path, Links links) {
    // The old mapping goes first, so a failed open leaves nothing mapped and fd() at -1, while
    // path_ and state_ keep their earlier values.
    close();
    const int fd =
        ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (links == Links::Refuse ? O_NOFOLLOW : 0));
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = errno ? errno : EINVAL;
        ::close(fd);
        errno = error;
        return false;
    }
    const auto size = static_cast<std::size_t>(st.st_size);
    // mmap refuses a length of zero, so an empty file opens successfully with data_ null and an
    // empty data().
    if (size > 0) {
        void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (map == MAP_FAILED) {
            // Kept across ::close, which may set errno itself.
            const int error = errno;
            ::close(fd);
            errno = error;
            return false;
        }
        // Letters are read front to back while the list is built.
        ::madvise(map, size, MADV_SEQUENTIAL);
        data_ = static_cast<char*>(map);
        mapped_ = size;
    }
    path_ = path;
    fd_ = fd;
    size_ = size;
    state_ = st;
    truncated_ = false;
    return true;
}

void MappedFile::close() {
    if (data_) ::munmap(data_, mapped_);
    if (fd_ >= 0) ::close(fd_);
    data_ = nullptr;
    size_ = mapped_ = 0;
    fd_ = -1;
}

void MappedFile::release(std::size_t from, std::size_t to) {
    static const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    if (!data_ || page == 0) return;
    // With 4096-byte pages, release(5000, 13000) drops bytes 4096 to 12287: the page holding TO
    // stays, as it may still be in use.
    const std::size_t start = from / page * page;
    const std::size_t end = std::min(to, mapped_) / page * page;
    if (start < end) ::madvise(data_ + start, end - start, MADV_DONTNEED);
}

bool sameFileState(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

bool MappedFile::changedOnDisk() const {
    struct stat st {};
    // Asks by path rather than through fd_, which would still show the old file after a rename put
    // another in its place. A missing path counts as changed.
    return ::stat(path_.c_str(), &st) != 0 || !sameFileState(st, state_);
}

bool MappedFile::guard() {
    if (truncated_) return false;
    if (fd_ < 0 || mapped_ == 0) return true;
    struct stat st {};
    // A file that grew still backs every mapped page, so only a size below mapped_ matters.
    if (::fstat(fd_, &st) != 0 || static_cast<std::size_t>(st.st_size) >= mapped_) return true;
    // Pages past the new end would raise SIGBUS when touched; anonymous zero pages at the same
    // address keep every offset we hold readable.
    ::mmap(data_, mapped_, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    // Stays set until the next successful open; later calls return false without another fstat.
    truncated_ = true;
    return false;
}

}  // namespace tessa
