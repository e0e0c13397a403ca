// File steps the reply drivers share.
#include "drivers/reply_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "app/options.h"
#include "app/paths.h"

#include "text/charset_conversion.h"

namespace tessa {
namespace {

// write may take only part of the bytes, so the rest is sent again until none is left. An
// interrupted call is repeated; a result of 0 is a failure, which keeps the loop from running
// forever.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool hasEightBit(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

bool startsNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    // Setting bit 0x20 folds the case of ASCII letters: 'C' (0x43) and 'c' (0x63) both give 0x63.
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if ((text[i] | 0x20) != (prefix[i] | 0x20)) return false;
    return true;
}

}  // namespace

// UTF-8 is named only if the text or one of the fields has a byte from 0x80 on; pure ASCII reads
// the same in both charsets.
std::string replyCharset(bool utf8, std::string_view text,
                         std::initializer_list<std::string_view> fields) {
    if (!utf8) return "ISO-8859-1";
    bool eightBit = hasEightBit(text);
    for (std::string_view field : fields) eightBit = eightBit || hasEightBit(field);
    return eightBit ? "UTF-8" : "ISO-8859-1";
}

// Looks through the header lines up to the first empty one, so a Content-Type in the body does not
// count. The first such field decides, even if it names no charset.
bool headerDeclaresUtf8(std::string_view header) {
    std::size_t pos = 0;
    while (pos < header.size()) {
        std::size_t end = header.find('\n', pos);
        if (end == std::string_view::npos) end = header.size();
        std::string_view line = header.substr(pos, end - pos);
        if (line.empty() || line == "\r") break;
        if (startsNoCase(line, "content-type:")) {
            std::string value(line.substr(13));
            // Continuation lines belong to the value.
            while (end + 1 < header.size() && (header[end + 1] == ' ' || header[end + 1] == '\t')) {
                const std::size_t next = header.find('\n', end + 1);
                const std::size_t stop = next == std::string_view::npos ? header.size() : next;
                value += header.substr(end + 1, stop - end - 1);
                // Moves end to the end of the continuation line just added, so the loop condition
                // looks at the line after it.
                end = stop;
            }
            const std::string_view charset = contentTypeCharset(value);
            return !charset.empty() &&
                   mimeCharset(charset, true).encoding.kind == TextEncoding::Kind::Utf8;
        }
        pos = end + 1;
    }
    return false;
}

// Reads up to limit bytes; a longer file is cut there without an error. O_NOFOLLOW makes the open
// fail if the last part of the path is a symbolic link. A read error discards what was read before
// it.
std::optional<std::string> readFileBytes(const std::string& path, std::size_t limit) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string bytes;
    char buffer[65536];
    while (bytes.size() < limit) {
        std::size_t want = std::min(sizeof buffer, limit - bytes.size());
        ssize_t n = ::read(fd, buffer, want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
}

// A file shorter than length gives nothing, while a longer one is cut to it. A negative length
// counts as 0, but the file must still open.
std::optional<std::string> readReplyText(const std::string& path, int length) {
    std::size_t size = static_cast<std::size_t>(std::max(length, 0));
    std::optional<std::string> text = readFileBytes(path, size);
    if (text && text->size() != size) return std::nullopt;
    return text;
}

std::string workPath(const Options& options, std::string_view name) {
    const char* work = options.get(Opt::work);
    return joinPath(work ? work : ".", name);
}

// O_EXCL makes the open fail with EEXIST if the name is taken, which createNumberedFile relies on.
// A file that could not be written in full is removed again.
bool createFileExclusive(const std::string& path, std::string_view bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool written = writeAll(fd, bytes);
    written = ::close(fd) == 0 && written;
    if (!written) std::remove(path.c_str());
    return written;
}

bool replaceFileContent(const std::string& path, std::string_view bytes) {
    std::string directory = pathPart(path, false);
    // The temporary file is made in the target's own directory, so that rename stays on one file
    // system and replaces the old content in one step. Until then the old file is untouched.
    std::string temp = (directory.empty() ? std::string(".") : directory) + "/.tsXXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    bool written = fd >= 0 && writeAll(fd, bytes);
    if (fd >= 0) written = ::close(fd) == 0 && written;
    if (!written || std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

// The suffix wraps after 999, so 1000 tries go through every number once from wherever the counter
// stands. A taken name leads to the next number; other errors end the search at once, as another
// name would not help.
std::optional<std::string> createNumberedFile(const std::string& directory, std::string_view stem,
                                              int& counter, std::string_view bytes) {
    for (int tries = 0; tries < 1000; ++tries) {
        char number[8];
        std::snprintf(number, sizeof number, ".%03d", counter++ % 1000);
        std::string path = joinPath(directory, std::string(stem) + number);
        if (createFileExclusive(path, bytes)) return path;
        if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

bool writeReplacing(const std::string& name, std::string_view bytes) {
    // A missing file is fine here. Unlinking first means that a link under this name is removed,
    // not written through; if the creation then fails, the old content is gone.
    if (::unlink(name.c_str()) != 0 && errno != ENOENT) return false;
    return createFileExclusive(name, bytes);
}

}  // namespace tessa
