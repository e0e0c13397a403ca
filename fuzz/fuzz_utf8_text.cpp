// Fuzzes the UTF-8 decoder, display widths, the wrap in cells and the Unicode search: output is
// valid UTF-8, wrapped lines fit and keep every character that is not a blank, and on ASCII the
// wrap and the search agree with the byte-wise viewer lines and list matcher.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "text/case_fold.h"
#include "text/display_width.h"
#include "text/utf8.h"

#include "ui/letter_lines.h"
#include "ui/list_pattern.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

// Cells of TEXT that are not blanks or tabs.
long inkCells(std::string_view text) {
    long cells = tessa::displayWidth(text);
    for (char c : text) cells -= c == ' ' || c == '\t' ? 1 : 0;
    return cells;
}

bool isAscii(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

void checkDecoder(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const tessa::Utf8Char c = tessa::decodeUtf8(text, pos);
        check(c.length >= 1 && c.length <= 4 && pos + c.length <= text.size());
        if (c.valid) {
            std::string again;
            tessa::appendUtf8(again, c.code);
            check(again == text.substr(pos, c.length));
        }
        pos += c.length;
    }
    std::size_t substitutes = 0;
    const std::string clean = tessa::sanitizeUtf8(text, &substitutes);
    check(tessa::isValidUtf8(clean));
    check((substitutes == 0) == tessa::isValidUtf8(text));
    check(substitutes > 0 || clean == text);
}

void checkWidths(std::string_view text, int width) {
    int cells = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const tessa::Grapheme g = tessa::nextGrapheme(text, pos);
        check(g.end > pos && g.end <= text.size() && g.cells >= 0 && g.cells <= 2);
        cells += g.cells;
        pos = g.end;
    }
    check(cells == tessa::displayWidth(text));
    const std::string fitted = tessa::fitToCells(text, width, ">");
    check(tessa::isValidUtf8(fitted) && tessa::displayWidth(fitted) == width);
}

void checkWrap(std::string_view text, int width) {
    std::string_view line = text.substr(0, text.find('\n'));
    if (line.size() < text.size() && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::vector<std::string> lines = tessa::wrapLine(text, width);
    check(!lines.empty());
    long ink = 0;
    for (const std::string& l : lines) {
        check(tessa::isValidUtf8(l));
        if (width > 1) check(tessa::displayWidth(l) <= width);
        ink += inkCells(l);
    }
    check(ink == inkCells(tessa::sanitizeUtf8(line)));

    // On ASCII without line feeds and NULs the cells are the bytes: the viewer's lines agree.
    if (!line.empty() && line.size() == text.size() && isAscii(line) &&
        line.find('\0') == std::string_view::npos) {
        const tessa::LetterLines built =
            tessa::buildLetterLines(line, tessa::LineOptions{width, true, false});
        check(built.lines.size() == lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) check(built.lines[i].text == lines[i]);
    }
}

void checkSearch(std::string_view pattern, std::string_view text) {
    const tessa::UnicodeMatcher matcher(pattern);
    const std::size_t at = matcher.find(text);
    check(at == std::string_view::npos || at < text.size());
    const bool matches = matcher.matches(text);
    if (isAscii(pattern) && isAscii(text))
        check(matches == tessa::ListMatcher(pattern).matches(text));
    const int ab = tessa::compareFolded(pattern, text);
    const int ba = tessa::compareFolded(text, pattern);
    check((ab > 0) == (ba < 0) && (ab == 0) == (ba == 0));
    const int folded = tessa::foldCase(pattern).compare(tessa::foldCase(text));
    check((ab > 0) == (folded > 0) && (ab == 0) == (folded == 0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 1 << 16) return 0;
    const int width = 1 + data[0] % 100;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    checkDecoder(text);
    checkWidths(text, width);
    checkWrap(text, width);
    // The first line is a search pattern, the rest the text searched.
    const std::size_t lf = text.find('\n');
    if (lf != std::string_view::npos) checkSearch(text.substr(0, lf), text.substr(lf + 1));
    return 0;
}
