// Lists of the real tessa in tmux with small packets: the note about area marks that the
// listing hides, typed subscriptions in the offline configuration, the packet list's file
// names, and what a short list or the address book leaves visible around it.
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>

#include "tests/support/process.h"
#include "tests/support/qwk_packet_builder.h"
#include "tests/support/soup_packet_builder.h"
#include "tests/support/terminal_home.h"
#include "tests/support/tmux_session.h"

namespace tessa {
namespace {

namespace fs = std::filesystem;
using test::TmuxSession;

class ListScreenTest : public testing::Test {
  protected:
    // Zips BUILDER's packet into the packet directory as NAME.
    void addPacket(const test::QwkPacketBuilder& builder, const std::string& name) const {
        const fs::path unpacked = home_.dir() / ("unpacked-" + name);
        builder.write(unpacked);
        home_.zipPacket(unpacked, name);
    }

    // A packet MULTI.qwk whose "Main Board" has a letter and whose "Chat" has none.
    void addBoardAndChat() const {
        test::QwkPacketBuilder packet;
        packet.bbsId("MULTI").conference(0, "Main Board").conference(1, "Chat");
        test::QwkTestLetter letter;
        letter.text = "Hello there\n";
        packet.letter(letter);
        addPacket(packet, "MULTI.qwk");
    }

    // Opens the first packet of the packet list.
    static void openPacket(TmuxSession& s, const std::string& shownName) {
        ASSERT_TRUE(s.waitFor("Offline Mail Packets"));
        s.sendKeys({"p"});
        ASSERT_TRUE(s.waitFor(shownName));
        s.sendKeys({"Enter"});
    }

