// Splitting a Unix mailbox held in memory into letters.
#include "drivers/mbox/mbox_index.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "core/read_status.h"

#include "drivers/mbox/mbox_letter_reader.h"

namespace tessa::mbox {
namespace {

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// The first line-end byte EOL in [P, END) that "From " follows; null when there is none.
// Bodies are most of a mailbox's bytes, so this scan is the split's main cost: with SSE2 it
// tests sixteen positions at a time for EOL followed by 'F' and compares only those.
const char* findLineEndThenFrom(const char* p, const char* end, char eol) {
#if defined(__SSE2__)
    const __m128i eols = _mm_set1_epi8(eol);
    const __m128i effs = _mm_set1_epi8('F');
    // Each round reads the bytes p .. p + 16, all inside the data.
    while (end - p >= 17) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_and_si128(_mm_cmpeq_epi8(here, eols), _mm_cmpeq_epi8(next, effs))));
        while (mask != 0) {
            const char* at = p + __builtin_ctz(mask);
            if (end - at >= 6 && std::memcmp(at + 1, "From ", 5) == 0) return at;
            mask &= mask - 1;
        }
        p += 16;
    }
#endif
    const char needle[6] = {eol, 'F', 'r', 'o', 'm', ' '};
    if (end - p < 6) return nullptr;
    return static_cast<const char*>(memmem(p, static_cast<std::size_t>(end - p), needle, 6));
}

bool parseLength(std::string_view value, std::uint64_t limit, std::uint64_t& out) {
    std::size_t i = 0;
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
    if (i == value.size()) return false;
    std::uint64_t n = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        n = n * 10 + static_cast<unsigned>(value[i] - '0');
        if (n > limit) return false;
    }
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
    if (i != value.size()) return false;
    out = n;
    return true;
}

}  // namespace

std::uint64_t LetterReader::findFromLine(std::uint64_t pos) const {
    if (pos >= size_) return size_;
    const char* hit = findLineEndThenFrom(data_.data() + pos, data_.data() + size_, eol_);
    return hit ? static_cast<std::uint64_t>(hit - data_.data()) + 1 : size_;
}

std::uint64_t LetterReader::fromLineIn(std::uint64_t pos, std::uint64_t end) const {
    end = std::min(end, size_);
    if (pos >= end) return end;
    if (pos == 0 && isFromLine(0)) return 0;
    // A "From " line that begins before END may reach past it.
    const char* hit = findLineEndThenFrom(data_.data() + (pos == 0 ? 0 : pos - 1),
                                          data_.data() + std::min(size_, end + 5), eol_);
    return hit ? std::min(static_cast<std::uint64_t>(hit - data_.data()) + 1, end) : end;
}

std::uint64_t LetterReader::boundaryAfter(std::uint64_t pos) const {
    if (pos == size_) return size_;
    if (data_[pos - 1] != eol_) return 0;
    if (isFromLine(pos)) return pos;
    const std::uint64_t end = lineEndAt(pos);
    if (!content(pos, end).empty() || end == size_) return 0;
    const std::uint64_t next = end + 1;
    return next == size_ || isFromLine(next) ? next : 0;
}

std::uint64_t LetterReader::read(std::uint64_t from, MailboxLetter& letter,
                                 bool* unquotedFrom) const {
    letter = MailboxLetter();
    letter.fromLineOffset = from;
    std::uint64_t end = lineEndAt(from);
    letter.headerOffset = end == size_ ? size_ : end + 1;
    std::uint64_t pos = letter.headerOffset;
    std::uint64_t length = 0;
    bool haveLength = false;
    std::uint64_t next = size_;
    bool nextFound = false;
    bool skipFound = false;
    while (pos < size_) {
        if (isFromLine(pos)) {
            next = pos;
            nextFound = true;
            break;
        }
        end = lineEndAt(pos, letter.headerNul);
        const std::string_view line = content(pos, end);
        const std::uint64_t after = end == size_ ? size_ : end + 1;
        if (line.empty() && end < size_) {
            letter.hasEmptyLine = true;
            letter.bodyOffset = after;
            break;
        }
        ++letter.headerLines;
        if (!skipFound && line[0] != ' ' && line[0] != '\t' && isLetterField(line)) {
            skipFound = true;
            const std::uint64_t skip = pos - letter.headerOffset;
            if (skip <= UINT32_MAX) letter.fieldsSkip = static_cast<std::uint32_t>(skip);
        }
        if (statusLineKind(line) != 0) {
            letter.status |= statusLineFlags(line);
        } else if (startsWithNoCase(line, "content-length:")) {
            haveLength = parseLength(line.substr(15), size_, length);
        }
        pos = after;
    }
    if (letter.hasEmptyLine && !nextFound) {
        const std::uint64_t body = letter.bodyOffset;
        std::uint64_t boundary = 0;
        if (haveLength && length <= size_ - body) boundary = boundaryAfter(body + length);
        if (boundary != 0) {
            letter.lengthDelimited = true;
            next = boundary;
            if (unquotedFrom &&
                findLineEndThenFrom(data_.data() + body - 1, data_.data() + body + length, eol_))
                *unquotedFrom = true;
        } else {
            // The empty line's own line end precedes a "From " line that follows it at once.
            next = findFromLine(body - 1);
        }
    }
    letter.endOffset = next;
    if (!letter.hasEmptyLine) letter.bodyOffset = next;
    return next;
}

