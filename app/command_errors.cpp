// The tail of a command's standard error and the failure message built from it.
#include "app/command_errors.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessa {
namespace {

// Enough for the last few lines of any archiver's complaint.
constexpr off_t kTailBytes = 8192;

std::string shown(std::string_view line, std::size_t width) {
    std::string text(line.substr(0, width));
    // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 names, would
    // otherwise compare as negative and turn into '?'.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return text;
}

}  // namespace

std::vector<std::string> lastLines(std::string_view text, std::size_t count, std::size_t width) {
    std::vector<std::string> lines;
    std::size_t end = text.size();
    // Walks backwards, with end one past the last character of the current line. For "a\nb\n" the
    // first pass finds the empty piece after the final line feed, and the next ones find "b" and
    // "a". Blank lines are skipped without counting towards count.
    while (end > 0 && lines.size() < count) {
        std::size_t start = text.rfind('\n', end - 1);
        start = start == std::string_view::npos ? 0 : start + 1;
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.find_first_not_of(" \t") != std::string_view::npos)
            lines.insert(lines.begin(), shown(line, width));
        // Steps over the line feed before this line; a start of 0 means the text is used up and
        // ends the loop.
        end = start > 0 ? start - 1 : 0;
    }
    return lines;
}

std::vector<std::string> lastLinesOfFile(const std::string& path, std::size_t count,
                                         std::size_t width) {
    // O_NOFOLLOW refuses a symbolic link as the last part of the path, and O_NONBLOCK keeps the
    // open from waiting on a FIFO without a writer; the fstat below then lets only regular files
    // be read.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return {};
    struct stat st;
    std::string text;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        off_t from = st.st_size > kTailBytes ? st.st_size - kTailBytes : 0;
        text.resize(static_cast<std::size_t>(st.st_size - from));
        ssize_t n = pread(fd, text.data(), text.size(), from);
        // A failed or short read leaves only the bytes that arrived, so an error ends as an empty
        // list.
        text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        // A cut first line would be shown as if it were whole.
        if (from > 0) text.erase(0, std::min(text.size(), text.find('\n') + 1));
    }
    close(fd);
    return lastLines(text, count, width);
}

std::string commandName(std::string_view line) {
    std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) return "shell";
    std::string name;
    // Holds the quote character that is open, or 0 outside quotes. Inside, blanks and separators
    // belong to the name, so "'my tool' -x" gives "my tool", while "pack|sort" stops at the bar
    // and gives "pack".
    char quote = 0;
    for (std::size_t i = start; i < line.size(); ++i) {
        char c = line[i];
        if (quote) {
            if (c == quote)
                quote = 0;
            else
                name += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ' ' || c == '\t' || c == ';' || c == '|' || c == '&') {
            break;
        } else {
            name += c;
        }
    }
    return shown(name, 32);
}

std::string failureMessage(std::string_view line, int status,
                           const std::vector<std::string>& errors, std::size_t width) {
    std::string message = commandName(line) + " failed with exit status " + std::to_string(status);
    message += errors.empty() ? "." : ":";
    for (const std::string& error : errors) {
        message += '\n';
        // The width limits the error lines only; the heading line is added uncut.
        message += error.substr(0, width);
    }
    return message;
}

}  // namespace tessa
