// Files: opening with sharing modes, times and sizes, copies, line reading, lookups by name.
#pragma once

#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tessa {

// Closes a stream owned by a FilePtr.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
// An owned stream.
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Opens the existing file PATH (never creates it) as a stream. MODE letters: 'r' (required),
// '+' (read and write), exactly one of 'b' and 't' (the same on Linux), and at most one of 'x'
// (others may read but not write while it is open) and 'X' (others may neither read nor write).
// Sharing is an open-file-description lock (F_OFD_SETLK): 'x' a read lock, 'X' a write lock,
// which needs write access to the file. Null when the file cannot be opened or the lock is held
// elsewhere. A bad MODE ends the program with "Wrong file mode.".
FilePtr openShared(const std::string& path, std::string_view mode);

// The modification time of PATH; 0 when it cannot be examined.
std::time_t fileTime(const std::string& path);

// Sets the modification time of PATH to TIME and its access time to now.
void setFileTime(const std::string& path, std::time_t time);

// The size of PATH in bytes; -1 when it cannot be examined.
long fileSize(const std::string& path);

// Creates (or truncates) the empty file NAME in DIRECTORY; false when that fails.
bool touchFile(const std::string& directory, const std::string& name);

// Copies SOURCE to TARGET byte for byte. Returns 0 on success, 1 when either file cannot be
// opened or any read, write or the final close fails.
int copyFile(const std::string& source, const std::string& target);

// Renames OLDNAME to NEWNAME unless the part of NEWNAME from its last '.' on is longer than 4
// characters. Returns 0 on success, -1 on refusal or failure (the file is then left as it was).
int renameShort(const std::string& oldName, const std::string& newName);

// When DIRECTORY can be entered, makes it the current directory and removes each of its entries
// whose name does not begin with '.' (directories with everything in them; links are removed,
// not followed).
void removeDirectoryFiles(const std::string& directory);

// Reads one line of FILE into LINE: at most SIZE - 1 characters, the line feed included when it
// fits; the rest of a longer line is read and dropped. A Ctrl-Z (0x1A) as the last byte of the
// file is taken as its end. Returns the number of bytes consumed from FILE, 0 at the end.
std::size_t readLine(std::FILE* file, std::string& line, std::size_t size);

// The name of the entry of DIRECTORY that is called NAME ignoring ASCII case: NAME itself when
// it exists, else the first matching name in byte order. Nothing when there is none, or when
// NAME is not a plain file name.
std::optional<std::string> findFile(const std::string& directory, std::string_view name);

}  // namespace tessa
