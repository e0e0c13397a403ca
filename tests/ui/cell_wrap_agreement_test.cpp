// The wrap in cells agrees with the viewer's byte-wise display lines wherever cells are bytes.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "text/display_width.h"

#include "ui/letter_lines.h"

namespace tessa {
namespace {

// Wraps ASCII lines at widths from 1 to 40, once with wrapLine and once with buildLetterLines, and
// compares the resulting texts in order. The samples include tabs, runs of blanks, a quote,
// control bytes and a word with no place to break.
TEST(CellWrapAgreement, AsciiLinesWrapAsTheViewerWrapsThem) {
    const std::string lines[] = {
        "hello world",
        "The quick brown fox jumps over the lazy dog",
        "abcdefghijklmnopqrstuvwxyz0123456789",
        "a\tb\tc\td  tabbed\t\tcolumns",
        "words    with    wide    gaps    between    them",
        "x",
        "   leading blanks and trailing ones   ",
        "> quoted text that runs on and on past the edge of the screen",
        "ends exactly here and then goes on",
        "lone\rCR and \x07 bell",
    };
    for (const std::string& line : lines) {
        // Starting at 1 covers widths narrower than nearly all the words, where a break must fall
        // inside a word.
        for (int width = 1; width <= 40; ++width) {
            std::vector<std::string> viewer;
            for (const ViewLine& v : buildLetterLines(line, LineOptions{width, true, false}).lines)
                viewer.push_back(v.text);
            EXPECT_EQ(wrapLine(line, width), viewer) << '"' << line << "\" at " << width;
        }
    }
}

}  // namespace
}  // namespace tessa
