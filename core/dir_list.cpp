// Directory listings: reading, patterns, sorting, numbered names and renaming.
#include "core/dir_list.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/fatal_error.h"
#include "app/paths.h"

namespace tessa {

namespace {

// Folds ASCII letters only, whatever the locale; bytes beyond ASCII stay as they are, so accented
// names must agree byte for byte.
char foldCase(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (foldCase(a[i]) != foldCase(b[i])) return false;
    return true;
}

// Readable and writable for us. Root passes every access check, so a file that nobody may write
// (the "read-only" files a user sets aside) is also refused on its permission bits.
bool readableAndWritable(int dirFd, const char* name, const struct stat& st) {
    // AT_EACCESS asks with the effective ids, the ones a later open is judged by. This call
    // follows symbolic links, so the caller must have ruled links out first.
    if (faccessat(dirFd, name, R_OK | W_OK, AT_EACCESS) != 0) return false;
    // One read bit and one write bit in any class are enough: 0644 passes, 0444 is refused.
    if (geteuid() == 0)
        return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 &&
               (st.st_mode & (S_IRUSR | S_IRGRP | S_IROTH)) != 0;
    return true;
}

// Translates a stdio mode into open flags so that O_NOFOLLOW can be added. A 'b' has no effect and
// an empty mode counts as 'r': "r+b" gives O_RDWR, "wb" gives O_WRONLY with O_CREAT and O_TRUNC.
int openFlags(const char* mode) {
    std::string_view m(mode);
    bool plus = m.find('+') != std::string_view::npos;
    int flags = O_NOFOLLOW | O_CLOEXEC;
    switch (m.empty() ? 'r' : m[0]) {
        case 'w':
            return flags | (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
        case 'a':
            return flags | (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
        default:
            return flags | (plus ? O_RDWR : O_RDONLY);
    }
}

}  // namespace

// The leading dot is tested first, so ".q*" is a literal ending, star included. "*" alone has an
// empty prefix and matches every name, while an empty pattern matches only an empty name.
bool matchesPattern(std::string_view name, std::string_view pattern) {
    if (!pattern.empty() && pattern.front() == '.')
        return name.size() >= pattern.size() &&
               sameIgnoringCase(name.substr(name.size() - pattern.size()), pattern);
    if (!pattern.empty() && pattern.back() == '*') {
        std::string_view prefix = pattern.substr(0, pattern.size() - 1);
        return name.size() >= prefix.size() &&
               sameIgnoringCase(name.substr(0, prefix.size()), prefix);
    }
    return sameIgnoringCase(name, pattern);
}

DirList::DirList(const std::string& directory) : path_(directory) {
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr || chdir(directory.c_str()) != 0) {
        if (dir != nullptr) closedir(dir);
        fatalError("Could not open directory.");
    }
    // The descriptor belongs to the directory stream and goes away with closedir, so it must not
    // be closed separately.
    int fd = dirfd(dir);
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        struct stat st {};
        // Links are examined, not followed: a packet may carry a link to a file of the user's.
        if (fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode) || !readableAndWritable(fd, e->d_name, st)) continue;
        entries_.push_back({e->d_name, st.st_mtime, static_cast<long>(st.st_size)});
    }
    closedir(dir);
}

// Going back to -1 lets findNext start again at the first entry.
void DirList::setCursor(int i) {
    if (i >= -1 && i < count()) cursor_ = i;
}

const char* DirList::name() const {
    return cursor_ < 0 ? nullptr : entries_[cursor_].name.c_str();
}

std::time_t DirList::time() const {
    return cursor_ < 0 ? 0 : entries_[cursor_].time;
}

long DirList::size() const {
    return cursor_ < 0 ? -1 : entries_[cursor_].size;
}

const DirList::Entry* DirList::entry(std::string_view pattern) const {
    for (const Entry& e : entries_) {
        if (matchesPattern(e.name, pattern)) return &e;
    }
    return nullptr;
}

const char* DirList::find(std::string_view pattern) {
    const Entry* e = entry(pattern);
    if (!e) return nullptr;
    // The match points into the vector's own storage, so the distance from its start is the index.
    cursor_ = static_cast<int>(e - entries_.data());
    return e->name.c_str();
}

