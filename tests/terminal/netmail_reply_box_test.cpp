// The status toggles of the reply box in a netmail area of a Blue Wave packet, in the real
// tessa in tmux: each control key turns its flag on and off on the "Stat:" row, the flags are
// stored with the reply, kept in the reply packet for the next run and edited again there.
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/bluewave_packet_builder.h"
#include "tests/support/terminal_home.h"
#include "tests/support/tmux_session.h"

namespace tessa {
namespace {

namespace fs = std::filesystem;
using test::screenRow;
using test::screenRowWith;
using test::TmuxSession;

class NetmailReplyBoxTest : public testing::Test {
  protected:
    NetmailReplyBoxTest() {
        const fs::path unpacked = home_.dir() / "unpacked";
        fs::create_directories(unpacked);
        test::sampleBlueWavePacket().writeTo(unpacked);
        home_.zipPacket(unpacked, "TESTBW.SU1");
    }

    TmuxSession::Config config() const {
        const fs::path editor =
            home_.dir().write("editor.sh", "#!/bin/sh\nprintf 'My answer.\\n' >> \"$1\"\n");
        ::chmod(editor.c_str(), 0755);
        TmuxSession::Config c = home_.config("Quote-O-Meter: 100\nSkipTaglineBox: Yes\n");
        c.environment.push_back({"EDITOR", editor.string()});
        c.environment.push_back({"VISUAL", editor.string()});
        return c;
    }

    // From the service list into the packet's area list, where the netmail area comes first.
    static void openPacket(TmuxSession& s) {
        ASSERT_TRUE(s.waitFor("Offline Mail Packets"));
        s.sendKeys({"p"});
        ASSERT_TRUE(s.waitFor("TESTBW.SU1"));
        s.sendKeys({"Enter"});
        ASSERT_TRUE(s.waitFor("Fidonet Netmail"));
    }

    // The reply area's first reply: its header box shows its attribute names on row 4.
    static void openFirstReply(TmuxSession& s) {
        s.sendKeys({"Home", "Enter"});
        ASSERT_TRUE(s.waitFor("Letters in Letters written by you"));
        s.sendKeys({"Enter"});
        ASSERT_TRUE(s.waitFor("Subj: Re: Netmail for you"));
    }

    // Leaves the open packet saving replies and read status, back in the packet list.
    static void closeSaving(TmuxSession& s) {
        s.sendKeys({"q", "q", "q"});
        ASSERT_TRUE(s.waitFor("Save lastread pointers?"));
        s.sendKeys({"y"});
        ASSERT_TRUE(s.waitFor("Save new replies?"));
        s.sendKeys({"y"});
        ASSERT_TRUE(s.waitFor("Packet           Date"));
    }

    // Sends KEY and waits until the reply box's status row reads "Stat: FLAGS".
    static void toggle(TmuxSession& s, const std::string& key, const std::string& flags) {
        s.sendKeys({key});
        ASSERT_TRUE(s.waitFor("\u2502 Stat: " + flags + "  ")) << key;
    }