char detectLineEnd(std::string_view data) {
    // By the line ends of the first bytes, not of the first line alone: one odd line end
    // there (or one that a rewrite of the next line changes) must not decide for the file.
    constexpr std::size_t kSample = 64 << 10;
    const std::size_t n = std::min(data.size(), kSample);
    std::size_t lf = 0, cr = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (data[i] == '\n') {
            ++lf;
        } else if (data[i] == '\r' && (i + 1 == data.size() || data[i + 1] != '\n')) {
            ++cr;
        }
    }
    if (cr != lf) return cr > lf ? '\r' : '\n';
    // As many of each: the first line's end decides.
    const std::size_t first = data.find_first_of("\r\n");
    if (first == std::string_view::npos || data[first] == '\n') return '\n';
    return first + 1 < data.size() && data[first + 1] == '\n' ? '\n' : '\r';
}

MailboxIndex splitMailbox(std::string_view data, const std::function<bool(std::uint64_t)>& passed,
                          const std::function<void(const MailboxLetter&, char)>& read) {
    // Reported every few megabytes, so the calls cost nothing beside the scan.
    constexpr std::uint64_t kReportStep = 4u << 20;
    const LetterReader reader(data, detectLineEnd(data));
    MailboxIndex index;
    index.lineEnd = reader.lineEnd();
    std::uint64_t from = reader.fromLineIn(0, data.size());
    std::uint64_t reported = 0;
    while (from < data.size()) {
        // Reading a letter never looks before its "From " line.
        if (passed && from - reported >= kReportStep) {
            if (!passed(from)) break;
            reported = from;
        }
        // One unquoted "From " line in a length-delimited body shows that the mailbox does not
        // quote them; until then each such body is looked through.
        bool unquoted = false;
        MailboxLetter& letter = index.letters.emplace_back();
        from = reader.read(from, letter, index.quotesFrom ? &unquoted : nullptr);
        if (unquoted) index.quotesFrom = false;
        if (read) read(letter, index.lineEnd);
    }
    return index;
}

std::uint64_t HeaderFingerprint::term(std::string_view data, const MailboxLetter& letter) {
    // The mixing step of splitmix64: every input bit reaches every bit of the term.
    auto mix = [](std::uint64_t x) {
        x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
        x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
        return x ^ (x >> 31);
    };
    std::uint64_t t = mix(letter.fromLineOffset + 0x9e3779b97f4a7c15ull);
    t = mix(t ^ letter.bodyOffset);
    t = mix(t ^ letter.endOffset);
    return mix(t ^ std::hash<std::string_view>()(data.substr(
                       letter.fromLineOffset, letter.bodyOffset - letter.fromLineOffset)));
}

std::uint64_t headerFingerprint(std::string_view data, const MailboxIndex& index,
                                std::size_t count) {
    HeaderFingerprint f;
    for (std::size_t i = 0; i < count && i < index.letters.size(); ++i)
        f.add(data, index.letters[i]);
    return f.value();
}

bool isLetterField(std::string_view line) {
    if (line.empty()) return false;
    switch (line[0] | 0x20) {
        case 'c':
            return startsWithNoCase(line, "content-type:");
        case 'd':
            return startsWithNoCase(line, "date:");
        case 'f':
            return startsWithNoCase(line, "from:");
        case 'i':
            return startsWithNoCase(line, "in-reply-to:");
        case 'm':
            return startsWithNoCase(line, "message-id:");
        case 'r':
            return startsWithNoCase(line, "reply-to:") || startsWithNoCase(line, "references:");
        case 's':
            return startsWithNoCase(line, "subject:");
        case 't':
            return startsWithNoCase(line, "to:");
        default:
            return false;
    }
}

int statusLineKind(std::string_view line) {
    if (startsWithNoCase(line, "status:")) return 1;
    if (startsWithNoCase(line, "x-status:")) return 2;
    return 0;
}

int statusLineFlags(std::string_view line) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return 0;
    int flags = 0;
    for (const char c : line.substr(colon + 1)) {
        if (c == 'R') flags |= STATUS_READ;
        if (c == 'A') flags |= STATUS_REPLIED;
        if (c == 'F') flags |= STATUS_MARKED;
    }
    return flags;
}

}  // namespace tessa::mbox
