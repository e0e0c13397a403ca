// Display width of UTF-8 text by grapheme cluster: measuring, cutting and padding to a number
// of terminal cells, and the letter viewer's word wrap counted in cells.
#include "text/display_width.h"

#include <algorithm>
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
    Utf8Char c{0, 0, false};
    const utf8proc_property_t* p = nullptr;
};

// A broken sequence is read as the REPLACEMENT_CHARACTER that stands for it, so that text
// measures the same before and after sanitizeUtf8.
Scanned scan(std::string_view text, std::size_t pos) {
    Scanned s{pos, decodeUtf8(text, pos), nullptr};
    s.p = property(s.c.code);
    return s;
}

// nextGrapheme with AHEAD: the character behind the previous cluster, when it was read.
Grapheme clusterAt(std::string_view text, std::size_t pos, Scanned& ahead) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // ASCII followed by ASCII is a cluster of its own (CR LF are handled by the callers).
    if (byte(pos) < 0x80 && (pos + 1 >= text.size() || byte(pos + 1) < 0x80))
        return {pos + 1, 1, false, false};

    const Scanned first = ahead.pos == pos ? ahead : scan(text, pos);
    ahead.pos = std::string_view::npos;
    bool broken = !first.c.valid;
    const int firstClass = first.p->boundclass;
    if (firstClass == UTF8PROC_BOUNDCLASS_OTHER) {
        const std::size_t behind = pos + first.c.length;
        if (behind >= text.size() || byte(behind) < 0x80)
            return {behind, codeCells(first.c.code, first.p), broken, false};
        const Scanned next = scan(text, behind);
        if (next.p->boundclass == UTF8PROC_BOUNDCLASS_OTHER) {
            ahead = next;
            return {behind, codeCells(first.c.code, first.p), broken, false};
        }
    }
    // A mark that begins a cluster has no base to sit on (behind a control character, a tab, at
    // the start of the text): it is shown on a dotted circle and takes at least one cell.
    const bool bare = firstClass == UTF8PROC_BOUNDCLASS_EXTEND ||
                      firstClass == UTF8PROC_BOUNDCLASS_ZWJ ||
                      firstClass == UTF8PROC_BOUNDCLASS_SPACINGMARK;
    int cells = codeCells(first.c.code, first.p);
    int regional = firstClass == UTF8PROC_BOUNDCLASS_REGIONAL_INDICATOR ? 1 : 0;
    bool presentation = false;
    bool keycap = false;
    utf8proc_int32_t state = 0;
    Scanned previous = first;
    std::size_t at = pos + first.c.length;
    while (at < text.size()) {
        // Only a prepended mark holds on to an ASCII character behind it.
        if (static_cast<unsigned char>(text[at]) < 0x80 &&
            previous.p->boundclass != UTF8PROC_BOUNDCLASS_PREPEND)
            break;
        const Scanned next = scan(text, at);
        // Two characters of no special class always part (the common case of letters and
        // ideographs); every other pair goes through the full rules.
        if ((previous.p->boundclass == UTF8PROC_BOUNDCLASS_OTHER &&
             next.p->boundclass == UTF8PROC_BOUNDCLASS_OTHER) ||
            utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(previous.c.code),
                                             static_cast<utf8proc_int32_t>(next.c.code), &state)) {
            ahead = next;
            break;
        }
        cells = std::max(cells, codeCells(next.c.code, next.p));
        if (next.c.code == kEmojiPresentation) presentation = true;
        if (next.c.code == kKeycap) keycap = true;
        if (next.p->boundclass == UTF8PROC_BOUNDCLASS_REGIONAL_INDICATOR) ++regional;
        broken = broken || !next.c.valid;
        previous = next;
        at += next.c.length;
    }
    // Terminals draw an emoji presentation sequence, a keycap and a flag as one wide glyph.
    if ((presentation && firstClass == UTF8PROC_BOUNDCLASS_EXTENDED_PICTOGRAPHIC) ||
        (keycap && first.c.code < 0x80))
        cells = 2;
    if (regional == 2) cells = 2;
    if (bare) cells = std::max(cells, 1);
    return {at, cells, broken, bare};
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
    // The character behind the last cluster when it was read: decoded and looked up once.
    std::size_t aheadAt = std::string_view::npos;
    Utf8Char aheadChar{0, 0, false};
    const utf8proc_property_t* aheadProp = nullptr;
    // The position, the cells and the current run are kept here while the line is filled.
    std::size_t at = pos;
    int cells = cells_;
    int runCell = runCell_;
    // Clusters copied unchanged are appended in one piece: [copyFrom, at) is still to be copied.
    std::size_t copyFrom = at;
    auto flush = [&] {
        line_.append(text.substr(copyFrom, at - copyFrom));
        copyFrom = at;
    };
    auto startRun = [&] {
        runCell = cells;
        runByte_ = line_.size() + (at - copyFrom);
        runSource_ = at;
    };
    Stop stop = Stop::End;
    for (;;) {
        // A full line is checked before its line feed and the end of the text, so that a line
        // ending exactly at the edge is never taken for one the caller may join, and loses its
        // trailing blanks in breakLine.
        if (cells >= width_) {
            stop = Stop::Full;
            break;
        }
        if (at >= n) break;
        const char c = text[at];
        // A run of printable ASCII is taken at once up to the edge: one cell each, a word of
        // its own or the rest of the one before it. Its last character stays for the cluster
        // rules when a byte beyond ASCII follows, which may be a mark that joins it.
        if (c > ' ' && c < 0x7F) {
            const std::size_t limit = std::min(n, at + static_cast<std::size_t>(width_ - cells));
            std::size_t end = at + 1;
            while (end < limit && text[end] > ' ' && text[end] < 0x7F) ++end;
            if (end < n && static_cast<unsigned char>(text[end]) >= 0x80) --end;
            if (end > at) {
                if (runCell < 0) startRun();
                cells += static_cast<int>(end - at);
                at = end;
                continue;
            }
        }
        if (c == '\r' && at + 1 < n && text[at + 1] == '\n') {
            flush();
            copyFrom = ++at;
            continue;
        }
        if (c == '\n') {
            stop = Stop::LineFeed;
            break;
        }
        if (c == '\t') {
            flush();
            const int blanks = std::min(8 - cells % 8, width_ - cells);
            line_.append(static_cast<std::size_t>(blanks), ' ');
            cells += blanks;
            runCell = -1;
            copyFrom = ++at;
            continue;
        }
        Grapheme g;
        if (static_cast<unsigned char>(c) >= 0x80) {
            Utf8Char u = aheadChar;
            const utf8proc_property_t* p = aheadProp;
            if (aheadAt != at) {
                u = decodeUtf8(text, at);
                p = property(u.code);
            }
            aheadAt = std::string_view::npos;
            bool alone = false;
            const std::size_t behind = at + u.length;
            // A character of no special class (a letter, an ideograph) before ASCII, the end
            // or another such character is a cluster of its own, as in clusterAt.
            if (p->boundclass == UTF8PROC_BOUNDCLASS_OTHER) {
                alone = behind >= n || static_cast<unsigned char>(text[behind]) < 0x80;
                if (!alone) {
                    aheadChar = decodeUtf8(text, behind);
                    aheadProp = property(aheadChar.code);
                    aheadAt = behind;
                    alone = aheadProp->boundclass == UTF8PROC_BOUNDCLASS_OTHER;
                }
            }
            if (alone) {
                g = {behind, codeCells(u.code, p), !u.valid, false};
            } else {
                // The others go through the full rules, on a copy: the locals stay in registers.
                Scanned ahead{at, u, p};
                g = clusterAt(text, at, ahead);
                aheadAt = ahead.pos;
                aheadChar = ahead.c;
                aheadProp = ahead.p;
            }
        } else {
            Scanned ahead;
            g = clusterAt(text, at, ahead);
            aheadAt = ahead.pos;
            aheadChar = ahead.c;
            aheadProp = ahead.p;
        }
        if (cells > 0 && cells + g.cells > width_) {
            stop = Stop::Full;
            break;
        }
        if (c == ' ' && g.end == at + 1) {
            runCell = -1;
        } else if (runCell < 0 || g.cells == 2) {
            // A wide character (CJK, emoji) is a word of its own: lines may break on either side.
            startRun();
        }
        if (g.broken || g.bare) {
            flush();
            if (g.bare) line_ += DOTTED_CIRCLE_UTF8;
            line_ += sanitizeUtf8(text.substr(at, g.end - at));
            copyFrom = g.end;
        }
        cells += g.cells;
        at = g.end;
        if (g.cells == 2) runCell = -1;
    }
    flush();
    pos = at;
    cells_ = cells;
    runCell_ = runCell;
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
