// tessa PATH and tessa -f MAILBOX in the real tessa in tmux: the packet, mailbox or packet
// directory opens at once, leaving it ends the program, and a path that cannot be opened is
// told on standard error with exit status 1.
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

#include "tests/support/bluewave_packet_builder.h"
#include "tests/support/process.h"
#include "tests/support/qwk_packet_builder.h"
#include "tests/support/terminal_home.h"
#include "tests/support/tmux_session.h"

namespace tessa {
namespace {

namespace fs = std::filesystem;
using test::shellQuote;
using test::TmuxSession;

class StartPathScreenTest : public testing::Test {
  protected:
    // A session that runs tessa with ARGUMENTS (through a small script, since the session
    // starts one program without arguments).
    TmuxSession::Config config(const std::string& arguments) const {
        // The program under test, as the session would run it.
        const char* binary = std::getenv("TESSA_TEST_BINARY");
        const fs::path script = home_.dir().write(
            "run-tessa.sh", "#!/bin/sh\nexec " +
                                shellQuote(binary && *binary ? binary : TESSA_BINARY) + " " +
                                arguments + "\n");
        ::chmod(script.c_str(), 0755);
        TmuxSession::Config c = home_.config();
        c.program = script.string();
        return c;
    }

    // A zipped Blue Wave packet in a directory of its own (not the packet directory).
    fs::path packetElsewhere(const std::string& name) const {
        const fs::path unpacked = home_.dir() / "unpacked";
        fs::create_directories(unpacked);
        test::sampleBlueWavePacket().writeTo(unpacked);
        home_.zipPacket(unpacked, name);
        const fs::path elsewhere = home_.dir() / "my packets";
        fs::create_directories(elsewhere);
        fs::rename(home_.packetDirectory() / name, elsewhere / name);
        return elsewhere / name;
    }

    test::TerminalHome home_;
};

TEST_F(StartPathScreenTest, APacketOpensAtOnceAndLeavingItEndsTessa) {
    const fs::path packet = packetElsewhere("TESTBW.SU1");
    TmuxSession s(config(shellQuote(packet.string())));
    ASSERT_TRUE(s.waitFor("Message Areas"));
    EXPECT_TRUE(s.waitFor("General Chat"));
    EXPECT_EQ(s.screen().find("Services available"), std::string::npos) << s.screen();
    // The key bar says where Q leads: out of the program, on both of its pages.
    EXPECT_TRUE(s.waitFor("Q: Quit Tessaron"));
    EXPECT_EQ(s.screen().find("Back to service"), std::string::npos) << s.screen();
    s.sendKeys({">"});
    ASSERT_TRUE(s.waitFor(">: back..."));
    EXPECT_NE(s.screen().find("Q: Quit Tessaron"), std::string::npos) << s.screen();
    s.sendKeys({"Escape"});
    EXPECT_EQ(s.waitForExit(), 0) << s.screen();
    EXPECT_TRUE(home_.tempIsEmpty());
}

// A packet named at the start shows its bulletin before any key was read: the screen is the
// bulletin's alone, with nothing of the desktop under it drawn over the text.
TEST_F(StartPathScreenTest, ABulletinAtTheStartIsShownWhole) {
    test::QwkPacketBuilder packet;
    packet.bbsId("NEWS").conference(0, "Main Board");
    test::QwkTestLetter letter;
    letter.text = "hello\n";
    packet.letter(letter);
    const fs::path unpacked = home_.dir() / "unpacked";
    packet.write(unpacked);
    home_.dir().write("unpacked/blt-0.1", "first bulletin\n");
    home_.zipPacket(unpacked, "NEWS.qwk");
    TmuxSession s(config(shellQuote((home_.packetDirectory() / "NEWS.qwk").string())));
    ASSERT_TRUE(s.waitFor("ANSI View: blt-0.1"));
    const std::string screen = s.screen();
    EXPECT_EQ(test::screenRow(screen, 1), "first bulletin") << screen;
    for (int row = 2; row < 24; ++row) EXPECT_EQ(test::screenRow(screen, row), "") << screen;
    s.sendKeys({"Escape"});
    ASSERT_TRUE(s.waitFor("Message Areas"));
}

TEST_F(StartPathScreenTest, AMailboxOpensWithDashF) {
    const fs::path mailbox = home_.dir().write(
        "inbox",
        "From jo@example.org Mon Jan  1 00:00:00 2024\nFrom: Jo <jo@example.org>\n"
        "To: test@example.org\nSubject: Hello box\n"
        "Date: Mon, 1 Jan 2024 00:00:00 +0000\n\nBody text\n\n");
    TmuxSession s(config("-f " + shellQuote(mailbox.string())));
    ASSERT_TRUE(s.waitFor("Message Areas"));
    EXPECT_TRUE(s.waitFor("Q: Quit Tessaron"));
    s.sendKeys({"End", "Enter"});
    ASSERT_TRUE(s.waitFor("Hello box"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Body text"));
    s.sendKeys({"Escape"});
    ASSERT_TRUE(s.waitFor("Hello box"));
    s.sendKeys({"Escape"});
    ASSERT_TRUE(s.waitFor("Message Areas"));
    // Leaving asks to keep what was read, as when the mailbox is opened from the file list.
    s.sendKeys({"Escape"});
    ASSERT_TRUE(s.waitFor("Save lastread pointers?"));
    s.sendKeys({"y"});
    EXPECT_EQ(s.waitForExit(), 0) << s.screen();
    EXPECT_NE(home_.dir().read("inbox").find("Status: RO"), std::string::npos)
        << home_.dir().read("inbox");
}

TEST_F(StartPathScreenTest, ADirectoryOfPacketsIsThePacketListAndLeavingItEndsTessa) {
    const fs::path packet = packetElsewhere("TESTBW.SU1");
    TmuxSession s(config(shellQuote(packet.parent_path().string())));
    ASSERT_TRUE(s.waitFor("TESTBW.SU1"));
    EXPECT_TRUE(s.waitFor("Q: Quit Tessaron"));
    EXPECT_EQ(s.screen().find("Back to service list"), std::string::npos) << s.screen();
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Message Areas"));
    // A packet of the list goes back to the list.
    EXPECT_TRUE(s.waitFor("Q: Back to service(s)"));
    // Leaving the packet goes back to the list, as from the service list.
    s.sendKeys({"Escape"});
    ASSERT_TRUE(s.waitFor("TESTBW.SU1"));
    s.sendKeys({"Escape"});
    EXPECT_EQ(s.waitForExit(), 0) << s.screen();
}

TEST_F(StartPathScreenTest, APacketThatCannotBeOpenedIsToldOnStandardErrorWithStatusOne) {
    const fs::path packet = packetElsewhere("TESTBW.SU1");
    const std::string whole = home_.dir().read(packet);
    home_.dir().write(packet, whole.substr(0, whole.size() / 2));
    TmuxSession s(config(shellQuote(packet.string())));
    EXPECT_EQ(s.waitForExit(), 1) << s.screen();
    const std::string screen = s.screen();
    EXPECT_NE(screen.find("tessa: " + packet.string() + ": "), std::string::npos) << screen;
    EXPECT_NE(screen.find("unzip failed with exit status 9:"), std::string::npos) << screen;
    EXPECT_TRUE(home_.tempIsEmpty());
}

}  // namespace
}  // namespace tessa
