// A Unix mailbox in the real tessa in tmux: opened from the file list, a letter shown, and
// its Status lines rewritten on leaving when the closing question is answered Yes, while the
// rest of the mailbox stays byte for byte; answered No, the mailbox is not touched.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "tests/support/mbox_builder.h"
#include "tests/support/terminal_home.h"
#include "tests/support/tmux_session.h"

namespace tessa {
namespace {

namespace fs = std::filesystem;
using test::screenRow;
using test::TmuxSession;

// Two letters, both seen but unread; the second quotes a "From " line in its body.
std::string mailbox(const std::string& firstStatus) {
    test::MboxBuilder b;
    b.add("Ann Sender <ann@example.org>", "First mail", "Hello from the mailbox\nSecond line",
          firstStatus, "  ");
    b.add("Bob <bob@example.org>", "Second mail", "From the start\nend", "O", "  ");
    return b.text();
}

class MboxScreenTest : public testing::Test {
  protected:
    MboxScreenTest() : box_(home_.dir().write("mail/inbox", mailbox("O"))) {}

    TmuxSession::Config config() const { return home_.config("UnixMail: " + box_.string() + "\n"); }

    // Opens the mailbox from the file list, reads the first letter and leaves answering
    // ANSWER ("y" or "n") to the closing question, back in the file list.
    static void readFirstLetterAndLeave(TmuxSession& s, const std::string& answer) {
        ASSERT_TRUE(s.waitFor("Mail Files/Databases"));
        s.sendKeys({"f"});
        ASSERT_TRUE(s.waitFor("File or Database"));
        ASSERT_TRUE(s.waitFor("Unix Mail File"));
        s.sendKeys({"Enter"});
        ASSERT_TRUE(s.waitFor("Message Areas"));
        ASSERT_TRUE(s.waitFor("Letters addressed to you"));

        s.sendKeys({"|"});
        ASSERT_TRUE(s.waitFor("Filter on:"));
        s.sendText("addressed");
        s.sendKeys({"Enter"});
        ASSERT_TRUE(s.waitFor("Filter on:", false));
        s.sendKeys({"Enter"});
        ASSERT_TRUE(s.waitFor("Letters in Letters addressed to you"));
        EXPECT_NE(s.screen().find("Second mail"), std::string::npos) << s.screen();

        s.sendKeys({"|"});
        ASSERT_TRUE(s.waitFor("Filter on:"));
        s.sendText("First mail");
        s.sendKeys({"Enter"});
        ASSERT_TRUE(s.waitFor("Second mail", false));
        s.sendKeys({"Enter"});
        ASSERT_TRUE(s.waitFor("Subj: First mail"));
        const std::string screen = s.screen();
        EXPECT_NE(screenRow(screen, 1).find("From: Ann Sender"), std::string::npos) << screen;
        EXPECT_NE(screen.find("Hello from the mailbox"), std::string::npos) << screen;
        EXPECT_NE(screen.find("Second line"), std::string::npos) << screen;

        s.sendKeys({"q", "q", "q"});
        ASSERT_TRUE(s.waitFor("Save lastread pointers?"));
        s.sendKeys({answer});
        ASSERT_TRUE(s.waitFor("File or Database"));
    }

