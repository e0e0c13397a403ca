// ANSI pictures: colours, cursor movement, pages, wrapping, and hostile sequences that must
// neither crash nor make the picture grow without bound.
#include "ui/ansi_picture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tessa {
namespace {

using namespace std::string_literals;

// Feeds byte strings to AnsiPicture::parse and checks the cells that result. Without a screen the
// parser stores lines, which the tests read back by cell or as text; with a RecordingScreen it
// draws there and stores nothing. Further tests cover single bytes through ansiChar, the limits on
// the size of a picture and the converter that may change an attribute before it is stored. An
// attribute holds the foreground times 8 plus the background, with flags above.
constexpr Attr kBlank = 7 * 8;  // white on black, as the viewer's own colour

AnsiPicture stored(const std::string& text, int width = 80) {
    AnsiPicture p(width, kBlank, nullptr);
    // The null screen makes parse store the picture, and false marks the text as IBM PC text.
    p.parse(text, false, ConsoleCharset{}, nullptr);
    return p;
}

std::string trimmed(const AnsiPicture& p, int line) {
    // Blanks at the end are removed so that expected lines need not spell them out. A line of
    // blanks ends up empty, and the empty test must come first because back() needs a character.
    std::string t = p.text(line);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
}

// A screen that records what the animation drew.
class RecordingScreen : public AnsiScreen {
  public:
    int rows() const override { return 5; }
    void clear() override { ++clears; }
    void scrollUp(int n) override { scrolled += n; }
    void put(int row, int column, Cell cell) override {
        // The attribute is dropped, since the animation test looks at positions and bytes.
        cells.push_back({row, column, cellByte(cell)});
    }
    // Counts the polls, not the characters drawn, and reports a key from poll number stopAfter
    // onwards. The large default is out of reach for the short texts used here.
    bool keyPressed() override { return ++puts >= stopAfter; }
    struct Put {
        int row, column;
        unsigned char byte;
    };
    std::vector<Put> cells;
    int clears = 0, scrolled = 0, puts = 0, stopAfter = 1 << 30;
};

TEST(AnsiPictureTest, ColoursUseTheProgramsColourNumbers) {
    const AnsiPicture p = stored("\x1b[1;31;44mX\x1b[0mY");
    // Bold is a flag of its own and not part of the colour number, so 31 and 44 give RED * 8 +
    // BLUE and the 1 adds ATTR_BOLD.
    EXPECT_EQ(cellAttr(p.cell(0, 0)), static_cast<Attr>(RED * 8 + BLUE) | ATTR_BOLD);
    EXPECT_EQ(cellAttr(p.cell(0, 1)), static_cast<Attr>(WHITE * 8 + BLACK));
    EXPECT_EQ(cellByte(p.cell(0, 1)), 'Y');
}

TEST(AnsiPictureTest, CursorMovesAndLineEnds) {
    struct {
        std::string text;
        std::vector<std::string> lines;
        const char* why;
    } cases[] = {
        {"ab\ncd", {"ab", "cd"}, "line feed"},
        {"abc\rX", {"Xbc"}, "carriage return goes to column 0"},
        {"ab\bX", {"aX"}, "backspace"},
        {"\x1b[2;3HX", {"", "  X"}, "absolute position"},
        {"\x1b[3CX\x1b[2DY", {"  YX"}, "right and left"},
        {"a\x1b[2BX\x1b[1AY", {"a", "  Y", " X"}, "down and up"},
        {"ab\x1b[sc\x1b[uX", {"abX"}, "save and restore"},
        {"\x01kludge line\nvisible", {"visible"}, "a kludge line is skipped with its line end"},
        {"x\x01y", {"xy"}, "Ctrl-A inside a line is ignored"},
        {"a\x07\x1a"
         "b",
         {"ab"},
         "bell and Ctrl-Z are ignored"},
        {"\x1bxA", {"`xA"}, "Esc without '[' shows a grave accent and the character"},
        {"`[1mB", {"B"}, "a grave accent can start a sequence"},
        {"a\x1b[5ZX", {"aX"}, "an unknown final is skipped"},
        {"ab\x1b[1;1HXY\x1b[K", {"XY"}, "erase to the end of the line keeps the cursor"},
    };
    for (const auto& c : cases) {
        const AnsiPicture p = stored(c.text);
        std::vector<std::string> got;
        for (int i = 0; i < p.lineCount(); ++i) got.push_back(trimmed(p, i));
        // Comparing whole lists also catches a line too many or too few, which a check line by
        // line could miss.
        EXPECT_EQ(got, c.lines) << c.why;
    }
}

TEST(AnsiPictureTest, LongLinesAndTabsWrap) {
    // At a width of 80 the 82 letters leave two for the second line.
    const AnsiPicture p = stored(std::string(82, 'x'));
    ASSERT_EQ(p.lineCount(), 2);
    EXPECT_EQ(trimmed(p, 1), "xx");
    // The tab moves from column 76 to the next multiple of 8, which is 80 and already past the
    // last column, so Z opens the next line.
    const AnsiPicture t = stored(std::string(76, 'a') + "\tZ");
    ASSERT_EQ(t.lineCount(), 2);
    EXPECT_EQ(trimmed(t, 1), "Z");
}

TEST(AnsiPictureTest, EraseScreenStartsANewPageBelow) {
    // After the erase, positions count from the top of the new page. Row 1, column 1 is therefore
    // the line below "two", and "new" does not overwrite "one".
    const AnsiPicture p = stored("one\ntwo\x1b[2J\x1b[1;1Hnew");
    std::vector<std::string> got;
    for (int i = 0; i < p.lineCount(); ++i) got.push_back(trimmed(p, i));
    EXPECT_EQ(got, (std::vector<std::string>{"one", "two", "new"}));
    // At the start nothing is stored yet, so no empty page is left above the picture.
    EXPECT_EQ(stored("\x1b[2Jtop").lineCount(), 1);
}

TEST(AnsiPictureTest, HostileSequencesStayBounded) {
    struct {
        std::string text;
        const char* why;
    } cases[] = {
        {"\x1b[999999999BX", "a huge move down"},
        {"\x1b[99999999999999999999999999999;9999999999999HX", "numbers beyond int"},
        {"\x1b[" + std::string(5000, '1') + "mX", "an endless parameter"},
        {"\x1b[", "a sequence cut off at the end"},
        {std::string(300000, '\n') + "X", "more lines than a picture may have"},
        {"\x1b[-5AX\x1b[;;;;;;;;mY", "signs and empty parameters"},
    };
    for (const auto& c : cases) {
        const AnsiPicture p = stored(c.text);
        // These inputs have no exact picture to compare; what must hold is that parse returns and
        // the line count keeps to the limit.
        EXPECT_LE(p.lineCount(), AnsiPicture::MAX_LINES) << c.why;
    }
    const AnsiPicture huge = stored("\x1b[999999999BX");
    EXPECT_EQ(huge.lineCount(), AnsiPicture::MAX_NUMBER + 1);
    EXPECT_EQ(trimmed(huge, huge.lineCount() - 1), "X");
    const AnsiPicture tall = stored(std::string(300000, '\n') + "X");
    EXPECT_EQ(tall.lineCount(), AnsiPicture::MAX_LINES);
    // Line feeds beyond the limit add nothing, and the text after them still lands on the last
    // line.
    EXPECT_EQ(trimmed(tall, tall.lineCount() - 1), "X");
}

struct AnsiCharCase {
    const char* name;
    unsigned char byte;
    bool latin1;  // the text's set
    // The first flag tells a Latin-1 console from an IBM PC one; the second is set in the toggled
    // cases.
    ConsoleCharset console;
    unsigned char shown;
    bool picture;  // drawn as the IBM PC picture of the byte
};
// Bytes are either shown plainly, translated to the console's set or marked as a picture. For
// example, 0xFC is u umlaut in Latin-1 and becomes 0x81, the same letter in the IBM PC set, while
// the box corner 0xC9 has no Latin-1 letter to match and keeps its byte with the picture flag.
const AnsiCharCase kAnsiCharCases[] = {
    {"PcBoxCornerOnALatin1ConsoleIsItsPicture", 0xC9, false, {true, false}, 0xC9, true},
    {"PcSmileyOnALatin1ConsoleIsItsPicture", 0x02, false, {true, false}, 0x02, true},
    {"PcAsciiOnALatin1ConsoleIsPlain", 'A', false, {true, false}, 'A', false},
    {"Latin1TextOnALatin1ConsoleIsPlain", 0xE9, true, {true, false}, 0xE9, false},
    {"ToggledLatin1TextIsTakenForPcText", 0xC9, true, {true, true}, 0xC9, true},
    {"ToggledPcTextIsTranslated", 0x81, false, {true, true}, 0x81, false},
    {"PcTextOnAPcConsoleIsPlain", 0xC9, false, {false, false}, 0xC9, false},
    {"Latin1TextOnAPcConsoleIsTranslated", 0xFC, true, {false, false}, 0x81, false},
};
class AnsiCharTest : public ::testing::TestWithParam<AnsiCharCase> {};
TEST_P(AnsiCharTest, CellOfAByte) {
    const AnsiCharCase& c = GetParam();
    const Cell cell = ansiChar(c.byte, c.latin1, c.console, kBlank);
    EXPECT_EQ(cellByte(cell), c.shown);
    EXPECT_EQ((cellAttr(cell) & ATTR_PC_GLYPH) != 0, c.picture);
    // With the picture flag masked out, the attribute must be the one passed in, so the flag is
    // the sole change allowed.
    EXPECT_EQ(cellAttr(cell) & ~ATTR_PC_GLYPH, kBlank);
}
INSTANTIATE_TEST_SUITE_P(Bytes, AnsiCharTest, ::testing::ValuesIn(kAnsiCharCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(AnsiPictureTest, PcPicturesOnALatin1ConsoleKeepTheirBytesAndSearchAsLookAlikes) {
    AnsiPicture p(80, kBlank, nullptr);
    p.parse("\x1b[33m\xC9\xCD\xBB \x02\x03 M\x81nchen", false, ConsoleCharset{true, false},
            nullptr);
    const std::string bytes = "\xC9\xCD\xBB \x02\x03 M\x81nchen";
    for (int i = 0; i < static_cast<int>(bytes.size()); ++i) {
        const Cell c = p.cell(0, i);
        // Plain char may be signed, and bytes from 0x80 would then be negative and fail the range
        // test below.
        const auto byte = static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
        EXPECT_EQ(cellByte(c), byte) << i;
        // Control codes and bytes from 0x80 are drawn as pictures, while the blanks and ASCII
        // letters between them are not.
        EXPECT_EQ((cellAttr(c) & ATTR_PC_GLYPH) != 0, byte < 0x20 || byte >= 0x80) << i;
    }
    // The text searched is what a Latin-1 console typist writes.
    EXPECT_EQ(p.text(0), ".=. \x02\x03 M\xFCnchen");
}

// The text mixes a colour sequence, an ESC with another character after it and the single byte
// 0x9B. The literal is split after \x9b because the 2 that follows is a hex digit and would join
// the escape.
TEST(AnsiPictureTest, NoControlByteOfTheTextLeavesTheParserAsEscape) {
    // Every stored byte is text: ESC and CSI never survive as bytes of a cell.
    const AnsiPicture p = stored(
        "\x1b[31mred\x1b]0;title\x07\x9b"
        "2Jafter");
    for (int i = 0; i < p.lineCount(); ++i)
        for (char c : p.text(i)) EXPECT_NE(c, '\x1b');
}

TEST(AnsiPictureTest, AnimationDrawsScrollsAndStops) {
    RecordingScreen screen;
    AnsiPicture p(80, kBlank, nullptr);
    // Six line feeds put b on row 6. The last row of the screen is 4, so it scrolls by 2 and b is
    // drawn on row 4. Letters alone cause drawing, hence four cells for a, b, c and d.
    p.parse(
        "a\n\n\n\n\n\nb\x0c"
        "c\x1b[2Jd",
        false, ConsoleCharset{}, &screen);
    EXPECT_FALSE(p.stopped());
    EXPECT_EQ(screen.scrolled, 2);  // row 6 on a 5-row screen
    ASSERT_EQ(screen.cells.size(), 4u);
    EXPECT_EQ(screen.cells[1].row, 4);
    EXPECT_EQ(screen.clears, 2);  // form feed and erase screen
    // The form feed cleared the screen and took the cursor back to the top, so c is on row 0.
    EXPECT_EQ(screen.cells[2].row, 0);
    EXPECT_EQ(p.lineCount(), 0) << "animating stores nothing";

    RecordingScreen stopping;
    // The third poll reports a key, so three of the eight letters are drawn and the rest is left
    // out.
    stopping.stopAfter = 3;
    AnsiPicture q(80, kBlank, nullptr);
    q.parse("abcdefgh", false, ConsoleCharset{}, &stopping);
    EXPECT_TRUE(q.stopped());
    EXPECT_EQ(stopping.cells.size(), 3u);
}

TEST(AnsiPictureTest, ConverterMarksWhileStoring) {
    std::vector<std::pair<Attr, bool>> calls;
    // The converter sees the plain attribute and its result is what the cell keeps. Storing passes
    // true for markOnly.
    AnsiPicture p(80, kBlank, [&calls](Attr a, bool markOnly) {
        calls.push_back({a, markOnly});
        return a | 0x1000;
    });
    p.parse("\x1b[30;40mX", false, ConsoleCharset{}, nullptr);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, static_cast<Attr>(BLACK * 8 + BLACK));
    EXPECT_TRUE(calls[0].second);
    // Black on black is 0 as a number, so the stored attribute is just the bit added by the
    // converter.
    EXPECT_EQ(cellAttr(p.cell(0, 0)), static_cast<Attr>(0x1000));
}

}  // namespace
}  // namespace tessa
