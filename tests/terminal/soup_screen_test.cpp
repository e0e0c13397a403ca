// A SOUP packet in the real tessa in tmux: a zipped packet opens from the packet list, its news
// and mail areas are listed, and letters show with their headers and decoded texts.
#include <filesystem>
#include <gtest/gtest.h>

#include "tests/support/soup_packet_builder.h"
#include "tests/support/terminal_home.h"
#include "tests/support/tmux_session.h"

namespace tessa {
namespace {

namespace fs = std::filesystem;
using test::screenRow;
using test::TmuxSession;

// Both tests play a user at the keyboard: they put a zipped packet into the packet directory,
// start a session, send keys and compare the drawn screen with what the packet holds. Keys and
// drawing run apart, so after a step that changes the screen the test waits for text that marks
// the new state, or with false for text to go, before it sends more. Those waits are ASSERTs,
// since later keys would land on the wrong screen. The first test also starts a second session on
// the same home, so the letter counts there must come from disk.
TEST(SoupScreenTest, ZippedPacketFromThePacketListToALetter) {
    test::TerminalHome home;
    test::SoupPacketBuilder b;
    // In ISO-8859-1 the byte E9 is é, and a "=" at the end of a quoted-printable line joins it to
    // the next, so the second body must show as "Meet at the café tonight."
    b.area("0000000", "comp.test", "un",
           {{{"From: Alice <alice@example.com>", "Newsgroups: comp.test", "Subject: Hello",
              "Date: Mon, 1 Jan 2001 10:00:00 +0000", "Message-ID: <a1@x>"},
             "Hi all\nsecond line\n"},
            {{"From: Bob <bob@example.com>", "Newsgroups: comp.test",
              "Subject: Caf=?ISO-8859-1?Q?=E9?= talk", "References: <a1@x>", "MIME-Version: 1.0",
              "Content-Type: text/plain; charset=ISO-8859-1",
              "Content-Transfer-Encoding: quoted-printable"},
             "Meet at the caf=E9=\n tonight.\n"}});
    // With the two news letters this one makes three, the total the packet list has to show later.
    b.area(
        "0000001", "Email", "bn",
        {{{"From: Carl <carl@example.com>", "To: Test User <me@example.org>", "Subject: Private"},
          "Just for you.\n"}});
    ASSERT_TRUE(b.writeZip(home.packetDirectory() / "NEWS.ZIP"));

    TmuxSession s(home.config());
    ASSERT_TRUE(s.waitFor("Offline Mail Packets"));
    s.sendKeys({"p"});
    ASSERT_TRUE(s.waitFor("NEWS.ZIP"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Message Areas"));
    ASSERT_TRUE(s.waitFor("comp.test"));
    EXPECT_NE(s.screen().find("Email"), std::string::npos) << s.screen();

    s.sendKeys({"|"});
    ASSERT_TRUE(s.waitFor("Filter on:"));
    s.sendText("comp.test");
    s.sendKeys({"Enter"});
    // The typed filter text is itself on the screen, so only the other area's disappearance proves
    // that the filter took effect. Enter then has one area left to open.
    ASSERT_TRUE(s.waitFor("Email", false));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Letters in comp.test"));
    // The subject's encoded word is decoded in the list.
    EXPECT_TRUE(s.waitFor("Caf\u00e9 talk"));
    // The first letter has to be listed here, or the wait for its disappearance below would pass
    // without any filtering.
    EXPECT_NE(s.screen().find("Hello"), std::string::npos) << s.screen();

    s.sendKeys({"|"});
    ASSERT_TRUE(s.waitFor("Filter on:"));
    s.sendText("talk");
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Hello", false));
    // This opens the second letter alone; the first is never opened and stays the one unread.
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Subj: Caf\u00e9 talk"));
    std::string screen = s.screen();
    EXPECT_NE(screenRow(screen, 1).find("From: Bob"), std::string::npos) << screen;
    // Quoted-printable Latin-1 with a soft line break: one line, the accent shown.
    EXPECT_NE(screen.find("Meet at the caf\u00e9 tonight."), std::string::npos) << screen;

    s.sendKeys({"q", "q"});
    ASSERT_TRUE(s.waitFor("Message Areas"));
    s.sendKeys({"|"});
    ASSERT_TRUE(s.waitFor("Filter on:"));
    s.sendText("Email");
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("comp.test", false));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Letters in Email"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Subj: Private"));
    screen = s.screen();
    EXPECT_NE(screenRow(screen, 1).find("From: Carl"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Just for you."), std::string::npos) << screen;

    s.sendKeys({"q", "q", "q"});
    ASSERT_TRUE(s.waitFor("Save lastread pointers?"));
    // The second session depends on this answer, as it looks for the saved counts.
    s.sendKeys({"y"});
    ASSERT_TRUE(s.waitFor("NEWS.ZIP"));
    // Two of the three letters were read.
    EXPECT_TRUE(s.waitFor("    1     3  "));
    s.sendKeys({"q"});
    EXPECT_TRUE(test::quitFromServiceList(s));
    // Checked only after the program has quit, when nothing unpacked may be left behind.
    EXPECT_TRUE(home.tempIsEmpty());

    // The next run finds the statuses kept in the packet.
    TmuxSession next(home.config());
    ASSERT_TRUE(next.waitFor("Offline Mail Packets"));
    next.sendKeys({"p"});
    ASSERT_TRUE(next.waitFor("    1     3  "));
    next.sendKeys({"Enter"});
    ASSERT_TRUE(next.waitFor("comp.test"));
    // Searching the area's own row keeps another area's numbers from matching: two letters, one
    // unread.
    EXPECT_NE(test::screenRowWith(next.screen(), "comp.test").find("   2        1"),
              std::string::npos)
        << next.screen();
    // One letter, already read; a dot stands where the unread count would be zero.
    EXPECT_NE(test::screenRowWith(next.screen(), "Email").find("   1        ."), std::string::npos)
        << next.screen();
}

// The packet a real mail door wrote: its length-prefixed mail messages begin with an mbox
// envelope line, which is neither a header nor text of the letter.
TEST(SoupScreenTest, RealDoorPacketShowsMailWithoutItsEnvelopeLine) {
    test::TerminalHome home;
    const fs::path unpacked = home.dir() / "unpacked";
    fs::create_directories(unpacked);
    // The fixture files are copied to a scratch directory, so zipping works on the copies.
    for (const char* name : {"AREAS", "0000000.MSG", "0000001.MSG"})
        fs::copy_file(fs::path(TESSA_FIXTURES) / "soup" / "uqwk" / name, unpacked / name);
    home.zipPacket(unpacked, "UQWK.ZIP");

    TmuxSession s(home.config());
    ASSERT_TRUE(s.waitFor("Offline Mail Packets"));
    s.sendKeys({"p"});
    ASSERT_TRUE(s.waitFor("UQWK.ZIP"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("perceval.test"));
    s.sendKeys({"|"});
    ASSERT_TRUE(s.waitFor("Filter on:"));
    s.sendText("Email");
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("perceval.test", false));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Letters in Email"));
    s.sendKeys({"|"});
    ASSERT_TRUE(s.waitFor("Filter on:"));
    s.sendText("Patrick Benny");
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Wesley", false));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Subj: Re: [p5ml] karie kahimi binge...help needed"));
    const std::string screen = s.screen();
    EXPECT_NE(screenRow(screen, 1).find("From: Patrick Benny <chipple@chipple.net>"),
              std::string::npos)
        << screen;
    EXPECT_NE(screenRow(screen, 1).find("Date: Tue, 07 Jan 2003 22:26:33"), std::string::npos)
        << screen;
    // The whole row is compared: an envelope line taken for text would push this first line of the
    // letter further down.
    EXPECT_EQ(screenRow(screen, 5), "Hey Wesley!,") << screen;
    EXPECT_EQ(screen.find("From p5ml"), std::string::npos) << screen;
}

}  // namespace
}  // namespace tessa
