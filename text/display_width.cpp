// Display width of UTF-8 text by grapheme cluster: measuring, cutting and padding to a number
// of terminal cells, and the letter viewer's word wrap counted in cells.
#include "text/display_width.h"

#include <algorithm>
#include <cstdint>
#include <utf8proc.h>

#include "text/utf8.h"

namespace tessa {
namespace {

constexpr char32_t kEmojiPresentation = 0xFE0F;
constexpr char32_t kKeycap = 0x20E3;

bool isControl(char32_t code) {
    return code < 0x20 || (code >= 0x7F && code < 0xA0);
}

const utf8proc_property_t* property(char32_t code) {
    return utf8proc_get_property(static_cast<utf8proc_int32_t>(code));
}

// The cells of one code point on its own; a control character is shown as a one-cell substitute.
int codeCells(char32_t code, const utf8proc_property_t* p) {
    return isControl(code) ? 1 : p->charwidth;
}

}  // namespace

namespace {

// A decoded character and its properties, carried from one cluster to the next so that each
// character is decoded and looked up once.
struct Scanned {
    std::size_t pos = std::string_view::npos;
    const utf8proc_property_t* p = nullptr;
    char32_t code = 0;
    std::uint8_t length = 0;
    bool valid = false;
};

// A broken sequence is read as the REPLACEMENT_CHARACTER that stands for it, so that text
// measures the same before and after sanitizeUtf8.
[[gnu::always_inline]] inline Scanned scan(std::string_view text, std::size_t pos) {
    const Utf8Char c = decodeUtf8(text, pos);
    return {pos, property(c.code), c.code, static_cast<std::uint8_t>(c.length), c.valid};
}

// The cluster that FIRST, read at POS, begins, by Unicode's rules through utf8proc and with the
// terminals' widths: clusterAt for all but a plain character before ASCII, the end or another
// plain one. AHEAD holds the character behind FIRST when it was read, and receives the one
// behind the cluster.
[[gnu::noinline]] Grapheme clusterByRules(std::string_view text, std::size_t pos,
                                          const Scanned& first, Scanned& ahead) {
    Scanned next = ahead;
    ahead.pos = std::string_view::npos;
    bool broken = !first.valid;
    const int firstClass = first.p->boundclass;
    // A mark that begins a cluster has no base to sit on (behind a control character, a tab, at
    // the start of the text): it is shown on a dotted circle and takes at least one cell.
    const bool bare = firstClass == UTF8PROC_BOUNDCLASS_EXTEND ||
                      firstClass == UTF8PROC_BOUNDCLASS_ZWJ ||
                      firstClass == UTF8PROC_BOUNDCLASS_SPACINGMARK;
    int cells = codeCells(first.code, first.p);
    int regional = firstClass == UTF8PROC_BOUNDCLASS_REGIONAL_INDICATOR ? 1 : 0;
    bool presentation = false;
    bool keycap = false;
    utf8proc_int32_t state = 0;
    Scanned previous = first;
    std::size_t at = pos + first.length;
    while (at < text.size()) {
        // Only a prepended mark holds on to an ASCII character behind it.
        if (static_cast<unsigned char>(text[at]) < 0x80 &&
            previous.p->boundclass != UTF8PROC_BOUNDCLASS_PREPEND)
            break;
        if (next.pos != at) next = scan(text, at);
        // Two characters of no special class always part (the common case of letters and
        // ideographs); every other pair goes through the full rules.
        if ((previous.p->boundclass == UTF8PROC_BOUNDCLASS_OTHER &&
             next.p->boundclass == UTF8PROC_BOUNDCLASS_OTHER) ||
            utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(previous.code),
                                             static_cast<utf8proc_int32_t>(next.code), &state)) {
            ahead = next;
            break;
        }
        cells = std::max(cells, codeCells(next.code, next.p));
        if (next.code == kEmojiPresentation) presentation = true;
        if (next.code == kKeycap) keycap = true;
        if (next.p->boundclass == UTF8PROC_BOUNDCLASS_REGIONAL_INDICATOR) ++regional;
        broken = broken || !next.valid;
        previous = next;
        at += next.length;
    }
    // Terminals draw an emoji presentation sequence, a keycap and a flag as one wide glyph.
    if ((presentation && firstClass == UTF8PROC_BOUNDCLASS_EXTENDED_PICTOGRAPHIC) ||
        (keycap && first.code < 0x80))
        cells = 2;
    if (regional == 2) cells = 2;
    if (bare) cells = std::max(cells, 1);
    return {at, cells, broken, bare};
}

// nextGrapheme with AHEAD: the character behind the previous cluster, when it was read, and
// the one behind this cluster when it was.
[[gnu::always_inline]] inline Grapheme clusterAt(std::string_view text, std::size_t pos,
                                                 Scanned& ahead) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // ASCII followed by ASCII is a cluster of its own (CR LF are handled by the callers).
    if (byte(pos) < 0x80 && (pos + 1 >= text.size() || byte(pos + 1) < 0x80))
        return {pos + 1, 1, false, false};
    const Scanned first = ahead.pos == pos ? ahead : scan(text, pos);
    // The common case: a character of no special class (a letter, an ideograph) alone, before
    // ASCII, the end of the text or another such character.
    if (first.p->boundclass == UTF8PROC_BOUNDCLASS_OTHER) {
        const std::size_t at = pos + first.length;
        if (at >= text.size() || byte(at) < 0x80) {
            ahead.pos = std::string_view::npos;
            return {at, codeCells(first.code, first.p), !first.valid, false};
        }
        ahead = scan(text, at);
        if (ahead.p->boundclass == UTF8PROC_BOUNDCLASS_OTHER)
            return {at, codeCells(first.code, first.p), !first.valid, false};
    } else {
        ahead.pos = std::string_view::npos;
    }
    return clusterByRules(text, pos, first, ahead);
}

}  // namespace

