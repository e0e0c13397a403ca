// Windows on the screen in memory: staging as curses does it, frames, cells and their
// attributes, the drop shadow and the queue of keys.
#include "ui/memory_screen.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "app/options.h"

#include "ui/color_scheme.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "ui/window.h"

namespace tessa {
namespace {

// The first COUNT characters of row ROW (single bytes: the test draws ASCII there).
std::string start(const MemoryScreen& screen, int row, std::size_t count) {
    return screen.row(row).substr(0, count);
}

TEST(MemoryScreenTest, WindowsShowWhatTheyStagedAndCoverEachOther) {
    MemoryScreen screen(20, 6);
    Window back(4, 10, 0, 0, 0);
    back.putText(1, 0, "background");
    EXPECT_EQ(start(screen, 1, 10), "          ") << "nothing shows before it is staged";
    back.stage();
    EXPECT_EQ(start(screen, 1, 10), "background");

    // The numbers are rows, columns, top and left: two rows of four cells from row 1, column 2, so
    // TOP! covers columns 2 to 5 of the background.
    Window front(2, 4, 1, 2, 0);
    front.putText(0, 0, "TOP!");
    front.stage();
    EXPECT_EQ(start(screen, 1, 10), "baTOP!ound");
    // Staging again without a change copies nothing; a redraw copies everything.
    back.stage();
    EXPECT_EQ(start(screen, 1, 10), "baTOP!ound");
    // There is no stacking order between windows: what is sent last is what shows, so redrawing
    // the back window hides the front one.
    back.redraw();
    EXPECT_EQ(start(screen, 1, 10), "background");
    // Only the changed cells of a window go out again.
    front.putText(0, 3, "?");
    front.stage();
    EXPECT_EQ(start(screen, 1, 10), "backg?ound");
}

// Twelve columns leave ten inside the frame, so the long text ends after "a long tex" and the
// right border survives. The limit of 2 cuts the other text to "cu", and the line drawn along the
// bottom leaves the corner as it is.
TEST(MemoryScreenTest, FramesTitlesAndTextCutAtTheBorder) {
    MemoryScreen screen(12, 4);
    Window w(4, 12, 0, 0, 0);
    w.frame(0, "Hi", 0);
    w.putText(1, 1, "a long text for the box");
    w.putText(2, 1, "cut", 2);
    w.hline(3, 3);
    w.stage();
    EXPECT_EQ(screen.text(),
              "┌─┤Hi├─────┐\n"
              "│a long tex│\n"
              "│cu        │\n"
              "└──────────┘");
    // Clearing starts at column 3 and stops before the border; the letter in column 1 stays.
    w.clearLine(1, 3);
    w.stage();
    EXPECT_EQ(screen.row(1), "│a         │");
}

TEST(MemoryScreenTest, CellsTakeTheWindowAttributeAsCursesGivesIt) {
    // A colour pair is the foreground times eight plus the background. Pair 0 counts as no colour
    // of its own, which is why a cell with attribute 0 takes the window's.
    const Attr blueOnWhite = BLUE * 8 + WHITE, red = RED * 8 + BLACK;
    struct Case {
        bool latin1;
        Attr window;
        Cell cell;
        char32_t ch;
        Attr shown;
        const char* why;
    } cases[] = {
        {false, blueOnWhite, makeCell('x', red), U'x', red, "a cell's own pair wins"},
        {false, blueOnWhite, makeCell('x', 0), U'x', blueOnWhite, "pair 0 takes the window's"},
        {false, blueOnWhite | ATTR_BOLD, makeCell('x', red), U'x', red | ATTR_BOLD,
         "the window's flags are added"},
        {false, 0, makeCell(0x01, red), U'☺', red, "the IBM set has pictures of control bytes"},
        {false, 0, makeCell(0xB0, red), U'░', red, "an IBM block"},
        {true, 0, makeCell(0xB0, red), U'°', red, "the same byte in Latin-1"},
        {true, 0, makeCell(0x01, red), U'?', red | ATTR_REVERSE,
         "Latin-1 control bytes are a '?' in reverse"},
        {true, 0, makeCell(0xC4, red | ATTR_PC_GLYPH), U'─', red,
         "an IBM picture by attribute on a Latin-1 console"},
    };
    for (const Case& c : cases) {
        MemoryScreen screen(4, 1);
        Screen session;
        // The character set is chosen before the window is staged, since the same byte gives a
        // different picture in each set. ATTR_PC_GLYPH overrides the choice for one cell and is
        // not part of the attribute that is shown.
        session.setLatin1(c.latin1);
        Window w(1, 4, 0, 0, 0);
        w.setAttr(c.window);
        w.putChar(0, 1, c.cell);
        w.stage();
        EXPECT_EQ(screen.at(0, 1).ch, c.ch) << c.why;
        EXPECT_EQ(screen.at(0, 1).attr, c.shown) << c.why;
    }
}

TEST(MemoryScreenTest, AShadowKeepsTheTextUnderItInTheShadowColour) {
    MemoryScreen screen(14, 8);
    Window back(8, 14, 0, 0, 0);
    for (int r = 0; r < 8; ++r) back.putText(r, 0, "abcdefghijklmn");
    back.stage();
    // The box covers rows 1 to 3 and columns 1 to 5. Its shadow, two columns wide, falls on
    // columns 6 and 7 of rows 2 to 4 and on columns 3 to 7 of row 4.
    ShadowWindow box(3, 5, 1, 1, 0, nullptr, 0, 2, true);
    box.stage();
    EXPECT_EQ(screen.text(),
              "abcdefghijklmn\n"
              "a┌───┐ghijklmn\n"
              "a│   │ghijklmn\n"
              "a└───┘ghijklmn\n"
              "abcdefghijklmn\n"
              "abcdefghijklmn\n"
              "abcdefghijklmn\n"
              "abcdefghijklmn");
    const Attr shade = colorOf(Opt::Shadow);
    // If the shadow colour were 0, the checks below could not tell a shaded cell from a plain one.
    ASSERT_NE(shade, Attr{0});
    using Place = std::pair<int, int>;
    // Right of every row but the first, and the row below, two columns to the right.
    for (const auto& [row, column] : std::vector<Place>{{2, 6}, {2, 7}, {3, 6}, {4, 3}, {4, 7}}) {
        EXPECT_EQ(screen.at(row, column).attr, shade) << row << "," << column;
    }
    for (const auto& [row, column] : std::vector<Place>{{1, 6}, {2, 8}, {4, 2}, {4, 8}}) {
        EXPECT_EQ(screen.at(row, column).attr, Attr{0}) << row << "," << column;
    }
    // Moved, the box takes its shadow from what is there now, and keeps the last screen row
    // free of it.
    box.relocate(4, 6);
    // The order matters: the background first wipes out the box and shadow at the old place, then
    // the box is drawn over it. The other way round the background would cover the box.
    back.redraw();
    box.redraw();
    EXPECT_EQ(screen.row(3), "abcdefghijklmn");
    EXPECT_EQ(screen.row(5), "abcdef│   │lmn");
    EXPECT_EQ(screen.at(3, 7).attr, Attr{0});
    // The box is now on rows 4 to 6 and columns 6 to 10, which puts the shadow on columns 11 and
    // 12. The part below would fall on row 7, the last one, and is left out.
    for (const auto& [row, column] : std::vector<Place>{{5, 11}, {5, 12}, {6, 11}, {6, 12}}) {
        EXPECT_EQ(screen.at(row, column).attr, shade) << row << "," << column;
    }
    for (const auto& [row, column] : std::vector<Place>{{5, 13}, {7, 8}, {7, 12}}) {
        EXPECT_EQ(screen.at(row, column).attr, Attr{0}) << row << "," << column;
    }
}

TEST(MemoryScreenTest, KeysComeInTheirOrderWithChecksBetween) {
    MemoryScreen screen(10, 2);
    Window w(2, 10, 0, 0, 0);
    std::vector<int> seen;
    screen.type({'a', key::Enter});
    // The check waits in the same queue as the keys. It runs inside the getKey() call that returns
    // 'x', so -1 is stored after Enter and before 'x'.
    screen.then([&] { seen.push_back(-1); });
    screen.typeText("xy");
    while (screen.keysLeft() > 0) seen.push_back(w.getKey());
    EXPECT_EQ(seen, (std::vector<int>{'a', key::Enter, -1, 'x', 'y'}));
    EXPECT_FALSE(w.keyPressed()) << "queued keys never interrupt";
    w.setBlocking(false);
    EXPECT_EQ(w.getKey(), key::None);
}

TEST(MemoryScreenTest, AResizeReachesTheScreenAndTheWindowsKeepWhatFits) {
    MemoryScreen screen(10, 3);
    Screen session;
    int resized = 0;
    session.setResizeHandler([&] { ++resized; });
    Window w(3, 10, 0, 0, 0);
    w.putText(0, 0, "0123456789");
    w.stage();
    screen.resize(6, 2);
    // The resize was made before this key was queued, so getKey() deals with it first, calls the
    // handler once and then goes on to return 'k'.
    screen.type({'k'});
    EXPECT_EQ(w.getKey(), 'k') << "the resize is handled, not returned";
    EXPECT_EQ(resized, 1);
    EXPECT_EQ(session.columns(), 6);
    EXPECT_EQ(session.lines(), 2);
    // The window was made ten columns wide, but only the six that fit are shown.
    w.redraw();
    EXPECT_EQ(screen.text(), "012345\n      ");
}

}  // namespace
}  // namespace tessa
