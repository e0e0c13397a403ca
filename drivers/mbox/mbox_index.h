// Splitting a Unix mailbox held in memory into letters: "From " lines, headers, bodies.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <string_view>
#include <vector>

namespace tessa::mbox {

// One letter of a mailbox; all offsets are positions in the mailbox bytes.
struct MailboxLetter {
    std::uint64_t fromLineOffset = 0;  // start of the "From " line
    std::uint64_t headerOffset = 0;    // first byte after the "From " line
    std::uint64_t bodyOffset = 0;      // first byte after the empty line; endOffset when none
    std::uint64_t endOffset = 0;       // start of the next "From " line, or the end of the data
    int status = 0;                    // STATUS_* bits found in Status: and X-Status: lines
    int headerLines = 0;               // lines between the "From " line and the empty line
    bool hasEmptyLine = false;         // the header ends at an empty line (else bodyOffset is
                                       // endOffset and every line counts as header)
    bool lengthDelimited = false;      // body bounded by a Content-Length that lands on a letter
                                       // boundary: "From " in it is no separator, ">From" literal
    bool headerNul = false;            // a header line holds a NUL byte
    std::uint32_t fieldsSkip = 0;      // bytes from headerOffset to the first header line that
                                       // isLetterField accepts (0 when there is none or it lies
                                       // farther than 4 GB)
};

// The letters of a mailbox in file order and the line-end convention they were read with.
struct MailboxIndex {
    char lineEnd = '\n';  // '\n' for LF and CR LF files, '\r' for files whose lines end in CR only
    // No length-delimited body holds an unquoted "From " line: the mailbox quotes them (mboxcl)
    // rather than leaving them to Content-Length alone (mboxcl2).
    bool quotesFrom = true;
    std::vector<MailboxLetter> letters;
};

// Which line-end character the mailbox uses: '\r' when, in its first 64 KiB, CR bytes not
// followed by LF outnumber LF bytes (old Macintosh files), else '\n'; as many of each, the
// first line's end decides.
char detectLineEnd(std::string_view data);

// Splits DATA into letters. A line beginning "From " starts a letter; bytes before the first
// such line belong to no letter. A header ends at its first empty line (a lone CR counts as
// empty). A Content-Length that ends the body exactly at the next "From " line (or at the end,
// possibly after one empty line) is trusted, so unquoted "From " lines inside such a body do not
// split it; any other Content-Length is ignored. Never fails; empty or letterless data gives no
// letters.
// PASSED, when given, is called every few megabytes with a position before which the split
// reads no more bytes (the driver lets those pages go, and reports how far it is); when it
// returns false the split stops there, and the index holds the letters split so far. READ,
// when given, is called with each letter and the line-end byte as soon as the letter is split,
// while its bytes are fresh in the cache.
MailboxIndex splitMailbox(
    std::string_view data, const std::function<bool(std::uint64_t)>& passed = nullptr,
    const std::function<void(const MailboxLetter&, char lineEnd)>& read = nullptr);

// Calls VISIT(lineStart, lineEnd, nextLineStart) for each header line of LETTER (the lines from
// headerOffset up to, not including, the empty line; the whole letter when it has none).
// lineEnd excludes the line end and a CR before LF.
template <typename Visit>
void forEachHeaderLine(std::string_view data, char lineEnd, const MailboxLetter& letter,
                       Visit&& visit);

// The first EOL byte in [P, END), END when there is none; sets NUL when a zero byte comes
// before it. Header lines are short, and this inline scan of sixteen bytes at a time costs
// less on them than a library call.
inline const char* findLineEnd(const char* p, const char* end, char eol, bool& nul) {
#if defined(__SSE2__)
    const __m128i eols = _mm_set1_epi8(eol);
    const __m128i zeros = _mm_setzero_si128();
    while (end - p >= 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const auto atEol = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, eols)));
        const auto atNul = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, zeros)));
        if (atEol != 0) {
            const unsigned first = static_cast<unsigned>(__builtin_ctz(atEol));
            if (atNul & ((1u << first) - 1)) nul = true;
            return p + first;
        }
        if (atNul != 0) nul = true;
        p += 16;
    }
#endif
    for (; p < end; ++p) {
        if (*p == eol) return p;
        if (*p == '\0') nul = true;
    }
    return end;
}

// A fingerprint of letters as they were read: their offsets and the bytes of their "From "
// lines and headers. Letters added in file order give the same value for the same letters, so
// a mailbox split again later can be told to hold the letters that were read (bodies are not
// taken in: they are the bulk of the bytes, and a rewrite copies them as they are on disk).
// The value is a sum of one term per letter, so a letter whose header bytes change in place
// changes it by the difference of its terms.
class HeaderFingerprint {
  public:
    // Adds LETTER of the mailbox bytes DATA.
    void add(std::string_view data, const MailboxLetter& letter) { value_ += term(data, letter); }
    // Adds a letter by its TERM.
    void addTerm(std::uint64_t term) { value_ += term; }
    std::uint64_t value() const { return value_; }

    // The term of LETTER with its "From " line and header as they are in DATA.
    static std::uint64_t term(std::string_view data, const MailboxLetter& letter);

  private:
    std::uint64_t value_ = 0;
};

// The fingerprint of the first COUNT letters of INDEX over DATA.
std::uint64_t headerFingerprint(std::string_view data, const MailboxIndex& index,
                                std::size_t count);

// Whether a header line (without its line end) starts one of the fields a letter's list entry
// is made from: From, To, Subject, Date, Message-ID, Reply-To, References, In-Reply-To and
// Content-Type (keywords compared ignoring case).
bool isLetterField(std::string_view line);

// Classifies a header line as a status line: 1 for "Status:", 2 for "X-Status:" (keywords
// compared ignoring case), 0 for anything else.
int statusLineKind(std::string_view line);

// STATUS_* bits carried by a status line: 'R' read, 'A' replied, 'F' flagged (all marked bits).
// Only the text after the colon counts, so a keyword in capitals adds nothing.
int statusLineFlags(std::string_view line);

template <typename Visit>
void forEachHeaderLine(std::string_view data, char lineEnd, const MailboxLetter& letter,
                       Visit&& visit) {
    std::uint64_t pos = letter.headerOffset;
    const std::uint64_t stop = letter.bodyOffset;
    while (pos < stop) {
        const void* hit = std::memchr(data.data() + pos, lineEnd, stop - pos);
        const std::uint64_t eol = hit ? static_cast<const char*>(hit) - data.data() : stop;
        const std::uint64_t next = hit ? eol + 1 : stop;
        if (letter.hasEmptyLine && next == stop) break;  // the empty line itself
        std::uint64_t end = eol;
        if (lineEnd == '\n' && end > pos && data[end - 1] == '\r') --end;
        visit(pos, end, next);
        pos = next;
    }
}

}  // namespace tessa::mbox