    test::TerminalHome home_;
};

TEST_F(NetmailReplyBoxTest, ControlKeysToggleTheFlagsThatTheReplyKeeps) {
    {
        TmuxSession s(config());
        openPacket(s);
        s.sendKeys({"Enter"});
        ASSERT_TRUE(s.waitFor("Letters in Fidonet Netmail"));
        s.sendKeys({"Enter"});
        ASSERT_TRUE(s.waitFor("Subj: Netmail for you"));
        s.sendKeys({"r"});
        ASSERT_TRUE(s.waitFor(" ? for addressbook "));
        ASSERT_TRUE(s.waitFor("Message Status Flags"));
        std::string screen = s.screen();
        EXPECT_NE(screen.find("Addr: 2:250/7.3"), std::string::npos) << screen;
        for (const char* help :
             {"Ctrl-C: Crash", "Ctrl-D: Direct", "Ctrl-F: File Attached", "Ctrl-K: Kill when Sent",
              "Ctrl-H: Hold for Pickup", "Ctrl-R: Request a File"})
            EXPECT_NE(screen.find(help), std::string::npos) << help << "\n" << screen;
        // A netmail reply starts with no flag but the private one, which has no toggle here.
        EXPECT_NE(screen.find("\u2502 Stat:            "), std::string::npos) << screen;

        toggle(s, "C-c", "Crash");
        toggle(s, "C-d", "Crash Direct");
        toggle(s, "C-f", "Crash Direct w/File");
        toggle(s, "C-k", "Crash Direct w/File K/Sent");
        toggle(s, "C-h", "Crash Direct w/File K/Sent Hold");
        toggle(s, "C-r", "Crash Direct w/File K/Sent Hold F/Req");
        toggle(s, "C-d", "Crash w/File K/Sent Hold F/Req");
        toggle(s, "C-r", "Crash w/File K/Sent Hold");
        // The toggles leave the subject being edited as it was.
        EXPECT_NE(s.screen().find("Subj: Re: Netmail for you"), std::string::npos);
        s.sendKeys({"Enter"});
        ASSERT_TRUE(s.waitFor(" ? for addressbook ", false));
        ASSERT_TRUE(s.waitFor("Subj: Netmail for you"));

        s.sendKeys({"q", "q"});
        ASSERT_TRUE(s.waitFor("Message Areas (5)"));
        openFirstReply(s);
        screen = s.screen();
        EXPECT_NE(screenRow(screen, 4).find(" Crash w/File K/Sent Hold "), std::string::npos)
            << screen;
        EXPECT_NE(screenRow(screen, 2).find("To: Ann Other, 2:250/7.3"), std::string::npos)
            << screen;
        closeSaving(s);
        s.sendKeys({"q"});
        EXPECT_TRUE(test::quitFromServiceList(s));
    }

    // The next run reads the flags back from the reply packet; editing the header shows them
    // on the toggles again and stores what was changed.
    TmuxSession s(config());
    openPacket(s);
    openFirstReply(s);
    EXPECT_NE(screenRow(s.screen(), 4).find(" Crash w/File K/Sent Hold "), std::string::npos)
        << s.screen();
    s.sendKeys({"e"});
    ASSERT_TRUE(s.waitFor("\u2502 Stat: Crash w/File K/Sent Hold  "));
    toggle(s, "C-c", "w/File K/Sent Hold");
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor(" ? for addressbook ", false));
    ASSERT_TRUE(s.waitFor("Subj: Re: Netmail for you"));
    EXPECT_TRUE(s.waitFor(" w/File K/Sent Hold "));
    EXPECT_EQ(screenRow(s.screen(), 4).find("Crash"), std::string::npos) << s.screen();
}

TEST_F(NetmailReplyBoxTest, EchoAreaWithoutTogglesKeepsTheSubjectOverStrayControlKeys) {
    TmuxSession s(config());
    openPacket(s);
    s.sendKeys({"Down", "Enter"});
    ASSERT_TRUE(s.waitFor("Letters in General Chat"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Subj: For the alias"));
    s.sendKeys({"r"});
    ASSERT_TRUE(s.waitFor(" ? for addressbook "));
    std::string screen = s.screen();
    EXPECT_EQ(screen.find("\u2502 Stat:"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Message Status Flags"), std::string::npos) << screen;
    // The netmail toggle keys and the private one mean nothing here and insert nothing.
    s.sendKeys({"C-p", "C-c", "C-r"});
    s.sendKeys({"End"});
    s.sendText("!");
    ASSERT_TRUE(s.waitFor("Subj: Re: For the alias!"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor(" ? for addressbook ", false));
    ASSERT_TRUE(s.waitFor("Subj: For the alias"));
    s.sendKeys({"q", "q"});
    ASSERT_TRUE(s.waitFor("Message Areas (5)"));
    s.sendKeys({"Home", "Enter"});
    ASSERT_TRUE(s.waitFor("Letters in Letters written by you"));
    s.sendKeys({"Enter"});
    EXPECT_TRUE(s.waitFor("Subj: Re: For the alias!"));
}

}  // namespace
}  // namespace tessa
