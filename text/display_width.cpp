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

// The cells of one code point on its own; a control character is shown as a one-cell substitute.
int codeCells(char32_t code) {
    if (isControl(code)) return 1;
    return utf8proc_charwidth(static_cast<utf8proc_int32_t>(code));
}

int boundClass(char32_t code) {
    return utf8proc_get_property(static_cast<utf8proc_int32_t>(code))->boundclass;
}

}  // namespace

Grapheme nextGrapheme(std::string_view text, std::size_t pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // ASCII followed by ASCII is a cluster of its own (CR LF are handled by the callers).
    if (byte(pos) < 0x80 && (pos + 1 >= text.size() || byte(pos + 1) < 0x80))
        return {pos + 1, 1, false};

    const Utf8Char first = decodeUtf8(text, pos);
    if (!first.valid) return {pos + first.length, 1, true};
    int cells = codeCells(first.code);
    const int firstClass = boundClass(first.code);
    int regional = firstClass == UTF8PROC_BOUNDCLASS_REGIONAL_INDICATOR ? 1 : 0;
    bool presentation = false;
    utf8proc_int32_t state = 0;
    char32_t previous = first.code;
    std::size_t at = pos + first.length;
    while (at < text.size()) {
        const Utf8Char next = decodeUtf8(text, at);
        if (!next.valid ||
            utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(previous),
                                             static_cast<utf8proc_int32_t>(next.code), &state))
            break;
        cells = std::max(cells, codeCells(next.code));
        if (next.code == kEmojiPresentation || next.code == kKeycap) presentation = true;
        if (boundClass(next.code) == UTF8PROC_BOUNDCLASS_REGIONAL_INDICATOR) ++regional;
        previous = next.code;
        at += next.length;
    }
    // Terminals draw an emoji presentation sequence, a keycap and a flag as one wide glyph.
    if (presentation && cells == 1 &&
        (firstClass == UTF8PROC_BOUNDCLASS_EXTENDED_PICTOGRAPHIC || first.code < 0x80))
        cells = 2;
    if (regional == 2) cells = 2;
    return {at, cells, false};
}

int displayWidth(std::string_view text) {
    int cells = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const Grapheme g = nextGrapheme(text, pos);
        cells += g.cells;
        pos = g.end;
    }
    return cells;
}

CellPrefix prefixByCells(std::string_view text, int cells) {
    CellPrefix prefix{0, 0};
    while (prefix.bytes < text.size()) {
        const Grapheme g = nextGrapheme(text, prefix.bytes);
        if (prefix.cells + g.cells > cells) break;
        prefix.cells += g.cells;
        prefix.bytes = g.end;
    }
    return prefix;
}

std::string fitToCells(std::string_view text, int cells, std::string_view mark) {
    if (cells < 1) return {};
    CellPrefix prefix = prefixByCells(text, cells);
    const bool cut = prefix.bytes < text.size();
    const int markCells = cut ? displayWidth(mark) : 0;
    if (cut && markCells > 0) prefix = prefixByCells(text, std::max(cells - markCells, 0));
    std::string out = sanitizeUtf8(text.substr(0, prefix.bytes));
    const int room = cells - markCells;
    if (prefix.cells < room) out.append(static_cast<std::size_t>(room - prefix.cells), ' ');
    if (cut && markCells > 0 && markCells <= cells) out += mark;
    return out;
}

CellLineFiller::CellLineFiller(int width) : width_(std::max(width, 1)) {}

CellLineFiller::Stop CellLineFiller::fill(std::string_view text, std::size_t& pos) {
    const std::size_t n = text.size();
    while (pos < n) {
        // A full line is checked before its line feed, so that a line ending exactly at the
        // edge is never taken for one the caller may join.
        if (cells_ >= width_) return Stop::Full;
        const char c = text[pos];
        if (c == '\r' && pos + 1 < n && text[pos + 1] == '\n') {
            ++pos;
            continue;
        }
        if (c == '\n') return Stop::LineFeed;
        if (c == '\t') {
            const int blanks = std::min(8 - cells_ % 8, width_ - cells_);
            line_.append(static_cast<std::size_t>(blanks), ' ');
            cells_ += blanks;
            runCell_ = -1;
            ++pos;
            continue;
        }
        const Grapheme g = nextGrapheme(text, pos);
        if (cells_ > 0 && cells_ + g.cells > width_) return Stop::Full;
        if (c == ' ') {
            runCell_ = -1;
        } else if (runCell_ < 0 || g.cells == 2) {
            // A wide character (CJK, emoji) is a word of its own: lines may break on either side.
            runCell_ = cells_;
            runByte_ = line_.size();
            runSource_ = pos;
        }
        if (g.broken)
            line_ += REPLACEMENT_UTF8;
        else
            line_.append(text.substr(pos, g.end - pos));
        cells_ += g.cells;
        pos = g.end;
        if (g.cells == 2) runCell_ = -1;
    }
    return Stop::End;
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
    while (pos < n && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    trimBlanks();
    return true;
}

std::string CellLineFiller::take() {
    std::string line = std::move(line_);
    line_.clear();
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
        if (!more) break;
    }
    return out;
}

}  // namespace tessa
