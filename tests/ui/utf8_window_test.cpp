// Windows on a UTF-8 screen: text measured in cells by grapheme cluster, wide characters at the
// edges, marks, broken UTF-8 and control characters, and typed characters.
#include <chrono>
#include <gtest/gtest.h>
#include <iostream>
#include <string>
#include <vector>

#include "text/display_width.h"

#include "ui/keys.h"
#include "ui/memory_screen.h"
#include "ui/screen.h"
#include "ui/window.h"

namespace tessa {
namespace {

using namespace std::chrono;

// A UTF-8 memory screen with its Screen.
class Utf8WindowTest : public testing::Test {
  protected:
    explicit Utf8WindowTest(int columns = 12, int lines = 6) : memory_(columns, lines, true) {}

    struct Utf8Memory {
        Utf8Memory(int columns, int lines, bool utf8) : memory(columns, lines) {
            memory.setUtf8(utf8);
        }
        MemoryScreen memory;
    };
    MemoryScreen& memory() { return memory_.memory; }

    Utf8Memory memory_;
    Screen screen_;
};

TEST_F(Utf8WindowTest, TextIsCutAndPlacedInCells) {
    struct Case {
        const char* why;
        int column;
        const char* text;
        int maxLen;
        const char* row;  // what the 10 cells of the window show after "xxxxxxxxxx"
    } cases[] = {
        {"wide characters fill the row", 0, "日本語テキスト", -1, "日本語テキ"},
        {"a wide character across the edge leaves a blank", 1, "日本語テキスト", -1, "x日本語テ "},
        {"a wide character across maxLen leaves a blank", 0, "ab日本", 3, "ab xxxxxxx"},
        {"a mark stays with its base", 0, "e\u0301te\u0301", -1, "e\u0301te\u0301xxxxxxx"},
        {"an emoji takes two cells", 0, "😀x", -1, "😀xxxxxxxx"},
        {"a family of emoji is one cluster", 0, "👨‍👩‍👧|", -1,
         "👨‍👩‍👧|xxxxxxx"},
        {"a flag is one wide cluster", 0, "\U0001F1E9\U0001F1EA|", -1,
         "\U0001F1E9\U0001F1EA|xxxxxxx"},
        {"broken UTF-8 shows U+FFFD", 0,
         "a\xFF"
         "b\xE6\x97",
         -1, "a\uFFFDb\uFFFDxxxxxx"},
        {"a lone continuation byte", 0, "\x80\x80z", -1, "\uFFFD\uFFFDzxxxxxxx"},
        {"a bare mark sits on a dotted circle", 0, "\u0301x", -1, "\u25CC\u0301xxxxxxxxx"},
        {"a zero-width space takes no cell", 0, "a\u200Bb", -1, "abxxxxxxxx"},
    };
    for (const Case& c : cases) {
        Window w(1, 10, 0, 0, 0);
        w.putText(0, 0, "xxxxxxxxxx");
        w.putText(0, c.column, c.text, c.maxLen);
        w.stage();
        EXPECT_EQ(memory().row(0).substr(0, std::string(c.row).size()), c.row) << c.why;
        EXPECT_EQ(displayWidth(memory().row(0)), 12) << c.why;
    }
}

TEST_F(Utf8WindowTest, SubstitutesAreHighlightedAndCellsHoldClusters) {
    Window w(1, 10, 0, 0, 0);
    w.putText(0, 0,
              "a\xC2\x85\xFF"
              "e\u0301日");
    w.stage();
    EXPECT_EQ(memory().at(0, 0).attr & ATTR_REVERSE, 0u);
    EXPECT_EQ(memory().at(0, 1).text(), "?");
    EXPECT_NE(memory().at(0, 1).attr & ATTR_REVERSE, 0u) << "a C1 control";
    EXPECT_EQ(memory().at(0, 2).text(), "\uFFFD");
    EXPECT_EQ(memory().at(0, 3).text(), "e\u0301");
    EXPECT_EQ(memory().at(0, 4).text(), "日");
    EXPECT_EQ(memory().at(0, 4).width, 2);
    EXPECT_EQ(memory().at(0, 5).width, 0);
    EXPECT_EQ(memory().at(0, 5).text(), "") << "the second cell of a wide character";
}

TEST_F(Utf8WindowTest, AnOverlongClusterIsCutBehindACharacterNotAJoiner) {
    // Twenty people joined into one cluster: more than a cell keeps. Cut behind a joiner it
    // would join the emoji after it on the terminal.
    std::string family = "👨";
    for (int i = 0; i < 20; ++i) family += "\u200D👩";
    Window w(1, 10, 0, 0, 0);
    w.putText(0, 0, family + "😀");
    w.stage();
    const std::string kept = memory().at(0, 0).text();
    EXPECT_LE(kept.size(), 64u);
    EXPECT_EQ(kept.substr(0, 4), "👨");
    EXPECT_NE(kept.substr(kept.size() - 3), "\u200D");
    EXPECT_EQ(memory().at(0, 2).text(), "😀");
}

TEST_F(Utf8WindowTest, ControlCharactersShowAsTheirConsoleBytesDo) {
    // The IBM PC set draws the PC's glyphs for C0 and DEL (ESC as an arrow), Latin-1 a
    // highlighted '?'; a C1 control is a highlighted '?' in both.
    struct Case {
        bool latin1;
        const char* row;
        bool reversed;
    } cases[] = {{false, "a\u263Ab\u2302\u2190?\u25CB", false}, {true, "a?b????", true}};
    for (const Case& c : cases) {
        screen_.setLatin1(c.latin1);
        Window w(1, 10, 0, 0, 0);
        w.putText(0, 0,
                  "a\x01"
                  "b\x7F\x1B\xC2\x85\t");
        w.stage();
        EXPECT_EQ(memory().row(0).substr(0, std::string(c.row).size()), c.row) << c.latin1;
        EXPECT_EQ((memory().at(0, 1).attr & ATTR_REVERSE) != 0, c.reversed) << c.latin1;
        EXPECT_NE(memory().at(0, 5).attr & ATTR_REVERSE, 0u) << c.latin1;
    }
}

TEST_F(Utf8WindowTest, DrawingOverHalfAWideCharacterBlanksTheOtherHalf) {
    Window w(1, 12, 0, 0, 0);
    w.putText(0, 0, "日本語");
    w.putText(0, 1, "x");
    w.putText(0, 4, "y");
    w.stage();
    EXPECT_EQ(memory().row(0), " x本y       ");
    EXPECT_EQ(displayWidth(memory().row(0)), 12);
}

TEST_F(Utf8WindowTest, BoxedTextAndTitlesCountCells) {
    Window w(3, 12, 0, 0, 0);
    w.frame(0, "Grüße", 0);
    w.putText(1, 2, "日本語日本語");
    w.stage();
    EXPECT_EQ(memory().row(0), "┌─┤Grüße├──┐");
    EXPECT_EQ(memory().row(1), "│ 日本語日 │") << "the wide character at the border is left out";
}

TEST_F(Utf8WindowTest, ListLinesKeepTheRightBorderStraight) {
    ListBox list(5, 10, 0, 0, 0, "List", 0, 2, 1, 0);
    const std::vector<std::string> lines = {"日本語日本語日本語", "Grüße — ✓ ж", "abcd😀e😀"};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        list.line() = lines[i];
        list.drawLine(static_cast<int>(i), 0);
    }
    list.stage(true);
    // The drop shadow takes the last two columns of the screen.
    EXPECT_EQ(memory().row(1), "│日本語日│  ");
    EXPECT_EQ(memory().row(2), "│Grüße — │  ");
    EXPECT_EQ(memory().row(3), "│abcd😀e │  ");
}

TEST_F(Utf8WindowTest, TypedTextComesAsCharacters) {
    memory().typeText("aé日😀");
    Window w(1, 10, 0, 0, 0);
    EXPECT_EQ(w.getKey(KeyMode::Text), 'a');
    for (const char32_t ch : {U'é', U'日', U'😀'}) {
        const int k = w.getKey(KeyMode::Text);
        EXPECT_TRUE(key::isText(k));
        EXPECT_FALSE(key::isFunctionKey(k));
        EXPECT_EQ(key::textChar(k), ch);
    }
}

// Far more text than fits: only what shows is looked at.
TEST(Utf8WindowBigTest, HugeLinesAreCutFast) {
    MemoryScreen memory(200, 50);
    memory.setUtf8(true);
    Screen screen;
    Window w(50, 200, 0, 0, 0);
    std::string wide;
    for (int i = 0; i < 1'000'000; ++i) wide += "日";
    std::string marks = "a";
    for (int i = 0; i < 100'000; ++i) marks += "\u0301";
    marks += "b";

    const auto start = steady_clock::now();
    w.putText(0, 0, wide);
    w.putText(1, 0, marks);
    w.stage();
    const auto took = duration_cast<milliseconds>(steady_clock::now() - start);
    EXPECT_EQ(memory.row(0), std::string(wide, 0, 100 * 3));
    EXPECT_EQ(memory.at(1, 0).ch, U'a');
    EXPECT_LE(memory.at(1, 0).text().size(), 64u) << "the marks a cell keeps";
    EXPECT_EQ(memory.at(1, 1).text(), "b");
    // 10^6 characters cannot be measured in this time; the first 200 cells can.
    EXPECT_LT(took.count(), 500) << took.count() << " ms";

    // A full screen of wide text.
    const auto full = steady_clock::now();
    for (int row = 0; row < 50; ++row) w.putText(row, row % 2, wide);
    w.stage();
    const auto fullTook = duration_cast<microseconds>(steady_clock::now() - full);
    EXPECT_EQ(memory.row(49), " " + std::string(wide, 0, 99 * 3) + " ");
    std::cout << "200x50 of wide text: " << fullTook.count() << " us\n";
}

// Byte mode stays as it was: one console byte, one cell.
TEST(Utf8WindowByteModeTest, ConsoleBytesStayOneCellEach) {
    MemoryScreen memory(10, 1);
    Screen screen;
    Window w(1, 10, 0, 0, 0);
    w.putText(0, 0, "\x82\xC4\xE6\x97\xA5");
    w.stage();
    EXPECT_EQ(memory.row(0), "é─µùÑ     ");
}

}  // namespace
}  // namespace tessa