Grapheme nextGrapheme(std::string_view text, std::size_t pos) {
    Scanned ahead;
    return clusterAt(text, pos, ahead);
}

int displayWidth(std::string_view text) {
    int cells = 0;
    Scanned ahead;
    for (std::size_t pos = 0; pos < text.size();) {
        const Grapheme g = clusterAt(text, pos, ahead);
        cells += g.cells;
        pos = g.end;
    }
    return cells;
}

CellPrefix prefixByCells(std::string_view text, int cells) {
    CellPrefix prefix{0, 0};
    Scanned ahead;
    while (prefix.bytes < text.size()) {
        const Grapheme g = clusterAt(text, prefix.bytes, ahead);
        if (prefix.cells + g.cells > cells) break;
        prefix.cells += g.cells;
        prefix.bytes = g.end;
    }
    return prefix;
}

std::string fitToCells(std::string_view text, int cells, std::string_view mark) {
    if (cells < 1) return {};
    CellPrefix prefix = prefixByCells(text, cells);
    const int markCells = prefix.bytes < text.size() ? displayWidth(mark) : 0;
    const bool marked = markCells > 0 && markCells <= cells;
    if (marked) prefix = prefixByCells(text, cells - markCells);
    std::string out = sanitizeUtf8(text.substr(0, prefix.bytes));
    const int room = cells - (marked ? markCells : 0);
    if (prefix.cells < room) out.append(static_cast<std::size_t>(room - prefix.cells), ' ');
    if (marked) out += mark;
    return out;
}

CellLineFiller::CellLineFiller(int width) : width_(std::max(width, 1)) {}

