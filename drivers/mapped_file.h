// A file of a service mapped into memory for reading, with the state it had when it was mapped.
#pragma once

#include <string>
#include <string_view>
#include <sys/stat.h>

namespace tessa {

// Maps a file read-only (a mailbox, a packet's message file), to be read front to back first.
// No lock is held: delivery agents may append to a mailbox meanwhile, and the recorded state
// tells later whether the file changed. Another program may also cut the file shorter, which
// would make reading the mapped pages past its new end fault; guard() checks for that and puts
// zero pages in place of the lost part.
class MappedFile {
  public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // How open treats a symbolic link at PATH.
    enum class Links { Follow, Refuse };

    // Opens and maps PATH, replacing what was mapped before. False (errno set) when it cannot be
    // opened, examined or mapped, or is not a regular file.
    bool open(const std::string& path, Links links = Links::Follow);
    void close();

    std::string_view data() const { return {data_, size_}; }
    // The open file, for reads beside the mapping; -1 when none is open.
    int fd() const { return fd_; }
    // The file's status when it was mapped.
    const struct stat& state() const { return state_; }

    // Lets the kernel take the mapped pages of [FROM, TO) out of this process's resident set
    // (FROM rounded down, TO rounded down to whole pages); reading them again brings them back
    // from the file. Keeps a walk over a large mailbox from holding the whole file resident.
    // The caller must need no byte before TO until it reads it again.
    void release(std::size_t from, std::size_t to);

    // The mapped file was changed by this program in place, keeping its size (status bytes
    // replaced): ST is its state now, compared from now on.
    void rewrittenInPlace(const struct stat& st) { state_ = st; }

    // Whether PATH is no longer the file that was mapped, in the same size and modification time.
    bool changedOnDisk() const;

    // Makes reading data() safe again when the file has been cut shorter since it was mapped
    // (the missing bytes read as zeros from then on). False once that happened.
    bool guard();

  private:
    std::string path_;
    int fd_ = -1;
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t mapped_ = 0;
    struct stat state_ {};
    bool truncated_ = false;
};

// Whether A and B describe the same file in the same size and modification time.
bool sameFileState(const struct stat& a, const struct stat& b);

}  // namespace tessa
