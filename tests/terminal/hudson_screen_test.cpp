// A Hudson message base in the real tessa in tmux: opened from the file list, a letter shown,
// and its last-read pointers written to lastread.bbs only when the closing question is
// answered Yes, and found again in the next run.
#include <filesystem>
#include <gtest/gtest.h>
#include <map>

#include "tests/support/base_screens.h"
#include "tests/support/hudson_base_builder.h"
#include "tests/support/terminal_home.h"
#include "tests/support/tmux_session.h"

namespace tessa {
namespace {

namespace fs = std::filesystem;
using test::screenRow;
using test::TmuxSession;

// The last-read entry of BOARD (1..200) in the first record of LASTREAD.
unsigned lastReadEntry(const std::string& lastRead, int board) {
    const std::size_t at = static_cast<std::size_t>(board - 1) * 2;
    if (lastRead.size() < at + 2) return 0xFFFFFFFFu;
    return static_cast<unsigned char>(lastRead[at]) |
           static_cast<unsigned>(static_cast<unsigned char>(lastRead[at + 1])) << 8;
}

// Board 1 "Local Board" with letters 1 and 3, board 2 "Other Board" with letter 2, which the
// old pointer 7 of board 2 marks read.
class HudsonScreenTest : public testing::Test {
  protected:
    HudsonScreenTest() {
        fs::create_directories(base());
        test::HudsonBaseBuilder b;
        b.add({.board = 1,
               .from = "Ann Sender",
               .subject = "First local",
               .text = "Hello from the base\nSecond line\n"});
        b.add({.board = 2, .subject = "Elsewhere", .text = "Other board\n"});
        b.add({.board = 1, .subject = "Second local", .text = "Later letter\n"});
        b.setLastRead(2, 7);
        b.write(base());
        home_.dir().write("areas.hmb", "1 \"Local Board\" 2:240/5\n2 \"Other Board\" 2:240/5\n");
    }

    fs::path base() const { return home_.dir() / "base"; }
    std::string lastRead() const { return home_.dir().read(base() / "LASTREAD.BBS"); }

    TmuxSession::Config config() const {
        return home_.config("HudsonMsgBase: " + base().string() +
                            "\nAreasHMB: " + (home_.dir() / "areas.hmb").string() + "\n");
    }

    test::TerminalHome home_;
};

const test::BaseScreens kScreens = {"Hudson Message Base", "Local Board", "Other Board"};

TEST_F(HudsonScreenTest, LastReadPointersAreWrittenOnYesAndFoundInTheNextRun) {
    std::map<std::string, std::string> others = test::filesIn(base());
    others.erase("LASTREAD.BBS");
    ASSERT_EQ(others.size(), 5u);
    {
        TmuxSession s(config());
        ASSERT_NO_FATAL_FAILURE(test::readFirstLetterAndLeave(s, kScreens, "y"));
        const std::string pointers = lastRead();
        // Letter 1 of board 1 was read now; on board 2 the pointer names its last letter read.
        EXPECT_EQ(lastReadEntry(pointers, 1), 1u);
        EXPECT_EQ(lastReadEntry(pointers, 2), 2u);
        EXPECT_EQ(pointers.size(), 400u);
        s.sendKeys({"q"});
        EXPECT_TRUE(test::quitFromServiceList(s));
        EXPECT_TRUE(home_.tempIsEmpty());
    }
    // Nothing else of the base was written, and nothing was added to it.
    std::map<std::string, std::string> after = test::filesIn(base());
    after.erase("LASTREAD.BBS");
    EXPECT_TRUE(after == others);
    // The next run counts one unread letter of two on Local Board.
    TmuxSession s(config());
    ASSERT_NO_FATAL_FAILURE(test::openBase(s, kScreens));
    EXPECT_NE(test::screenRowWith(s.screen(), "Local Board").find("   2        1   "),
              std::string::npos)
        << s.screen();
}

TEST_F(HudsonScreenTest, AnsweringNoLeavesLastReadAsItWas) {
    const std::map<std::string, std::string> before = test::filesIn(base());
    TmuxSession s(config());
    ASSERT_NO_FATAL_FAILURE(test::readFirstLetterAndLeave(s, kScreens, "n"));
    EXPECT_EQ(lastRead(), before.at("LASTREAD.BBS"));
    s.sendKeys({"q"});
    EXPECT_TRUE(test::quitFromServiceList(s));
    EXPECT_TRUE(test::filesIn(base()) == before);
}

// The base a real message-base library wrote, without an area configuration: 200 boards of
// which those with letters are listed, and a text spread over three records shown whole.
TEST(HudsonRealBaseScreenTest, LetterOverSeveralTextRecordsShowsWhole) {
    test::TerminalHome home;
    const fs::path base = home.dir() / "base";
    fs::create_directories(base);
    for (const char* name :
         {"MSGHDR.BBS", "MSGIDX.BBS", "MSGINFO.BBS", "MSGTOIDX.BBS", "MSGTXT.BBS"})
        fs::copy_file(fs::path(TESSA_FIXTURES) / "hudson" / "mkmsghud" / name, base / name);

    TmuxSession s(home.config("HudsonMsgBase: " + base.string() + "\n"));
    ASSERT_TRUE(s.waitFor("Mail Files/Databases"));
    s.sendKeys({"f"});
    ASSERT_TRUE(s.waitFor("Hudson Message Base"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Message Areas"));
    ASSERT_TRUE(s.waitFor("unavailable"));
    // Board 1 is listed below the reply area.
    EXPECT_NE(s.screen().find("      1  unavailable"), std::string::npos) << s.screen();
    s.sendKeys({"Home", "Down", "Enter"});
    ASSERT_TRUE(s.waitFor("Letters in unavailable"));
    s.sendKeys({"|"});
    ASSERT_TRUE(s.waitFor("Filter on:"));
    s.sendText("Re: Welcome");
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Filter on:", false));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Subj: Re: Welcome to the local board"));
    const std::string screen = s.screen();
    EXPECT_NE(screen.find("longer than the 255 characters that one record of MSGTXT.BBS"),
              std::string::npos)
        << screen;
    EXPECT_NE(screen.find("laboris nisi ut aliquip ex ea commodo."), std::string::npos) << screen;
    EXPECT_NE(screen.find("Caf\u00e9 na\u00efve (IBM PC bytes 0x82 and 0x8B)."), std::string::npos)
        << screen;
}

}  // namespace
}  // namespace tessa