// A miss leaves the cursor on the last match, so a loop can end at null and still use that entry.
const char* DirList::findNext(std::string_view pattern) {
    for (int i = cursor_ + 1; i < count(); ++i) {
        if (matchesPattern(entries_[i].name, pattern)) {
            cursor_ = i;
            return entries_[i].name.c_str();
        }
    }
    return nullptr;
}

// Patterns are matched ignoring case, but duplicates are compared exactly: "A.TXT" and "a.txt" are
// both kept.
void DirList::collect(std::vector<std::string>& list, std::string_view pattern) const {
    for (const Entry& e : entries_) {
        if (matchesPattern(e.name, pattern) &&
            std::find(list.begin(), list.end(), e.name) == list.end())
            list.push_back(e.name);
    }
}

FilePtr DirList::open(std::string_view pattern, const char* mode) const {
    const Entry* e = entry(pattern);
    if (!e) return nullptr;
    int fd = ::open(joinPath(path_, e->name).c_str(), openFlags(mode), 0666);
    if (fd < 0) return nullptr;
    // On success the stream owns the descriptor and closes it; on failure it is still ours to
    // close.
    std::FILE* f = fdopen(fd, mode);
    if (f == nullptr) ::close(fd);
    return FilePtr(f);
}

// The cursor is an index and is not moved along, so afterwards it may stand on a different entry.
// An unknown order changes nothing.
void DirList::sort(int order) {
    auto byName = [](const Entry& a, const Entry& b) { return a.name < b.name; };
    auto oldest = [](const Entry& a, const Entry& b) { return a.time < b.time; };
    auto newest = [](const Entry& a, const Entry& b) { return a.time > b.time; };
    if (order == SORT_BY_NAME)
        std::stable_sort(entries_.begin(), entries_.end(), byName);
    else if (order == SORT_BY_DATE_OLDEST)
        std::stable_sort(entries_.begin(), entries_.end(), oldest);
    else if (order == SORT_BY_DATE_NEWEST)
        std::stable_sort(entries_.begin(), entries_.end(), newest);
}

// With "ABC.004" and "abc.017" listed, "abc.txt" gives 18. "ABCD.020" is passed over, because the
// dot must directly follow the base.
int DirList::nextNumber(std::string_view name) const {
    std::string base = baseName8(name).substr(0, 8);
    // Starting at -1 makes the result 0 when no numbered entry is found.
    int highest = -1;
    for (const Entry& e : entries_) {
        std::string_view n = e.name;
        if (n.size() <= base.size() || n[base.size()] != '.' ||
            !sameIgnoringCase(n.substr(0, base.size()), base))
            continue;
        highest = std::max(highest, numericExtension(n));
    }
    if (highest == 999) return -1;
    return highest + 1;
}

bool DirList::renameCurrent(std::string_view newName) {
    if (cursor_ < 0 || !isPlainName(newName)) return false;
    std::size_t dot = newName.rfind('.');
    // The difference counts the dot too: "a.htm" gives 4 and passes, "a.html" gives 5 and is
    // refused.
    if (dot != std::string_view::npos && newName.size() - dot > 4) return false;
    // The current entry is skipped so that a change of case alone is not refused here as a clash
    // with itself.
    for (int i = 0; i < count(); ++i)
        if (i != cursor_ && sameIgnoringCase(entries_[i].name, newName)) return false;
    std::string from = joinPath(path_, entries_[cursor_].name);
    std::string to = joinPath(path_, newName);
    // A plain rename would silently replace a file of that name that the listing left out.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
        // Other errors, an existing target among them, are final; only an unsupported flag leads
        // to the fallback.
        if (errno != EINVAL && errno != ENOSYS) return false;
        // File systems without the flag: a hard link fails on an existing name as well.
        if (link(from.c_str(), to.c_str()) != 0) return false;
        // If the old name cannot be removed, the new link is taken back so that the file does not
        // keep two names.
        if (unlink(from.c_str()) != 0) {
            unlink(to.c_str());
            return false;
        }
    }
    // Updated only once the rename on disk has succeeded; the entry keeps its place even in a list
    // sorted by name.
    entries_[cursor_].name = std::string(newName);
    return true;
}

}  // namespace tessa
