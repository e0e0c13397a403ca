// A Hudson message base in the real tessa in tmux: opened from the file list, a letter shown,
// and its last-read pointer written to lastread.bbs when the closing question is answered Yes.
#include <filesystem>
#include <gtest/gtest.h>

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

TEST(HudsonScreenTest, BaseFromTheFileListToALetterAndItsLastReadPointer) {
    test::TerminalHome home;
    const fs::path base = home.dir() / "base";
    fs::create_directories(base);
    test::HudsonBaseBuilder b;
    b.add({.board = 1,
           .from = "Ann Sender",
           .subject = "First local",
           .text = "Hello from the base\nSecond line\n"});
    b.add({.board = 2, .subject = "Elsewhere", .text = "Other board\n"});
    b.add({.board = 1, .subject = "Second local", .text = "Later letter\n"});
    b.setLastRead(2, 7);
    b.write(base);
    home.dir().write("areas.hmb", "1 \"Local Board\" 2:240/5\n2 \"Other Board\" 2:240/5\n");

    TmuxSession s(home.config("HudsonMsgBase: " + base.string() +
                              "\nAreasHMB: " + (home.dir() / "areas.hmb").string() + "\n"));
    ASSERT_TRUE(s.waitFor("Mail Files/Databases"));
    s.sendKeys({"f"});
    ASSERT_TRUE(s.waitFor("File or Database"));
    ASSERT_TRUE(s.waitFor("Hudson Message Base"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Message Areas"));
    ASSERT_TRUE(s.waitFor("Local Board"));
    EXPECT_NE(s.screen().find("Other Board"), std::string::npos) << s.screen();

    s.sendKeys({"|"});
    ASSERT_TRUE(s.waitFor("Filter on:"));
    s.sendText("Local Board");
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Other Board", false));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Letters in Local Board"));
    EXPECT_NE(s.screen().find("Second local"), std::string::npos) << s.screen();

    s.sendKeys({"|"});
    ASSERT_TRUE(s.waitFor("Filter on:"));
    s.sendText("First local");
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Second local", false));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Subj: First local"));
    const std::string screen = s.screen();
    EXPECT_NE(screenRow(screen, 1).find("From: Ann Sender"), std::string::npos) << screen;
    EXPECT_NE(screenRow(screen, 2).find("To: All"), std::string::npos) << screen;
    EXPECT_EQ(screenRow(screen, 5), "Hello from the base") << screen;
    EXPECT_EQ(screenRow(screen, 6), "Second line") << screen;

    s.sendKeys({"q", "q", "q"});
    ASSERT_TRUE(s.waitFor("Save lastread pointers?"));
    s.sendKeys({"y"});
    ASSERT_TRUE(s.waitFor("File or Database"));
    const std::string lastRead = home.dir().read(base / "LASTREAD.BBS");
    // Letter 1 of board 1 was read now; on board 2 the pointer names its last letter read,
    // number 2, which the old pointer 7 had marked read.
    EXPECT_EQ(lastReadEntry(lastRead, 1), 1u);
    EXPECT_EQ(lastReadEntry(lastRead, 2), 2u);
    EXPECT_EQ(lastRead.size(), 400u);
    s.sendKeys({"q"});
    EXPECT_TRUE(test::quitFromServiceList(s));
    EXPECT_TRUE(home.tempIsEmpty());
}

}  // namespace
}  // namespace tessa