CellLineFiller::Stop CellLineFiller::fill(std::string_view text, std::size_t& pos) {
    const std::size_t n = text.size();
    Scanned ahead;
    // Clusters copied unchanged are appended in one piece: [copyFrom, pos) is still to be copied.
    std::size_t copyFrom = pos;
    auto flush = [&] {
        line_.append(text.substr(copyFrom, pos - copyFrom));
        copyFrom = pos;
    };
    Stop stop = Stop::End;
    for (;;) {
        // A full line is checked before its line feed and the end of the text, so that a line
        // ending exactly at the edge is never taken for one the caller may join, and loses its
        // trailing blanks in breakLine.
        if (cells_ >= width_) {
            stop = Stop::Full;
            break;
        }
        if (pos >= n) break;
        const char c = text[pos];
        if (c == '\r' && pos + 1 < n && text[pos + 1] == '\n') {
            flush();
            copyFrom = ++pos;
            continue;
        }
        if (c == '\n') {
            stop = Stop::LineFeed;
            break;
        }
        if (c == '\t') {
            flush();
            const int blanks = std::min(8 - cells_ % 8, width_ - cells_);
            line_.append(static_cast<std::size_t>(blanks), ' ');
            cells_ += blanks;
            runCell_ = -1;
            copyFrom = ++pos;
            continue;
        }
        // A run of printable ASCII is taken at once up to the edge: one cell each, a word of
        // its own or the rest of the one before it. Its last character stays for the cluster
        // rules when a byte beyond ASCII follows, which may be a mark that joins it.
        if (c > ' ' && c < 0x7F) {
            const std::size_t limit = std::min(n, pos + static_cast<std::size_t>(width_ - cells_));
            std::size_t end = pos + 1;
            while (end < limit && text[end] > ' ' && text[end] < 0x7F) ++end;
            if (end < n && static_cast<unsigned char>(text[end]) >= 0x80) --end;
            if (end > pos) {
                if (runCell_ < 0) {
                    runCell_ = cells_;
                    runByte_ = line_.size() + (pos - copyFrom);
                    runSource_ = pos;
                }
                cells_ += static_cast<int>(end - pos);
                pos = end;
                continue;
            }
        }
        const Grapheme g = clusterAt(text, pos, ahead);
        if (cells_ > 0 && cells_ + g.cells > width_) {
            stop = Stop::Full;
            break;
        }
        if (c == ' ' && g.end == pos + 1) {
            runCell_ = -1;
        } else if (runCell_ < 0 || g.cells == 2) {
            // A wide character (CJK, emoji) is a word of its own: lines may break on either side.
            runCell_ = cells_;
            runByte_ = line_.size() + (pos - copyFrom);
            runSource_ = pos;
        }
        if (g.broken || g.bare) {
            flush();
            if (g.bare) line_ += DOTTED_CIRCLE_UTF8;
            line_ += sanitizeUtf8(text.substr(pos, g.end - pos));
            copyFrom = g.end;
        }
        cells_ += g.cells;
        pos = g.end;
        if (g.cells == 2) runCell_ = -1;
    }
    flush();
    return stop;
}

void CellLineFiller::trimBlanks() {
    while (!line_.empty() && line_.back() == ' ') {
        line_.pop_back();
        --cells_;
    }
}

void CellLineFiller::joinBlank() {
    trimBlanks();
    line_ += ' ';
    ++cells_;
    runCell_ = -1;
}

bool CellLineFiller::breakLine(std::string_view text, std::size_t& pos) {
    const std::size_t n = text.size();
    if (pos < n && text[pos] == '\r' && pos + 1 < n && text[pos + 1] == '\n') ++pos;
    if (pos >= n || text[pos] == '\n') {
        if (pos < n) ++pos;
        trimBlanks();
        return false;
    }
    if (runCell_ > 0) {
        line_.resize(runByte_);
        cells_ = runCell_;
        pos = runSource_;
    }
    // A blank that carries marks is a character of its own and stays.
    while (pos < n &&
           (text[pos] == '\t' || (text[pos] == ' ' && nextGrapheme(text, pos).end == pos + 1)))
        ++pos;
    trimBlanks();
    return true;
}

std::string CellLineFiller::take() {
    std::string line = std::move(line_);
    line_ = std::string();
    line_.reserve(line.capacity());
    cells_ = 0;
    runCell_ = -1;
    return line;
}

std::vector<std::string> wrapLine(std::string_view line, int width) {
    if (const std::size_t lf = line.find('\n'); lf != std::string_view::npos) {
        line = line.substr(0, lf);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    }
    std::vector<std::string> out;
    CellLineFiller filler(width);
    std::size_t pos = 0;
    for (;;) {
        const bool full = filler.fill(line, pos) == CellLineFiller::Stop::Full;
        const bool more = full && filler.breakLine(line, pos);
        out.push_back(filler.take());
        if (!more || pos >= line.size()) break;
    }
    return out;
}

}  // namespace tessa
