// Reading mail in the real tessa in tmux: the demo from the service list to a letter, search and
// the view's toggles, a QWK packet through the packet list with the closing questions, and a
// letter whose text holds terminal control sequences.
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

#include "tests/support/process.h"
#include "tests/support/qwk_packet_builder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux_session.h"

namespace tessa {
namespace {

namespace fs = std::filesystem;
using test::TmuxSession;

class ReadingTest : public testing::Test {
  protected:
    ReadingTest() {
        fs::create_directories(dir_.path() / "home");
        fs::create_directories(dir_.path() / "tmp");
    }

    TmuxSession::Config config(const std::string& options = "") const {
        dir_.write("home/tessa.rc", "UserName: Test User\n" + options);
        TmuxSession::Config c;
        c.environment = {{"TESSA", (dir_.path() / "home").string()},
                         {"HOME", (dir_.path() / "home").string()},
                         {"TEMP", (dir_.path() / "tmp").string()},
                         {"SHELL", "/bin/sh"}};
        return c;
    }

    // Zips the packet BUILDER makes into the packet directory as NAME.
    void addPacket(const test::QwkPacketBuilder& builder, const std::string& name) const {
        const fs::path unpacked = dir_.path() / "unpacked";
        builder.write(unpacked);
        const fs::path packets = dir_.path() / "home" / "tessa" / "down";
        fs::create_directories(packets);
        const auto result =
            test::runProcess("cd " + test::shellQuote(unpacked.string()) + " && zip -j -q " +
                             test::shellQuote((packets / name).string()) + " *");
        ASSERT_EQ(result.status, 0) << result.output;
    }

    static std::string row(const std::string& screen, int row) {
        std::istringstream in(screen);
        std::string line;
        for (int i = 0; i <= row && std::getline(in, line); ++i) {
        }
        return line;
    }

    test::TempDir dir_;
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
    ASSERT_TRUE(s.waitFor("MULTI   .qwk"));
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
    ASSERT_TRUE(s.waitFor("EVIL    .qwk"));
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

}  // namespace
}  // namespace tessa
