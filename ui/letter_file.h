// The text files of letters being written: their names in the work directory, the check whether
// the editor changed one, conversions of a whole file, and the editor run.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tessa {

// The base of reply file names for an area number text: every byte outside A-Z, a-z, 0-9, '_'
// and '-' becomes '_' (packets name areas), cut to 8 characters; "reply" when empty.
std::string replyFileBase(std::string_view areaNumberText);

// Creates the first of "BASE.001" to "BASE.999" in DIRECTORY that does not exist yet, empty, and
// returns its path. When all are taken the program ends with "Out of reply filenames.".
std::string newReplyFile(const std::string& directory, std::string_view areaNumberText);

// What tells an edited file from an untouched one: the modification time to the nanosecond and
// the size. A file that cannot be examined has no stamp.
struct FileStamp {
    long long seconds = 0;
    long nanoseconds = 0;
    long long size = -1;
    bool operator==(const FileStamp&) const = default;
};
std::optional<FileStamp> stampOf(const std::string& path);

// The whole file PATH; nothing when it cannot be read.
std::optional<std::string> readWholeFile(const std::string& path);

// Replaces the bytes of PATH by CONVERT of them, through a new file in the same directory that
// is renamed over it; the file keeps its modification time. Returns the new length, or -1 when
// the file could not be read or the copy could not be written (PATH is then unchanged).
long convertFile(const std::string& path, const std::function<void(std::string&)>& convert);

// The result of an editor run.
struct EditOutcome {
    int status = 0;        // of the editor command
    bool changed = false;  // the file's stamp changed
};

// Runs EDITOR on PATH through RUN (the command line with the name quoted); the file is in the
// terminal's encoding before and after. A file the editor removed comes back empty and
// unchanged.
EditOutcome editFile(const std::string& path, std::string_view editor,
                     const std::function<int(const std::string&)>& run);

// BYTES of a text the user wrote with other programs (the editor file, address book, taglines,
// signature) as UTF-8: unchanged when they are valid UTF-8, else read as the console set
// CONSOLELATIN1, as such files were written before.
std::string userTextAsUtf8(std::string_view bytes, bool consoleLatin1);

}  // namespace tessa
