// The text files of letters being written: their names in the work directory, the check whether
// the editor changed one, conversions of a whole file, and the editor run.
#include "ui/letter_file.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/commands.h"
#include "app/fatal_error.h"
#include "app/files.h"
#include "app/paths.h"

#include "text/charset_conversion.h"
#include "text/utf8.h"

#include "core/replacement_file.h"

namespace tessa {
namespace {

bool safeNameByte(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

}  // namespace

std::string replyFileBase(std::string_view areaNumberText) {
    std::string base;
    // The cut comes before the replacement and works on bytes, so a UTF-8 character outside ASCII
    // gives one '_' per byte. Different areas can share a base: "net.mail" and "net mail" both
    // give "net_mail", and the number newReplyFile adds keeps their files apart.
    for (unsigned char c : areaNumberText.substr(0, 8)) base += safeNameByte(c) ? char(c) : '_';
    return base.empty() ? "reply" : base;
}

std::string newReplyFile(const std::string& directory, std::string_view areaNumberText) {
    const std::string base = replyFileBase(areaNumberText);
    for (int n = 1; n <= 999; ++n) {
        char extension[16];
        std::snprintf(extension, sizeof extension, "%03d", n);
        const std::string path = joinPath(directory, joinExtension(base, extension));
        // O_EXCL makes the test for an existing name and the creation one step, so two running
        // programs cannot get the same file. Mode 0600 keeps the letter readable by its owner
        // only.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
        // Any failure moves on to the next number, not just a taken name, so a directory that
        // cannot be written also ends in the fatal error below.
        if (fd < 0) continue;
        ::close(fd);
        return path;
    }
    fatalError("Out of reply filenames.");
}

std::optional<FileStamp> stampOf(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileStamp{static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec,
                     static_cast<long long>(st.st_size)};
}

std::optional<std::string> readWholeFile(const std::string& path) {
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file) return std::nullopt;
    std::string bytes;
    char buffer[65534];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) bytes.append(buffer, n);
    // fread returns 0 at the end and on an error alike; without this check convertFile could
    // replace a letter by its first part.
    if (std::ferror(file.get())) return std::nullopt;
    return bytes;
}

long convertFile(const std::string& path, const std::function<void(std::string&)>& convert) {
    // The times are read before the rewrite because the renamed copy is a new file with times of
    // its own.
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return -1;
    std::optional<std::string> bytes = readWholeFile(path);
    if (!bytes) return -1;
    convert(*bytes);
    ReplacementFile copy(path);
    if (!copy.ok() || !copy.write(*bytes) || !copy.commit()) return -1;
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    return static_cast<long>(bytes->size());
}

EditOutcome editFile(const std::string& path, std::string_view editor,
                     const std::function<int(const std::string&)>& run) {
    // Taken right before the run, so a conversion done earlier does not count as an edit.
    const std::optional<FileStamp> before = stampOf(path);
    EditOutcome outcome;
    outcome.status = run(commandLine(editor, path));
    const std::optional<FileStamp> after = stampOf(path);
    if (!after) {
        // The editor removed the file: it comes back empty, as an untouched letter.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd >= 0) ::close(fd);
        return outcome;
    }
    // A file that had no stamp before but exists now counts as changed.
    outcome.changed = !before || !(*before == *after);
    return outcome;
}

std::string userTextAsUtf8(std::string_view bytes, bool consoleLatin1) {
    // Plain ASCII passes here too. A single invalid sequence, such as a lone byte 0xE9 at the end,
    // sends the whole text through the console decoder.
    if (isValidUtf8(bytes)) return std::string(bytes);
    return TextDecoder(TextEncoding::console(consoleLatin1)).decode(bytes).utf8;
}

}  // namespace tessa
