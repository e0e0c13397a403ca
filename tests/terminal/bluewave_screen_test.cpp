// A Blue Wave packet in the real tessa in tmux: listed in the packet list, opened, its areas
// listed, a letter shown with its header and its PC-character text.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "tests/support/bluewave_packet_builder.h"
#include "tests/support/terminal_home.h"
#include "tests/support/tmux_session.h"

namespace tessa {
namespace {

namespace fs = std::filesystem;
using test::screenRow;
using test::TmuxSession;

TEST(BlueWaveScreenTest, PacketFromThePacketListToALetter) {
    test::TerminalHome home;
    const fs::path unpacked = home.dir() / "unpacked";
    fs::create_directories(unpacked);
    test::sampleBlueWavePacket().writeTo(unpacked);
    home.zipPacket(unpacked, "TESTBW.SU1");

    TmuxSession s(home.config());
    ASSERT_TRUE(s.waitFor("Offline Mail Packets"));
    s.sendKeys({"p"});
    ASSERT_TRUE(s.waitFor("TESTBW.SU1"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Message Areas"));
    ASSERT_TRUE(s.waitFor("General Chat"));
    std::string screen = s.screen();
    for (const char* area : {"Fidonet Netmail", "comp.lang.c", "Read Only Announcements"})
        EXPECT_NE(screen.find(area), std::string::npos) << area << "\n" << screen;

    s.sendKeys({"|"});
    ASSERT_TRUE(s.waitFor("Filter on:"));
    s.sendText("General");
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Fidonet Netmail", false));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Letters in General Chat"));
    screen = s.screen();
    for (const char* subject : {"Welcome", "Re: Welcome", "For the alias"})
        EXPECT_NE(screen.find(subject), std::string::npos) << subject << "\n" << screen;

    s.sendKeys({"|"});
    ASSERT_TRUE(s.waitFor("Filter on:"));
    s.sendText("Sam Sysop");
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("For the alias", false));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Subj: Welcome"));
    screen = s.screen();
    EXPECT_NE(screenRow(screen, 1).find("From: Sam Sysop"), std::string::npos) << screen;
    EXPECT_NE(screenRow(screen, 2).find("To: All"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Welcome to the board."), std::string::npos) << screen;
    // The CP437 shades and box corners of the text show as their Unicode characters.
    EXPECT_NE(screen.find("Second line \u2591\u2592\u2593 box \u2554\u2550\u2557."),
              std::string::npos)
        << screen;

    s.sendKeys({"q", "q", "q"});
    ASSERT_TRUE(s.waitFor("Save lastread pointers?"));
    s.sendKeys({"y"});
    ASSERT_TRUE(s.waitFor("Packet           Date"));
    // The packet's counts are known now: one of the six letters was read.
    EXPECT_TRUE(s.waitFor("    5     6  "));
    s.sendKeys({"q"});
    EXPECT_TRUE(test::quitFromServiceList(s));
    EXPECT_TRUE(home.tempIsEmpty());

    // The next run finds the status kept in the packet: two of General Chat's three unread.
    TmuxSession next(home.config());
    ASSERT_TRUE(next.waitFor("Offline Mail Packets"));
    next.sendKeys({"p"});
    ASSERT_TRUE(next.waitFor("    5     6  "));
    next.sendKeys({"Enter"});
    ASSERT_TRUE(next.waitFor("General Chat"));
    EXPECT_NE(test::screenRowWith(next.screen(), "General Chat").find("   3        2   "),
              std::string::npos)
        << next.screen();
}

// Two packets copied in the same second keep their own counts in the packet list.
TEST(BlueWaveScreenTest, PacketsOfTheSameTimeShowTheirOwnCounts) {
    test::TerminalHome home;
    const fs::path sample = home.dir() / "sample", door = home.dir() / "door";
    fs::create_directories(sample);
    fs::create_directories(door);
    test::sampleBlueWavePacket().writeTo(sample);
    for (const char* name : {"MAGTEST.INF", "MAGTEST.MIX", "MAGTEST.FTI", "MAGTEST.DAT"})
        fs::copy_file(fs::path(TESSA_FIXTURES) / "bluewave" / "magicka" / name, door / name);
    home.zipPacket(sample, "TESTBW.SU1");
    home.zipPacket(door, "MAGTEST.SU1");
    const auto copied = fs::last_write_time(home.packetDirectory() / "TESTBW.SU1");
    fs::last_write_time(home.packetDirectory() / "MAGTEST.SU1", copied);

    TmuxSession s(home.config());
    ASSERT_TRUE(s.waitFor("Offline Mail Packets"));
    s.sendKeys({"p"});
    ASSERT_TRUE(s.waitFor("TESTBW.SU1"));
    // Each packet is opened and left; its letters are counted then.
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Private Email"));
    s.sendKeys({"q"});
    ASSERT_TRUE(s.waitFor("Packet           Date"));
    ASSERT_TRUE(s.waitFor("    5     5  "));
    EXPECT_EQ(test::screenRowWith(s.screen(), "TESTBW.SU1").find("    5     5  "),
              std::string::npos)
        << s.screen();
    s.sendKeys({"Down", "Enter"});
    ASSERT_TRUE(s.waitFor("General Chat"));
    s.sendKeys({"q"});
    ASSERT_TRUE(s.waitFor("    6     6  "));
    const std::string screen = s.screen();
    EXPECT_NE(test::screenRowWith(screen, "MAGTEST.SU1").find("    5     5  "), std::string::npos)
        << screen;
    EXPECT_NE(test::screenRowWith(screen, "TESTBW.SU1").find("    6     6  "), std::string::npos)
        << screen;
    s.sendKeys({"q"});
    EXPECT_TRUE(test::quitFromServiceList(s));
}

// A packet whose files are named in lower case keeps its reply packet under the upper-case
// name doors look for; the reply manager still finds it.
TEST(BlueWaveScreenTest, ReplyManagerFindsTheReplyPacketOfALowerCaseBase) {
    test::TerminalHome home;
    const fs::path unpacked = home.dir() / "unpacked";
    fs::create_directories(unpacked);
    test::BlueWavePacketBuilder packet = test::sampleBlueWavePacket();
    packet.fileBase = "testbw";
    packet.packetId = "";
    packet.writeTo(unpacked);
    home.zipPacket(unpacked, "TESTBW.SU1");

    TmuxSession s(home.config("DrawReplyMark: Yes\n"));
    ASSERT_TRUE(s.waitFor("Offline Mail Packets"));
    s.sendKeys({"p"});
    ASSERT_TRUE(s.waitFor("TESTBW.SU1"));
    // Opening the packet keeps its reply information.
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("General Chat"));
    s.sendKeys({"q"});
    ASSERT_TRUE(s.waitFor("Packet           Date"));
    s.sendKeys({"q"});
    ASSERT_TRUE(s.waitFor("Offline Mail Packets"));
    fs::create_directories(home.home() / "tessa" / "up");
    std::ofstream(home.home() / "tessa" / "up" / "TESTBW.NEW") << "replies";
    s.sendKeys({"R"});
    ASSERT_TRUE(s.waitFor("~ TESTBW")) << s.screen();
    s.sendKeys({"q"});
    EXPECT_TRUE(test::quitFromServiceList(s));
}

// The packet a real door wrote: its stored text lengths leave out the leading blank, so the
// last byte of a letter is easily lost; its texts hold PC characters.
TEST(BlueWaveScreenTest, RealDoorPacketShowsItsLettersWhole) {
    test::TerminalHome home;
    const fs::path unpacked = home.dir() / "unpacked";
    fs::create_directories(unpacked);
    for (const char* name : {"MAGTEST.INF", "MAGTEST.MIX", "MAGTEST.FTI", "MAGTEST.DAT"})
        fs::copy_file(fs::path(TESSA_FIXTURES) / "bluewave" / "magicka" / name, unpacked / name);
    home.zipPacket(unpacked, "MAGTEST.SU1");

    TmuxSession s(home.config());
    ASSERT_TRUE(s.waitFor("Offline Mail Packets"));
    s.sendKeys({"p"});
    ASSERT_TRUE(s.waitFor("MAGTEST.SU1"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Private Email"));
    EXPECT_NE(s.screen().find("BBS: Magicka Test Board"), std::string::npos) << s.screen();
    s.sendKeys({"|"});
    ASSERT_TRUE(s.waitFor("Filter on:"));
    s.sendText("fsxNet");
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Private Email", false));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Letters in fsxNet General Discussion Area With A Long Title"));
    s.sendKeys({"|"});
    ASSERT_TRUE(s.waitFor("Filter on:"));
    s.sendText("longer");
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Echo letter to you", false));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Subj: A subject line that is longer"));
    const std::string screen = s.screen();
    EXPECT_NE(screenRow(screen, 1).find("Date: 06-Jan-2026 09:00"), std::string::npos) << screen;
    EXPECT_EQ(screenRow(screen, 5), "Long header fields.") << screen;
    // The letter's last stored byte is the final full stop.
    EXPECT_EQ(screenRow(screen, 6), "Caf\u00e9 na\u00efve.") << screen;
}