    test::TerminalHome home_;
    fs::path box_;
};

TEST_F(MboxScreenTest, YesRewritesOnlyTheStatusLineOfTheLetterRead) {
    TmuxSession s(config());
    ASSERT_NO_FATAL_FAILURE(readFirstLetterAndLeave(s, "y"));
    // Only the first letter's Status line changed; the quoted line and everything else stays.
    EXPECT_EQ(home_.dir().read(box_), mailbox("RO"));
    EXPECT_FALSE(fs::exists(box_.string() + ".lock"));
    s.sendKeys({"q"});
    EXPECT_TRUE(test::quitFromServiceList(s));
    EXPECT_TRUE(home_.tempIsEmpty());
    EXPECT_EQ(home_.dir().read(box_), mailbox("RO"));
}

TEST_F(MboxScreenTest, NoLeavesTheMailboxUntouched) {
    const fs::file_time_type written = fs::last_write_time(box_);
    TmuxSession s(config());
    ASSERT_NO_FATAL_FAILURE(readFirstLetterAndLeave(s, "n"));
    s.sendKeys({"q"});
    EXPECT_TRUE(test::quitFromServiceList(s));
    EXPECT_EQ(home_.dir().read(box_), mailbox("O"));
    EXPECT_EQ(fs::last_write_time(box_), written);
    EXPECT_FALSE(fs::exists(box_.string() + ".lock"));
}

// Mail delivered while the mailbox is open is kept behind the letters read, and their statuses
// are saved all the same.
TEST_F(MboxScreenTest, MailDeliveredMeanwhileIsKeptAndTheStatusesSaved) {
    TmuxSession s(config());
    ASSERT_TRUE(s.waitFor("Mail Files/Databases"));
    s.sendKeys({"f"});
    ASSERT_TRUE(s.waitFor("Unix Mail File"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Letters addressed to you"));
    s.sendKeys({"End", "Enter"});
    ASSERT_TRUE(s.waitFor("Letters in Letters addressed to you"));
    s.sendKeys({"Home", "Enter"});
    ASSERT_TRUE(s.waitFor("Subj: First mail"));

    // Delivered as mail programs do: appended to the same file.
    const std::string letter =
        "From new@example.org Tue Jan  7 10:00:00 2003\n"
        "From: New <new@example.org>\nSubject: Fresh\n\nNew mail\n";
    std::ofstream(box_, std::ios::binary | std::ios::app) << letter;
    ASSERT_EQ(home_.dir().read(box_), mailbox("O") + letter);
    s.sendKeys({"q", "q", "q"});
    ASSERT_TRUE(s.waitFor("Save lastread pointers?"));
    s.sendKeys({"y"});
    ASSERT_TRUE(s.waitFor("File or Database"));
    EXPECT_EQ(s.screen().find("Unable to save"), std::string::npos) << s.screen();
    EXPECT_EQ(home_.dir().read(box_), mailbox("RO") + letter);
    s.sendKeys({"q"});
    EXPECT_TRUE(test::quitFromServiceList(s));
    EXPECT_EQ(home_.dir().read(box_), mailbox("RO") + letter);
    EXPECT_FALSE(fs::exists(box_.string() + ".lock"));
}

// A packet that fails to open leaves no name behind: the mailbox opened next is not shown
// as that packet.
TEST_F(MboxScreenTest, MailboxAfterAPacketThatFailedToOpenIsNotNamedAfterIt) {
    home_.dir().write("home/tessa/down/JUNK.ZIP", "not an archive\n");
    TmuxSession s(config());
    ASSERT_TRUE(s.waitFor("Offline Mail Packets"));
    s.sendKeys({"p"});
    ASSERT_TRUE(s.waitFor("JUNK.ZIP"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Could not uncompress packet"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Could not uncompress packet", false));
    s.sendKeys({"q"});
    ASSERT_TRUE(s.waitFor("Services available"));
    s.sendKeys({"f"});
    ASSERT_TRUE(s.waitFor("Unix Mail File"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Letters addressed to you"));
    EXPECT_TRUE(s.waitFor("Info on Area"));
    EXPECT_EQ(s.screen().find("JUNK"), std::string::npos) << s.screen();
}

// A real mailbox with CR-only line ends: the Status lines of the letter read are written with
// the mailbox's own line end, in place of its old one, and nothing else changes.
TEST(MboxRealMailboxScreenTest, CrOnlyMailboxKeepsItsLineEndsWhenRewritten) {
    test::TerminalHome home;
    const std::string original =
        home.dir().read(fs::path(TESSA_FIXTURES) / "mbox" / "line-ends" / "testmbox.mac");
    const fs::path box = home.dir().write("mail/inbox", original);
    // The third letter comes first in subject order; its header holds "Status: O".
    std::string expected = original;
    const std::size_t third = expected.find("From p5ml@yahoogroups.com  Tue Jan  7 13:27:08 2003");
    ASSERT_NE(third, std::string::npos);
    const std::size_t status = expected.find("\rStatus: O\r", third);
    ASSERT_NE(status, std::string::npos);
    expected.erase(status + 1, 10);
    const std::size_t headerEnd = expected.find("\r\r", third);
    ASSERT_NE(headerEnd, std::string::npos);
    expected.insert(headerEnd + 1, "Status: RO\rX-Status:   \r");

    TmuxSession s(home.config("UnixMail: " + box.string() + "\n"));
    ASSERT_TRUE(s.waitFor("Mail Files/Databases"));
    s.sendKeys({"f"});
    ASSERT_TRUE(s.waitFor("Unix Mail File"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Letters addressed to you"));
    s.sendKeys({"End", "Enter"});
    ASSERT_TRUE(s.waitFor("Letters in Letters addressed to you"));
    s.sendKeys({"Home", "Enter"});
    ASSERT_TRUE(s.waitFor("Msg: 1 of 10 (#3)"));
    EXPECT_EQ(screenRow(s.screen(), 5), "Hey Wesley!,") << s.screen();
    s.sendKeys({"q", "q", "q"});
    ASSERT_TRUE(s.waitFor("Save lastread pointers?"));
    s.sendKeys({"y"});
    ASSERT_TRUE(s.waitFor("File or Database"));
    EXPECT_EQ(home.dir().read(box), expected);
    s.sendKeys({"q"});
    EXPECT_TRUE(test::quitFromServiceList(s));
}

}  // namespace
}  // namespace tessa
