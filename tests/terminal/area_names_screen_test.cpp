// Area names in UTF-8, as a current BBS writes them into a QWK packet, in the real tessa in tmux
// on a UTF-8 terminal: the area list, the letter list's title, the view's status line and the
// area picker show their glyphs, cut by cells, with the borders where they belong.
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#include "text/display_width.h"

#include "tests/support/qwk_packet_builder.h"
#include "tests/support/terminal_home.h"
#include "tests/support/tmux_session.h"

namespace tessa {
namespace {

namespace fs = std::filesystem;
using test::screenRowWith;
using test::TmuxSession;

// Longer than the area list's description column and the picker: both cut it.
const std::string kName = "Café Ökologie 日本語の会議室 und noch viel mehr Text hier am Ende";
const std::string kShown = "Café Ökologie 日本語の会議室";

// The cell of the first GLYPH in ROW at or behind cell FROM; -1 when there is none.
int cellOf(const std::string& row, const std::string& glyph, int from = 0) {
    int cell = 0;
    for (std::size_t pos = 0; pos < row.size();) {
        const Grapheme g = nextGrapheme(row, pos);
        if (cell >= from && row.compare(pos, glyph.size(), glyph) == 0) return cell;
        cell += g.cells;
        pos = g.end;
    }
    return -1;
}

TEST(AreaNamesScreenTest, Utf8AreaNamesShowTheirGlyphsCutByCells) {
    test::TerminalHome home;
    test::QwkPacketBuilder packet;
    packet.bbsId("ENIG").conference(1, kName).conference(2, "Main Board");
    packet.letter({.conference = 1, .subject = "Hello", .text = "Some text\n"});
    const fs::path unpacked = home.dir() / "unpacked";
    packet.write(unpacked);
    home.zipPacket(unpacked, "ENIG.QWK");

    TmuxSession s(home.config());
    ASSERT_TRUE(s.waitFor("Offline Mail Packets"));
    s.sendKeys({"p"});
    ASSERT_TRUE(s.waitFor("ENIG.QWK"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Message Areas"));
    ASSERT_TRUE(s.waitFor(kShown));
    std::string screen = s.screen();
    const std::string header = screenRowWith(screen, "Area#  Description");
    const std::string area = screenRowWith(screen, kShown);
    // The counts and the frame stand where the column header has them.
    EXPECT_EQ(cellOf(area, "│", 2), cellOf(header, "│", 2)) << screen;
    EXPECT_EQ(displayWidth(area), displayWidth(header)) << screen;

    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Letters in " + kShown));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Some text"));
    // The status line names the area.
    EXPECT_NE(screenRowWith(s.screen(), "F1 or ? - Help").find(kShown), std::string::npos)
        << s.screen();

    // Forwarding asks for the area in the picker, whose right border stays straight.
    s.sendKeys({"f"});
    ASSERT_TRUE(s.waitFor("Select Area"));
    ASSERT_TRUE(s.waitFor(kShown));
    screen = s.screen();
    const std::string title = screenRowWith(screen, "Select Area");
    const std::string picked = screenRowWith(screen, kShown);
    const int left = cellOf(title, "┌");
    ASSERT_GE(left, 0) << screen;
    EXPECT_EQ(cellOf(picked, "│", left + 1), cellOf(title, "┐", left + 1)) << screen;
    const std::string main = screenRowWith(screen, "Main Board");
    EXPECT_EQ(cellOf(main, "│", left + 1), cellOf(title, "┐", left + 1)) << screen;
    s.sendKeys({"Escape"});
    ASSERT_TRUE(s.waitFor("Select Area", false));
}

}  // namespace
}  // namespace tessa