// Renaming proposes the next free number, refuses a name in use, and the renamed packet still
// opens; deleting the last packet leads back to the service list.
TEST(BlueWaveScreenTest, PacketListRenamesAndDeletesPackets) {
    test::TerminalHome home;
    const fs::path unpacked = home.dir() / "unpacked";
    fs::create_directories(unpacked);
    test::sampleBlueWavePacket().writeTo(unpacked);
    home.zipPacket(unpacked, "TESTBW.SU1");
    fs::copy_file(home.packetDirectory() / "TESTBW.SU1", home.packetDirectory() / "TESTBW.003");

    TmuxSession s(home.config());
    ASSERT_TRUE(s.waitFor("Offline Mail Packets"));
    s.sendKeys({"p"});
    ASSERT_TRUE(s.waitFor("TESTBW.SU1"));
    EXPECT_NE(s.screen().find("TESTBW.003"), std::string::npos) << s.screen();

    // Sorted by name: .003 first. A numbered packet is offered its own name.
    s.sendKeys({"Home", "r"});
    ASSERT_TRUE(s.waitFor("Rename TESTBW.003 to:"));
    EXPECT_TRUE(s.waitFor(" TESTBW.003 "));
    s.sendKeys({"Escape"});
    ASSERT_TRUE(s.waitFor("Rename TESTBW.003 to:", false));

    // The other one is offered one above the highest number in use; a name in use is refused.
    s.sendKeys({"Down", "r"});
    ASSERT_TRUE(s.waitFor("Rename TESTBW.SU1 to:"));
    EXPECT_TRUE(s.waitFor(" TESTBW.004 "));
    s.sendText("TESTBW.003");
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Such a packet already exists"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Such a packet already exists", false));
    EXPECT_TRUE(fs::exists(home.packetDirectory() / "TESTBW.SU1"));

    s.sendKeys({"r"});
    ASSERT_TRUE(s.waitFor("Rename TESTBW.SU1 to:"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("TESTBW.004"));
    EXPECT_FALSE(fs::exists(home.packetDirectory() / "TESTBW.SU1"));
    EXPECT_TRUE(fs::exists(home.packetDirectory() / "TESTBW.004"));

    // The renamed packet opens as before.
    s.sendKeys({"End", "Enter"});
    ASSERT_TRUE(s.waitFor("Info on TESTBW.004 and Area"));
    EXPECT_TRUE(s.waitFor("General Chat"));
    s.sendKeys({"q"});
    ASSERT_TRUE(s.waitFor("TESTBW.004"));

    s.sendKeys({"Home", "k"});
    ASSERT_TRUE(s.waitFor("Do you really want to delete TESTBW.003?"));
    s.sendKeys({"y"});
    ASSERT_TRUE(s.waitFor("TESTBW.003", false));
    EXPECT_FALSE(fs::exists(home.packetDirectory() / "TESTBW.003"));
    s.sendKeys({"k"});
    ASSERT_TRUE(s.waitFor("Do you really want to delete TESTBW.004?"));
    s.sendKeys({"y"});
    ASSERT_TRUE(s.waitFor("Services available"));
    EXPECT_TRUE(fs::is_empty(home.packetDirectory()));
    s.sendKeys({"p"});
    ASSERT_TRUE(s.waitFor("No packets found"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("No packets found", false));
    EXPECT_TRUE(test::quitFromServiceList(s));
}

}  // namespace
}  // namespace tessa
