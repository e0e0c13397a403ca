// Reading mail in the real tessa in tmux: the demo from the service list to a letter, search and
// the view's toggles, a QWK packet through the packet list with the closing questions, and a
// letter whose text holds terminal control sequences.
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

#include "tests/support/process.h"
#include "tests/support/qwk_packet_builder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/terminal_home.h"
#include "tests/support/tmux_session.h"

namespace tessa {
namespace {

namespace fs = std::filesystem;
using test::TmuxSession;

class ReadingTest : public testing::Test {
  protected:
    TmuxSession::Config config(const std::string& options = "") const {
        return home_.config(options);
    }

    // Zips the packet BUILDER makes, with the EXTRA files, into the packet directory as NAME.
    void addPacket(const test::QwkPacketBuilder& builder, const std::string& name,
                   const std::vector<std::pair<std::string, std::string>>& extra = {}) const {
        const fs::path unpacked = dir_.path() / "unpacked";
        builder.write(unpacked);
        for (const auto& [file, bytes] : extra) dir_.write("unpacked/" + file, bytes);
        home_.zipPacket(unpacked, name);
    }

    static std::string row(const std::string& screen, int row) {
        return test::screenRow(screen, row);
    }

    test::TerminalHome home_;
    const test::TempDir& dir_ = home_.dir();
};

TEST_F(ReadingTest, DemoFromServiceListToLetterWithSearchAndToggles) {
    TmuxSession s(config());
    ASSERT_TRUE(s.waitFor("Demo Service"));
    s.sendKeys({"D"});
    ASSERT_TRUE(s.waitFor("Message Areas (2)"));
    EXPECT_TRUE(s.waitFor("Letters written by you"));
    EXPECT_NE(s.screen().find("Test Area"), std::string::npos);
    EXPECT_NE(s.screen().find("Info on Area"), std::string::npos);

    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Letters in Test Area"));
    EXPECT_NE(s.screen().find("Info  1"), std::string::npos);
    // Sorted by subject, the demo's long letter comes last.
    s.sendKeys({"End", "Enter"});
    ASSERT_TRUE(s.waitFor("Subj: Test Message"));
    std::string screen = s.screen();
    EXPECT_NE(row(screen, 0).find("Msg: 51 of 51 (#1)"), std::string::npos) << screen;
    EXPECT_NE(row(screen, 0).find("Line:    1/27"), std::string::npos) << screen;
    EXPECT_NE(row(screen, 1).find("From: Tessaron"), std::string::npos) << screen;
    EXPECT_NE(row(screen, 2).find("To: You"), std::string::npos) << screen;
    EXPECT_EQ(row(screen, 5), "line  1");
    EXPECT_EQ(screen.find("hidden"), std::string::npos) << "kludge lines are hidden";
    EXPECT_NE(row(screen, 23).find("Test Area"), std::string::npos) << screen;
    EXPECT_NE(row(screen, 23).find("F1 or ? - Help"), std::string::npos) << screen;

    // Search scrolls so that the match shows with the window full.
    s.sendKeys({"/"});
    ASSERT_TRUE(s.waitFor("Search for:"));
    s.sendText("LINE 20");
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Line:   10/27"));
    EXPECT_EQ(row(s.screen(), 15), "line 20");
    s.sendKeys({"."});
    ASSERT_TRUE(s.waitFor("No further matches"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("No further matches", false));

    // rot13 turns the letters and back; the position stays.
    s.sendKeys({"#"});
    ASSERT_TRUE(s.waitFor("yvar 20"));
    EXPECT_NE(s.screen().find("Line:   10/27"), std::string::npos);
    s.sendKeys({"#"});
    ASSERT_TRUE(s.waitFor("line 20"));
    // Kludge lines shown start at the top and show their text without the marker byte.
    s.sendKeys({"x"});
    ASSERT_TRUE(s.waitFor("top (hidden)"));
    EXPECT_EQ(row(s.screen(), 5), "top (hidden)");
    EXPECT_NE(s.screen().find("Line:    1/29"), std::string::npos);
    s.sendKeys({"x"});
    ASSERT_TRUE(s.waitFor("top (hidden)", false));

    // Back through the letter list and the area list to the services, then the quit question.
    s.sendKeys({"q"});
    ASSERT_TRUE(s.waitFor("Letters in Test Area"));
    s.sendKeys({"q"});
    ASSERT_TRUE(s.waitFor("Message Areas (2)"));
    // The long letter was read: one unread letter fewer.
    EXPECT_NE(s.screen().find("51       50"), std::string::npos) << s.screen();
    s.sendKeys({"q"});
    ASSERT_TRUE(s.waitFor("Services available"));
    s.sendKeys({"Escape"});
    ASSERT_TRUE(s.waitFor("Do you really want to quit Tessaron?"));
    s.sendKeys({"Enter"});
    EXPECT_EQ(s.waitForExit(), 0);
}

TEST_F(ReadingTest, ViewerMovesBetweenLettersAndLeavesAtTheEnd) {
    TmuxSession s(config());
    ASSERT_TRUE(s.waitFor("Demo Service"));
    s.sendKeys({"D"});
    ASSERT_TRUE(s.waitFor("Message Areas (2)"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Letters in Test Area"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Subj: Info  1"));
    s.sendKeys({"Right"});
    ASSERT_TRUE(s.waitFor("Subj: Info  2"));
    EXPECT_NE(s.screen().find("Msg: 2 of 51 (#3)"), std::string::npos) << s.screen();
    s.sendKeys({"Left", "Left"});
    // Left on the first letter leaves the view and the letter list for the area list.
    ASSERT_TRUE(s.waitFor("Message Areas (2)"));
}

TEST_F(ReadingTest, PacketOpensFromThePacketListAndClosingAsksAboutLastreadPointers) {
    test::QwkPacketBuilder packet;
    packet.bbsId("MULTI").conference(0, "Main Board").conference(1, "Chat");
    test::QwkTestLetter welcome;
    welcome.subject = "Welcome";
    welcome.text = "Welcome to the board\nSecond line\n";
    packet.letter(welcome);
    addPacket(packet, "MULTI.qwk");

    TmuxSession s(config());
    ASSERT_TRUE(s.waitFor("Offline Mail Packets"));
    s.sendKeys({"p"});
    ASSERT_TRUE(s.waitFor("MULTI.qwk"));
    EXPECT_NE(s.screen().find("Packet           Date"), std::string::npos) << s.screen();
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Message Areas"));
    ASSERT_TRUE(s.waitFor("Main Board"));
    EXPECT_NE(s.screen().find("Info on MULTI.qwk and Area"), std::string::npos) << s.screen();
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Letters in Main Board"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Welcome to the board"));
    s.sendKeys({"q", "q", "q"});
    ASSERT_TRUE(s.waitFor("Save lastread pointers?"));
    s.sendKeys({"Enter"});
    // Back in the packet list, which now knows the packet's counts: 0 unread of 1.
    ASSERT_TRUE(s.waitFor("Packet           Date"));
    EXPECT_TRUE(s.waitFor("    0     1  "));
}

TEST_F(ReadingTest, ControlSequencesInALetterAreShownNotObeyed) {
    test::QwkPacketBuilder packet;
    packet.bbsId("EVIL").conference(0, "Main Board");
    test::QwkTestLetter letter;
    letter.subject = "Look\x1b[2J";
    letter.text = "before\x1b]2;PWNED\x07 after\nclear\x1b[2J\x1b[31mred\x1b[0m\n";
    packet.letter(letter);
    addPacket(packet, "EVIL.qwk");

    TmuxSession s(config());
    ASSERT_TRUE(s.waitFor("Offline Mail Packets"));
    s.sendKeys({"p"});
    ASSERT_TRUE(s.waitFor("EVIL.qwk"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Main Board"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Letters in Main Board"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("before"));
    const std::string screen = s.screen();
    // ESC and BEL show as the PC glyphs of their bytes; the sequences stay visible text.
    EXPECT_NE(screen.find("before\u2190]2;PWNED\u2022 after"), std::string::npos) << screen;
    EXPECT_NE(screen.find("clear\u2190[2J\u2190[31mred\u2190[0m"), std::string::npos) << screen;
    // The header was not cleared by the sequences: it is still on the screen.
    EXPECT_NE(row(screen, 3).find("Subj:"), std::string::npos) << screen;
}

TEST_F(ReadingTest, BulletinsShowAtOpeningAndFromTheBulletinList) {
    test::QwkPacketBuilder packet;
    packet.bbsId("NEWS").conference(0, "Main Board");
    test::QwkTestLetter letter;
    letter.text = "hello\n";
    packet.letter(letter);
    addPacket(packet, "NEWS.qwk",
              {{"blt-0.1",
                "\x1b[2J\x1b[1;33mYellow bulletin\x1b[0m\r\nplain line\r\n\x1a"
                "SAUCE00 hidden record"},
               {"blt-0.2", "Second bulletin\n"}});

    TmuxSession s(config());
    ASSERT_TRUE(s.waitFor("Offline Mail Packets"));
    s.sendKeys({"p"});
    ASSERT_TRUE(s.waitFor("NEWS.qwk"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("ANSI View: blt-0.1"));
    std::string screen = s.screen();
    EXPECT_EQ(row(screen, 1), "Yellow bulletin");
    EXPECT_EQ(row(screen, 2), "plain line");
    EXPECT_EQ(screen.find("SAUCE"), std::string::npos) << "text after Ctrl-Z is not shown";
    EXPECT_EQ(screen.find("\u2190"), std::string::npos) << "no escape byte is shown";
    // Right goes on, Left back; Esc ends the sequence at the area list.
    s.sendKeys({"Right"});
    ASSERT_TRUE(s.waitFor("ANSI View: blt-0.2"));
    EXPECT_EQ(row(s.screen(), 1), "Second bulletin");
    s.sendKeys({"Left"});
    ASSERT_TRUE(s.waitFor("ANSI View: blt-0.1"));
    s.sendKeys({"Escape"});
    ASSERT_TRUE(s.waitFor("Message Areas"));

    s.sendKeys({"b"});
    ASSERT_TRUE(s.waitFor("\u2524Bulletins\u251C"));
    EXPECT_NE(s.screen().find("blt-0.2"), std::string::npos) << s.screen();
    s.sendKeys({"Down", "Enter"});
    ASSERT_TRUE(s.waitFor("ANSI View: blt-0.2"));
    s.sendKeys({"q"});
    ASSERT_TRUE(s.waitFor("ANSI View", false));
    ASSERT_TRUE(s.waitFor("\u2524Bulletins\u251C"));
    s.sendKeys({"q"});
    ASSERT_TRUE(s.waitFor("\u2524Bulletins\u251C", false));
    EXPECT_NE(s.screen().find("Message Areas"), std::string::npos) << s.screen();
}

TEST_F(ReadingTest, LetterWithColoursOpensInTheAnsiView) {
    test::QwkPacketBuilder packet;
    packet.bbsId("ART").conference(0, "Main Board");
    test::QwkTestLetter letter;
    letter.subject = "Picture";
    letter.text = "\x1b[31mRED\x1b[0m and \x1b[5Cgap\n";
    packet.letter(letter);
    addPacket(packet, "ART.qwk");

    TmuxSession s(config("OmitBulletins: Yes\n"));
    ASSERT_TRUE(s.waitFor("Offline Mail Packets"));
    s.sendKeys({"p"});
    ASSERT_TRUE(s.waitFor("ART.qwk"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Main Board"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Letters in Main Board"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Subj: Picture"));
    EXPECT_NE(s.screen().find("\u2190[31mRED"), std::string::npos) << s.screen();
    s.sendKeys({"v"});
    ASSERT_TRUE(s.waitFor("ANSI View: Picture"));
    EXPECT_EQ(row(s.screen(), 1), "RED and      gap");
    s.sendKeys({"q"});
    ASSERT_TRUE(s.waitFor("Subj: Picture"));
}

TEST_F(ReadingTest, AnsiViewOnALatin1ConsoleDrawsThePcPictures) {
    test::QwkPacketBuilder packet;
    packet.bbsId("ART").conference(0, "Main Board");
    test::QwkTestLetter letter;
    letter.subject = "Boxes";
    letter.text = "\x1b[33m\xC9\xCD\xCD\xCD\xBB \x02\x03 M\x81nchen\x1b[0m\n";
    packet.letter(letter);
    addPacket(packet, "ART.qwk");

    TmuxSession s(config("OmitBulletins: Yes\nConsoleCharset: LATIN-1\n"));
    ASSERT_TRUE(s.waitFor("Offline Mail Packets"));
    s.sendKeys({"p"});
    ASSERT_TRUE(s.waitFor("ART.qwk"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Main Board"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Letters in Main Board"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Subj: Boxes"));
    s.sendKeys({"v"});
    ASSERT_TRUE(s.waitFor("ANSI View: Boxes"));
    EXPECT_EQ(row(s.screen(), 1), "\u2554\u2550\u2550\u2550\u2557 \u263B\u2665 M\u00FCnchen");
    s.sendKeys({"q"});
    ASSERT_TRUE(s.waitFor("Subj: Boxes"));
}

TEST_F(ReadingTest, AreaListMarksFiltersAndOfflineConfiguration) {
    TmuxSession s(config());
    ASSERT_TRUE(s.waitFor("Demo Service"));
    s.sendKeys({"D"});
    ASSERT_TRUE(s.waitFor("Message Areas (2)"));
    s.sendKeys({"="});
    ASSERT_TRUE(s.waitFor("=     1  Test Area"));
    s.sendKeys({"|"});
    ASSERT_TRUE(s.waitFor("Filter on:"));
    s.sendText("nothing like it");
    s.sendKeys({"Enter"});
    // The reply area stays listed whatever the filter; the frame shows the filter mark.
    ASSERT_TRUE(s.waitFor("Message Areas (1)"));
    EXPECT_NE(row(s.screen(), 2).find("\u2666"), std::string::npos) << s.screen();
    EXPECT_EQ(s.screen().find("Test Area"), std::string::npos) << s.screen();
    s.sendKeys({"|"});
    ASSERT_TRUE(s.waitFor("Filter on:"));
    // Emptying the text removes the filter.
    s.sendKeys({"End"});
    s.sendKeys(std::vector<std::string>(15, "BSpace"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Message Areas (2)"));
    s.sendKeys({"i"});
    ASSERT_TRUE(s.waitFor("Info on Area", false));

    s.sendKeys({"o"});
    ASSERT_TRUE(s.waitFor("Offline Configuration of Areas (1)"));
    // The demo's only area is forced: Space cannot drop it.
    EXPECT_NE(s.screen().find("  !   Test Area"), std::string::npos) << s.screen();
    EXPECT_NE(s.screen().find("! means: forced"), std::string::npos) << s.screen();
    s.sendKeys({"Space"});
    s.sendKeys({"q"});
    ASSERT_TRUE(s.waitFor("Offline Configuration", false));
    // Nothing changed, so leaving asks about no replies.
    s.sendKeys({"q"});
    ASSERT_TRUE(s.waitFor("Services available"));
}

}  // namespace
}  // namespace tessa
