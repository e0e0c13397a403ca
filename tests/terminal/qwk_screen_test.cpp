// QWK in the real tessa in tmux: the control lines BBS packages put at the top of letters are
// kludge lines, and the reply manager finds reply packets whatever the case of their names.
#include <filesystem>
#include <gtest/gtest.h>

#include "core/reply_info.h"

#include "tests/support/qwk_packet_builder.h"
#include "tests/support/terminal_home.h"
#include "tests/support/tmux_session.h"

namespace tessa {
namespace {

namespace fs = std::filesystem;
using test::TmuxSession;

TEST(QwkScreenTest, ControlLinesAtTheTopOfALetterAreShownOnlyWithKludges) {
    test::TerminalHome home;
    test::QwkPacketBuilder packet;
    packet.bbsId("SYNC").conference(0, "Main Board");
    packet.letter(
        {.subject = "Tagged",
         .text = "@MSGID: <1.main@sync>\n@TZ: 1000\n@REPLY: <9.main@sync>\nHello there\n"});
    const fs::path unpacked = home.dir() / "unpacked";
    packet.write(unpacked);
    home.zipPacket(unpacked, "SYNC.QWK");

    TmuxSession s(home.config());
    ASSERT_TRUE(s.waitFor("Offline Mail Packets"));
    s.sendKeys({"p"});
    ASSERT_TRUE(s.waitFor("SYNC.QWK"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Main Board"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Letters in Main Board"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Hello there"));
    EXPECT_EQ(s.screen().find("MSGID"), std::string::npos) << s.screen();
    EXPECT_EQ(s.screen().find("TZ: 1000"), std::string::npos) << s.screen();
    s.sendKeys({"x"});
    ASSERT_TRUE(s.waitFor("MSGID: <1.main@sync>"));
    EXPECT_NE(s.screen().find("TZ: 1000"), std::string::npos) << s.screen();
    EXPECT_NE(s.screen().find("REPLY: <9.main@sync>"), std::string::npos) << s.screen();
}

// The reply information of an earlier version names the packet in lower case ("rep"); the
// packet itself has the upper-case name hosts expect.
TEST(QwkScreenTest, ReplyManagerMarksAPacketWhoseNameDiffersInCase) {
    test::TerminalHome home;
    ReplyInfoHeader header;
    header.replyExtension = "rep";
    header.systemName = "Old Board";
    home.dir().write("home/tessa/inf/OLDBBS.inf", formatReplyInfoHeader(header) + "COLL0:");
    home.dir().write("home/tessa/up/OLDBBS.REP", "PK");

    TmuxSession s(home.config("DrawReplyMark: Yes"));
    ASSERT_TRUE(s.waitFor("Offline Mail Packets"));
    s.sendKeys({"r"});
    ASSERT_TRUE(s.waitFor("Old Board"));
    EXPECT_NE(test::screenRowWith(s.screen(), "Old Board").find("~ OLDBBS"), std::string::npos)
        << s.screen();
}

}  // namespace
}  // namespace tessa
