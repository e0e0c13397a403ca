// Splitting SOUP message files into letters.
#include "drivers/soup/soup_messages.h"

#include <cstring>
#include <functional>

#include "drivers/soup/soup_areas.h"
#include "drivers/soup/soup_records.h"

namespace tessa::soup {

namespace {

using Size = std::uint64_t;

// Tells the scan's caller, every few megabytes, the position before which the scan reads no
// more bytes; false once the caller wants the scan to stop.
class Progress {
  public:
    explicit Progress(const std::function<bool(std::uint64_t)>& passed) : passed_(passed) {}
    bool at(Size pos) {
        constexpr Size kStep = 4u << 20;
        if (passed_ && !stopped_ && pos - reported_ >= kStep) {
            stopped_ = !passed_(pos);
            reported_ = pos;
        }
        return !stopped_;
    }

  private:
    const std::function<bool(std::uint64_t)>& passed_;
    Size reported_ = 0;
    bool stopped_ = false;
};

// The position behind the line that starts at POS (behind its line feed, or the end).
Size nextLine(std::string_view bytes, Size pos) {
    if (pos >= bytes.size()) return bytes.size();
    const void* nl = std::memchr(bytes.data() + pos, '\n', bytes.size() - pos);
    return nl ? static_cast<Size>(static_cast<const char*>(nl) - bytes.data()) + 1 : bytes.size();
}

// The start of the next line beginning with NEEDLE at or behind POS, where POS is a line start;
// the end of BYTES when there is none.
Size findLineStart(std::string_view bytes, Size pos, std::string_view needle) {
    if (pos < bytes.size() && bytes.substr(pos).starts_with(needle)) return pos;
    if (pos >= bytes.size()) return bytes.size();
    const std::string pattern = "\n" + std::string(needle);
    const void* hit =
        ::memmem(bytes.data() + pos, bytes.size() - pos, pattern.data(), pattern.size());
    return hit ? static_cast<Size>(static_cast<const char*>(hit) - bytes.data()) + 1 : bytes.size();
}

std::vector<Locator> scanLengthPrefixed(std::string_view bytes, Progress& progress) {
    std::vector<Locator> letters;
    Size pos = 0;
    while (bytes.size() - pos >= LENGTH_PREFIX_SIZE) {
        if (!progress.at(pos)) break;
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + pos);
        const Size claimed = Size{p[0]} << 24 | Size{p[1]} << 16 | Size{p[2]} << 8 | Size{p[3]};
        pos += LENGTH_PREFIX_SIZE;
        const Size length = std::min<Size>(claimed, bytes.size() - pos);
        letters.push_back({pos, length});
        pos += length;
    }
    return letters;
}

// The count of an rnews line ("#!", blanks, "rnews", blanks, digits); 0 for any other line.
Size rnewsCount(std::string_view line) {
    if (!line.starts_with("#!")) return 0;
    std::size_t pos = line.find_first_not_of(" \t", 2);
    if (pos == std::string_view::npos || line.substr(pos, 5) != "rnews") return 0;
    pos = line.find_first_not_of(" \t", pos + 5);
    if (pos == std::string_view::npos) return 0;
    Size count = 0;
    bool digits = false;
    for (; pos < line.size() && line[pos] >= '0' && line[pos] <= '9'; ++pos) {
        digits = true;
        // A count beyond any file is clamped later anyway; stop it growing without bound.
        if (count < (Size{1} << 48)) count = count * 10 + static_cast<Size>(line[pos] - '0');
    }
    return digits ? count : 0;
}

std::vector<Locator> scanRnews(std::string_view bytes, Progress& progress) {
    std::vector<Locator> letters;
    Size pos = 0;
    while (pos < bytes.size()) {
        if (!progress.at(pos)) break;
        const Size next = nextLine(bytes, pos);
        const Size count = bytes[pos] == '#' ? rnewsCount(bytes.substr(pos, next - pos)) : 0;
        if (count == 0) {
            pos = next;
            continue;
        }
        const Size length = std::min<Size>(count, bytes.size() - next);
        letters.push_back({next, length});
        pos = next + length;
    }
    return letters;
}

std::vector<Locator> scanMailbox(std::string_view bytes, Progress& progress) {
    std::vector<Locator> letters;
    Size from = findLineStart(bytes, 0, "From ");
    while (from < bytes.size()) {
        if (!progress.at(from)) break;
        const Size start = nextLine(bytes, from);
        const Size end = findLineStart(bytes, start, "From ");
        letters.push_back({start, end - start});
        from = end;
    }
    return letters;
}

std::vector<Locator> scanIndex(std::string_view bytes, Progress& progress) {
    std::vector<Locator> letters;
    Size pos = 0;
    while (pos < bytes.size()) {
        if (!progress.at(pos)) break;
        const Size next = nextLine(bytes, pos);
        std::string_view line = lineAt(bytes, pos);
        std::size_t tab = line.find('\t');
        // The first field is the letter's offset in a message file this packet does not have.
        const Size offset = pos + (tab == std::string_view::npos ? line.size() : tab + 1);
        letters.push_back({offset, 0});
        pos = next;
    }
    return letters;
}

}  // namespace

std::vector<Locator> scanMessageFile(std::string_view bytes, char messageType, char indexType,
                                     const std::function<bool(std::uint64_t)>& passed) {
    Progress progress(passed);
    switch (messageType) {
        case TYPE_BINARY:
        case TYPE_BINARY_NEWS:
            return scanLengthPrefixed(bytes, progress);
        case TYPE_RNEWS:
            return scanRnews(bytes, progress);
        case TYPE_MAILBOX:
            return scanMailbox(bytes, progress);
        case TYPE_INDEX_ONLY:
            if (indexType == INDEX_FULL || indexType == INDEX_SHORT)
                return scanIndex(bytes, progress);
            return {};
        default:
            return {};
    }
}

bool mentions(std::string_view letter, std::string_view text) {
    if (text.empty()) return false;
    const char* base = letter.data();
    Size from = 0;
    while (from < letter.size()) {
        const void* hit = ::memmem(base + from, letter.size() - from, text.data(), text.size());
        if (!hit) return false;
        const Size at = static_cast<Size>(static_cast<const char*>(hit) - base);
        const std::size_t nl = at == 0 ? std::string_view::npos : letter.rfind('\n', at - 1);
        const Size lineStart = nl == std::string_view::npos ? 0 : nl + 1;
        if (!startsNoCase(letter.substr(lineStart), "From: ")) return true;
        // The sender's own line does not make a letter personal; go on behind it.
        from = nextLine(letter, at);
    }
    return false;
}

IndexFields parseIndexLine(std::string_view rest, bool full) {
    IndexFields fields;
    std::string_view parts[5];
    std::size_t count = 0;
    std::size_t pos = 0;
    while (count < 5) {
        std::size_t tab = rest.find('\t', pos);
        parts[count++] = rest.substr(pos, tab == std::string_view::npos ? tab : tab - pos);
        if (tab == std::string_view::npos) break;
        pos = tab + 1;
    }
    fields.subject = std::string(parts[0]);
    fields.from = std::string(parts[1]);
    fields.date = std::string(parts[2]);
    if (full) {
        if (!parts[3].empty()) fields.messageId = std::string(parts[3]);
        if (!parts[4].empty()) fields.references = std::string(parts[4]);
    }
    return fields;
}

std::string_view lineAt(std::string_view bytes, std::uint64_t offset) {
    if (offset >= bytes.size()) return {};
    std::string_view line = bytes.substr(offset);
    line = line.substr(0, line.find('\n'));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

}  // namespace tessa::soup