    test::TerminalHome home_;
};

TEST_F(ListScreenTest, AreaMarksNoteOnlyWhenTheListHidesEveryMarkedArea) {
    struct Case {
        const char* marks;  // the marks file's lines
        bool note;
        const char* why;
    } cases[] = {
        {"Chat\n", true, "the only marked area has no letters and is not listed"},
        {"Main Board\nChat\n", false, "a marked area is listed"},
        {"", false, "no marks"},
    };
    addBoardAndChat();
    const fs::path inf = home_.home() / "tessa" / "inf";
    fs::create_directories(inf);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        if (*c.marks) {
            home_.dir().write("home/tessa/inf/MULTI.mrk", c.marks);
        } else {
            fs::remove(inf / "MULTI.mrk");
        }
        TmuxSession s(home_.config());
        openPacket(s, "MULTI");
        ASSERT_TRUE(s.waitFor("Message Areas"));
        if (c.note) {
            EXPECT_TRUE(s.waitFor("Area marks exist"));
            EXPECT_TRUE(s.waitFor("Area marks exist", false));
        } else {
            // The note would stand for two seconds before the list settles on its first area
            // with unread letters; every screen until then is free of it.
            s.sendKeys({"Enter"});
            const auto end = std::chrono::steady_clock::now() + TmuxSession::defaultTimeout();
            std::string screen;
            while (std::chrono::steady_clock::now() < end) {
                screen = s.screen();
                ASSERT_EQ(screen.find("Area marks exist"), std::string::npos) << screen;
                if (screen.find("Letters in Main Board") != std::string::npos) break;
            }
            ASSERT_NE(screen.find("Letters in Main Board"), std::string::npos) << screen;
            s.sendKeys({"q"});
        }
        ASSERT_TRUE(s.waitFor("Message Areas"));
        s.sendKeys({"Escape"});
        ASSERT_TRUE(s.waitFor("Packet           Date"));
    }
}

TEST_F(ListScreenTest, OnlyATypedNewSubscriptionChangesTheReplies) {
    test::SoupPacketBuilder b;
    b.area("0000000", "comp.test", "un",
           {{{"From: Alice <alice@example.com>", "Newsgroups: comp.test", "Subject: Hello"},
             "Hi all\n"}});
    ASSERT_TRUE(b.writeZip(home_.packetDirectory() / "NEWS.ZIP"));
    struct Case {
        std::vector<std::string> keys;  // after Space on the entry for new subscriptions
        bool changed;
        const char* why;
    } cases[] = {
        {{"Escape"}, false, "cancelled"},
        {{"Enter"}, false, "empty name"},
        {{"Space", "Space", "Enter"}, false, "blanks only"},
        {{"c", "o", "m", "p", ".", "t", "e", "s", "t", "Enter", "Enter"}, false, "already there"},
        {{"a", "l", "t", ".", "n", "e", "w", "Enter"}, true, "a new group"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        TmuxSession s(home_.config());
        openPacket(s, "NEWS");
        ASSERT_TRUE(s.waitFor("comp.test"));
        s.sendKeys({"o"});
        ASSERT_TRUE(s.waitFor("Offline Configuration of Areas"));
        s.sendKeys({"Home", "Space"});
        ASSERT_TRUE(s.waitFor("Subscribe:"));
        s.sendKeys(c.keys);
        ASSERT_TRUE(s.waitFor("Subscribe:", false));
        ASSERT_TRUE(s.waitFor("Area already exists!", false));
        s.sendKeys({"q"});
        ASSERT_TRUE(s.waitFor("Offline Configuration of Areas", false));
        ASSERT_TRUE(s.waitFor("Message Areas"));
        // The area list's key bar offers to save changed replies.
        if (c.changed) {
            EXPECT_TRUE(s.waitFor("!: save replies now"));
        } else {
            EXPECT_EQ(s.screen().find("save replies now"), std::string::npos) << s.screen();
        }
        s.sendKeys({"q"});
        if (c.changed) {
            ASSERT_TRUE(s.waitFor("Save new replies?"));
            s.sendKeys({"n"});
        }
        ASSERT_TRUE(s.waitFor("Packet           Date"));
    }
}

TEST_F(ListScreenTest, PacketListShowsRealNamesAndMarksACutOne) {
    fs::create_directories(home_.packetDirectory());
    for (const char* name : {"DEMO1.QWK", "notes.txt", "a-very-long-packet-name.qwk"})
        home_.dir().write(fs::path("home/tessa/down") / name, "x");
    TmuxSession s(home_.config());
    ASSERT_TRUE(s.waitFor("Offline Mail Packets"));
    s.sendKeys({"p"});
    ASSERT_TRUE(s.waitFor("Packet           Date"));
    const std::string screen = s.screen();
    // Each name stands in its 16 columns as it is, and the date follows.
    for (const std::string column : {"DEMO1.QWK       ", "notes.txt       ", "a-very-long-pa~ "}) {
        const std::string start = "\u2502  " + column;
        const std::string row = test::screenRowWith(screen, start);
        ASSERT_FALSE(row.empty()) << column << "\n" << screen;
        const char next = row[row.find(start) + start.size()];
        EXPECT_TRUE(next >= '0' && next <= '9') << row;
    }
}

TEST_F(ListScreenTest, ShortListAndAddressBookLeaveNoPiecesOfWhatIsBelow) {
    TmuxSession s(home_.config());
    ASSERT_TRUE(s.waitFor("Demo Service"));
    s.sendKeys({"D"});
    ASSERT_TRUE(s.waitFor("Message Areas (2)"));
    // The full area list hides the welcome box, the filtered letter list keeps it hidden.
    ASSERT_EQ(s.screen().find("Unix mailboxes, offline."), std::string::npos) << s.screen();
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Letters in Test Area"));
    s.sendKeys({"|"});
    ASSERT_TRUE(s.waitFor("Filter on:"));
    s.sendText("Info 12");
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Info 11", false));
    ASSERT_TRUE(s.waitFor("Info 12"));
    EXPECT_EQ(s.screen().find("Unix mailboxes, offline."), std::string::npos) << s.screen();
    EXPECT_EQ(s.screen().find("Welcome to Tessaron"), std::string::npos) << s.screen();

    // The address book covers the key bar but for its last row, which it leaves empty.
    s.sendKeys({"q"});
    ASSERT_TRUE(s.waitFor("Message Areas (2)"));
    ASSERT_TRUE(s.waitFor("Q: Back to service(s)"));
    s.sendKeys({"a"});
    ASSERT_TRUE(s.waitFor("Q: Quit addressbook"));
    EXPECT_EQ(s.screen().find("Back to service(s)"), std::string::npos) << s.screen();
    s.sendKeys({"q"});
    ASSERT_TRUE(s.waitFor("Q: Quit addressbook", false));
    EXPECT_TRUE(s.waitFor("Q: Back to service(s)"));
}

}  // namespace
}  // namespace tessa
