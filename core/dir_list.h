// Directory listings with name patterns, sort orders, numbered names and renaming.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "app/files.h"

namespace tessa {

// Sort orders of DirList::sort.
inline constexpr int SORT_BY_NAME = 0;         // ascending, case-sensitive byte order
inline constexpr int SORT_BY_DATE_OLDEST = 1;  // modification time, oldest first
inline constexpr int SORT_BY_DATE_NEWEST = 2;  // modification time, newest first

// True when NAME matches PATTERN, ignoring ASCII case: a pattern beginning with "." matches
// names that end with it, a pattern ending in "*" matches names that begin with the part before
// the "*", any other pattern matches the whole name.
bool matchesPattern(std::string_view name, std::string_view pattern);

// The regular files of one directory. Left out are names beginning with ".", entries that are
// not regular files (directories, symbolic links, devices: examined without following links),
// entries whose status cannot be read and files that cannot be both read and written (a file
// without any write permission bit counts as read-only even for root).
class DirList {
  public:
    struct Entry {
        std::string name;
        std::time_t time;
        long size;
    };

    // Lists DIRECTORY and makes it the current directory. A directory that cannot be opened
    // ends the program with "Could not open directory.". Entries keep the order in which the
    // directory delivers them until sort is called.
    explicit DirList(const std::string& directory);

    const std::string& path() const { return path_; }
    int count() const { return static_cast<int>(entries_.size()); }
    const std::vector<Entry>& entries() const { return entries_; }

    // Moves the cursor to I, from -1 (before the first entry) to count() - 1; other values are
    // ignored.
    void setCursor(int i);
    int cursor() const { return cursor_; }

    // Name, time and size of the entry at the cursor; null, 0 and -1 before the first entry.
    // The name stays valid until the listing is changed or destroyed.
    const char* name() const;
    std::time_t time() const;
    long size() const;

    // The first entry matching PATTERN; null when none matches. The cursor stays.
    const Entry* entry(std::string_view pattern) const;
    // The first entry matching PATTERN, with the cursor left on it; null when none matches
    // (the cursor is then unchanged).
    const char* find(std::string_view pattern);
    // The next entry after the cursor that matches PATTERN, as find.
    const char* findNext(std::string_view pattern);

    // Appends to LIST the name of every entry matching PATTERN that LIST does not hold yet.
    void collect(std::vector<std::string>& list, std::string_view pattern) const;

    // Opens the first entry matching PATTERN (this directory joined with its name) with the
    // stdio MODE ("rb", "r+b", "wb", ...), never following a symbolic link. Null when nothing
    // matches or the open fails.
    FilePtr open(std::string_view pattern, const char* mode) const;

    // Sorts by SORT_BY_NAME, SORT_BY_DATE_OLDEST or SORT_BY_DATE_NEWEST; entries that compare
    // equal keep their order.
    void sort(int order);

    // Among the entries named NAME's base (its part before the first ".", at most 8
    // characters, ignoring case), ".", and an extension, the highest three-digit numeric
    // extension plus 1; 0 when there is none; -1 when the highest is 999.
    int nextNumber(std::string_view name) const;

    // Renames the entry at the cursor inside this directory to NEWNAME. Refused (false) when
    // NEWNAME is not a plain name, its extension is longer than 3 characters, or another entry
    // has that name ignoring case; never replaces an existing file.
    bool renameCurrent(std::string_view newName);

  private:
    std::string path_;
    std::vector<Entry> entries_;
    int cursor_ = -1;
};

}  // namespace tessa
