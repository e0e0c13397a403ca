// Fuzzes the letter view's line builder: every display line fits the width, and no byte of the
// text but blanks, tabs, line ends, CRs before line ends and hidden kludge lines is lost; by
// cells every line is valid UTF-8 of at most the width.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "text/display_width.h"
#include "text/utf8.h"

#include "ui/letter_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 1 << 18) return 0;
    const int width = 1 + data[0] % 100;
    const bool kludges = (data[0] & 0x80) != 0;
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const tessa::LetterLines built =
        tessa::buildLetterLines(text, tessa::LineOptions{width, kludges, (data[0] & 0x40) != 0});
    std::size_t shown = 0;
    for (const tessa::ViewLine& line : built.lines) {
        if (static_cast<int>(line.text.size()) > width) std::abort();
        for (char c : line.text) shown += c != ' ' ? 1 : 0;
    }
    if (built.tagline.size() > 76) std::abort();
    // Without hidden kludge lines every other byte up to the first NUL is shown.
    if (kludges) {
        std::size_t expected = 0;
        for (char c : text.substr(0, text.find('\0'))) {
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') ++expected;
        }
        std::size_t crs = 0;
        for (char c : text.substr(0, text.find('\0'))) crs += c == '\r' ? 1 : 0;
        if (shown > expected + crs || shown < expected) std::abort();
    }
    const tessa::LetterLines cells = tessa::buildLetterLines(
        text, tessa::LineOptions{width, kludges, (data[0] & 0x40) != 0, true});
    for (const tessa::ViewLine& line : cells.lines) {
        if (!tessa::isValidUtf8(line.text)) std::abort();
        // Only a width of one cell can hold a wider cluster, alone.
        if (width > 1 && tessa::displayWidth(line.text) > width) std::abort();
    }
    if (!tessa::isValidUtf8(cells.tagline) || tessa::displayWidth(cells.tagline) > 76) std::abort();
    return 0;
}
