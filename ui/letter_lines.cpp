// The display lines of a letter: wrapping at the screen width, reflow of wrapped paragraphs,
// and the kind of each line (quote, tagline, signature, tear line, origin, kludge).
#include "ui/letter_lines.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "text/display_width.h"

namespace tessa {
namespace {

constexpr std::size_t kTaglineMax = 76;

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool isKludgeMarker(char c) {
    return c == 1 || c == 2;
}

void trimBlanks(std::string& text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
}

}  // namespace

int quotePrefixLength(std::string_view line, bool arrowNoQuote, bool utf8) {
    // P walks the first five characters; a character of UTF-8 text is a whole cluster, so that
    // initials with accents count as the letters they are.
    std::size_t p = 0;
    for (int character = 0; character < 5 && p < line.size() && line[p] != '<'; ++character) {
        if (line[p] == '>') {
            if (p > 0 && line[p - 1] == '-' && arrowNoQuote) break;
            return static_cast<int>(p) + 1;
        }
        p = utf8 ? nextGrapheme(line, p).end : p + 1;
    }
    if (line.size() >= 2 && (startsWith(line, ": ") || startsWith(line, "| "))) return 0;
    return -1;
}

ViewLine classifyLine(std::string_view line, bool& signature, bool arrowNoQuote,
                      std::string* tagline, bool utf8) {
    ViewLine v;
    if (!signature) {
        const int prefix = quotePrefixLength(line, arrowNoQuote, utf8);
        if (prefix >= 0) {
            v.kind = LineKind::Quoted;
            v.quotePrefix = prefix;
        } else if (startsWith(line, "... ")) {
            v.kind = LineKind::Tagline;
            const std::string_view text = line.substr(4);
            const std::size_t length =
                utf8 ? prefixByCells(text, static_cast<int>(kTaglineMax)).bytes : kTaglineMax;
            if (tagline) *tagline = std::string(text.substr(0, length));
        }
    } else {
        v.kind = LineKind::Signature;
        v.quotable = false;
    }
    if (line == "---" || startsWith(line, "--- ") || startsWith(line, "~~~ ")) {
        v = ViewLine{{}, LineKind::Tearline, false, -1};
        signature = false;
    } else if (startsWith(line, " * Origin: ")) {
        v = ViewLine{{}, LineKind::Origin, false, -1};
        signature = false;
    } else if (line == "-- ") {
        v = ViewLine{{}, LineKind::Signature, false, -1};
        signature = true;
    } else if (!line.empty() && isKludgeMarker(line[0])) {
        v.kind = LineKind::Kludge;
        v.quotePrefix = -1;
        signature = false;
    }
    return v;
}

namespace {

// The source line of TEXT starting at AT, up to its line feed, without a CR before it.
std::string_view sourceLineAt(std::string_view text, std::size_t at) {
    const std::size_t end = text.find('\n', at);
    std::string_view line =
        text.substr(at, end == std::string_view::npos ? text.size() - at : end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// True when TEXT holds no byte from 0x80 on.
bool isAscii(std::string_view text) {
    const char* p = text.data();
    std::size_t n = text.size();
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        if (word & 0x8080808080808080ull) return false;
    }
    for (; n > 0; ++p, --n)
        if (static_cast<unsigned char>(*p) >= 0x80) return false;
    return true;
}

// The position behind the kludge lines starting at POS.
std::size_t skipKludges(std::string_view text, std::size_t pos) {
    while (pos < text.size() && isKludgeMarker(text[pos])) {
        const std::size_t end = text.find('\n', pos);
        pos = end == std::string_view::npos ? text.size() : end + 1;
    }
    return pos;
}

// Adds display LINE to OUT: the first line of a paragraph is classified (and becomes
// PARAGRAPH), a continuation takes the paragraph's kind. WRAPPED tells whether the next line
// continues this one; CONTINUATION carries that from line to line.
void addLine(LetterLines& out, std::string line, bool wrapped, ViewLine& paragraph,
             bool& continuation, bool& signature, const LineOptions& options, bool utf8) {
    ViewLine v;
    if (!continuation) {
        v = classifyLine(line, signature, options.arrowNoQuote, &out.tagline, utf8);
        paragraph = v;
    } else {
        v.kind = paragraph.kind;
        v.quotable = paragraph.quotable;
        v.quotePrefix = -1;
    }
    v.text = std::move(line);
    out.lines.push_back(std::move(v));
    continuation = wrapped;
}

// The display lines of UTF-8 TEXT by cells, with the rules of the byte-wise builder below.
LetterLines buildCellLines(std::string_view text, const LineOptions& options) {
    const int width = std::max(options.width, 1);
    const std::size_t n = text.size();
    LetterLines out;
    bool signature = false;
    std::size_t pos = 0;
    bool continuation = false;  // the display line continues a wrapped one
    ViewLine paragraph;         // kind and quotable flag of the paragraph's first line
    CellLineFiller filler(width);
    for (;;) {
        if (!options.showKludges) pos = skipKludges(text, pos);
        if (pos >= n) break;
        bool joined = false;
        bool wrapped = false;
        for (;;) {
            const CellLineFiller::Stop stop = filler.fill(text, pos);
            if (stop == CellLineFiller::Stop::LineFeed) {
                std::size_t next = pos + 1;
                const std::string_view nextLine =
                    next < n ? sourceLineAt(text, next) : std::string_view();
                bool fresh = false;
                // A wrapped paragraph of plain text takes the next source line into its line,
                // unless that one starts a paragraph of its own kind.
                if (continuation && !joined && paragraph.kind == LineKind::Text &&
                    !nextLine.empty() &&
                    classifyLine(nextLine.substr(0, prefixByCells(nextLine, width).bytes), fresh,
                                 options.arrowNoQuote, nullptr, true)
                            .kind == LineKind::Text) {
                    filler.joinBlank();
                    while (next < n && (text[next] == ' ' || text[next] == '\t')) ++next;
                    pos = next;
                    joined = true;
                    continue;
                }
                ++pos;
                break;
            }
            if (stop == CellLineFiller::Stop::Full) wrapped = filler.breakLine(text, pos);
            break;
        }
        addLine(out, filler.take(), wrapped, paragraph, continuation, signature, options, true);
    }
    return out;
}

// The display lines of TEXT, one byte one column.
LetterLines buildByteLines(std::string_view text, const LineOptions& options) {
    const int width = std::max(options.width, 1);
    const std::size_t n = text.size();
    LetterLines out;
    bool signature = false;
    std::size_t pos = 0;
    bool continuation = false;  // the display line continues a wrapped one
    ViewLine paragraph;         // kind and quotable flag of the paragraph's first line

    for (;;) {
        if (!options.showKludges) pos = skipKludges(text, pos);
        if (pos >= n) break;

        std::string line;
        line.reserve(static_cast<std::size_t>(width));
        int runStart = -1;          // column where the current run of non-blanks began
        std::size_t runSource = 0;  // and its position in the text
        bool joined = false;
        bool endedByLineFeed = false;
        while (static_cast<int>(line.size()) < width && pos < n) {
            const char c = text[pos];
            if (c == '\r' && pos + 1 < n && text[pos + 1] == '\n') {
                ++pos;
                continue;
            }
            if (c == '\n') {
                std::size_t next = pos + 1;
                const std::string_view nextLine =
                    next < n ? sourceLineAt(text, next) : std::string_view();
                bool fresh = false;
                if (continuation && !joined && paragraph.kind == LineKind::Text &&
                    !nextLine.empty() &&
                    classifyLine(nextLine.substr(0, static_cast<std::size_t>(width)), fresh,
                                 options.arrowNoQuote, nullptr)
                            .kind == LineKind::Text) {
                    trimBlanks(line);
                    while (next < n && (text[next] == ' ' || text[next] == '\t')) ++next;
                    pos = next;
                    line += ' ';
                    runStart = -1;
                    joined = true;
                    continue;
                }
                ++pos;
                endedByLineFeed = true;
                break;
            }
            if (c == '\t') {
                const int blanks = 8 - static_cast<int>(line.size()) % 8;
                line.append(static_cast<std::size_t>(
                                std::min(blanks, width - static_cast<int>(line.size()))),
                            ' ');
                runStart = -1;
                ++pos;
                continue;
            }
            if (c == ' ') {
                runStart = -1;
            } else if (runStart < 0) {
                runStart = static_cast<int>(line.size());
                runSource = pos;
            }
            line += c;
            ++pos;
        }

        bool wrapped = false;
        if (!endedByLineFeed && static_cast<int>(line.size()) >= width) {
            if (pos < n && text[pos] == '\r' && pos + 1 < n && text[pos + 1] == '\n') ++pos;
            if (pos < n && text[pos] == '\n') {
                ++pos;
            } else if (pos < n) {
                wrapped = true;
                // A word that does not fit starts the next line, unless it fills a whole line.
                if (runStart > 0) {
                    line.resize(static_cast<std::size_t>(runStart));
                    pos = runSource;
                }
                while (pos < n && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
            }
            trimBlanks(line);
        }

        addLine(out, std::move(line), wrapped, paragraph, continuation, signature, options, false);
    }
    return out;
}

}  // namespace

LetterLines buildLetterLines(std::string_view text, const LineOptions& options) {
    // The text ends at its first NUL.
    if (const void* nul = std::memchr(text.data(), 0, text.size()))
        text =
            text.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()));
    // ASCII takes a cell a byte, and the byte-wise builder gives the lines that cells give.
    LetterLines out = options.utf8 && !isAscii(text) ? buildCellLines(text, options)
                                                     : buildByteLines(text, options);
    if (!options.showKludges) {
        while (!out.lines.empty() && out.lines.back().text.empty()) out.lines.pop_back();
    }
    return out;
}

void rot13(std::string& text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c < 'n' ? c + 13 : c - 13);
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c < 'N' ? c + 13 : c - 13);
    }
}

}  // namespace tessa
