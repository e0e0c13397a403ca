// Writing mail in the real tessa in tmux: a reply to a demo letter through an outside editor
// (a script), kept in the reply packet across runs; an unedited letter that is not sent; address
// book and tagline entries that are there in the next run.
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/terminal_home.h"
#include "tests/support/tmux_session.h"

namespace tessa {
namespace {

namespace fs = std::filesystem;
using test::TmuxSession;

class WritingTest : public testing::Test {
  protected:
    WritingTest() {
        // The editor appends a known answer to the letter it is given, keeps a copy of what it
        // saw and scribbles over the terminal, which tessa must repair.
        const fs::path editor =
            dir_.write("editor.sh",
                       "#!/bin/sh\n"
                       "printf '\\033[2J\\033[HEDITOR WAS HERE\\n'\n"
                       "printf 'This is my answer.\\n' >> \"$1\"\n"
                       "cp \"$1\" " +
                           test::shellQuote((dir_ / "edited.txt").string()) + "\n");
        chmod(editor.c_str(), 0755);
        editor_ = editor.string();
    }

    TmuxSession::Config config(const std::string& editor) const {
        TmuxSession::Config c = home_.config();
        c.environment.push_back({"EDITOR", editor});
        // VISUAL would win over EDITOR; one inherited from the test's caller is replaced.
        if (std::getenv("VISUAL")) c.environment.push_back({"VISUAL", editor});
        return c;
    }

    // From the service list into the first letter of the demo's test area.
    static void openFirstDemoLetter(TmuxSession& s) {
        ASSERT_TRUE(s.waitFor("Demo Service"));
        s.sendKeys({"D"});
        ASSERT_TRUE(s.waitFor("Message Areas (2)"));
        s.sendKeys({"Enter"});
        ASSERT_TRUE(s.waitFor("Letters in Test Area"));
        s.sendKeys({"Enter"});
        ASSERT_TRUE(s.waitFor("Subj: Info  1"));
    }

    // From the area list into the first reply.
    static void openFirstReply(TmuxSession& s) {
        s.sendKeys({"Home", "Enter"});
        ASSERT_TRUE(s.waitFor("Letters written by you"));
        s.sendKeys({"Enter"});
        ASSERT_TRUE(s.waitFor("REPLY in: Test Area"));
    }

    static void quitFromServices(TmuxSession& s) { EXPECT_TRUE(test::quitFromServiceList(s)); }

    test::TerminalHome home_;
    const test::TempDir& dir_ = home_.dir();
    std::string editor_;
};

TEST_F(WritingTest, ReplyToADemoLetterIsQuotedSignedAndKeptAcrossRuns) {
    const char* replyLines[] = {"-=> Tessaron wrote to All <=-", " Te> just a short note",
                                "This is my answer.", "... Written in a test",
                                "--- Tessaron/Linux 1.2"};
    {
        TmuxSession s(config(editor_));
        openFirstDemoLetter(s);
        s.sendKeys({"r"});
        ASSERT_TRUE(s.waitFor("Subj: Re: Info  1"));
        EXPECT_TRUE(s.waitFor(" ? for addressbook "));
        s.sendKeys({"Enter"});
        // The quote header and the quoted line outweigh the answer.
        ASSERT_TRUE(s.waitFor("% of your reply consists of quoted text! Re-edit?"));
        EXPECT_EQ(s.screen().find("EDITOR WAS HERE"), std::string::npos) << s.screen();
        s.sendKeys({"n"});
        ASSERT_TRUE(s.waitFor("Select Tagline"));
        s.sendKeys({"e"});
        s.sendText("Written in a test");
        s.sendKeys({"Enter"});
        ASSERT_TRUE(s.waitFor("Written in a test"));
        s.sendKeys({"Enter"});
        ASSERT_TRUE(s.waitFor("Select Tagline", false));
        ASSERT_TRUE(s.waitFor("Subj: Info  1"));
        // The editor got the quoted letter.
        EXPECT_EQ(dir_.read("edited.txt"),
                  "-=> Tessaron wrote to All <=-\n\n Te> just a short note\nThis is my answer.\n");

        s.sendKeys({"q"});
        ASSERT_TRUE(s.waitFor("Letters in Test Area"));
        s.sendKeys({"q"});
        ASSERT_TRUE(s.waitFor("Message Areas (2)"));
        openFirstReply(s);
        for (const char* line : replyLines) EXPECT_TRUE(s.waitFor(line)) << line;
        EXPECT_TRUE(s.waitFor("Subj: Re: Info  1"));
        s.sendKeys({"q"});
        ASSERT_TRUE(s.waitFor("Letters written by you"));
        s.sendKeys({"q"});
        ASSERT_TRUE(s.waitFor("Message Areas (2)"));
        s.sendKeys({"q"});
        ASSERT_TRUE(s.waitFor("Save new replies?"));
        s.sendKeys({"y"});
        quitFromServices(s);
    }
    EXPECT_NE(dir_.read("home/tessa/taglines").find("Written in a test\n"), std::string::npos);
    {
        TmuxSession s(config(editor_));
        ASSERT_TRUE(s.waitFor("Demo Service"));
        s.sendKeys({"D"});
        ASSERT_TRUE(s.waitFor("Message Areas (2)"));
        openFirstReply(s);
        for (const char* line : replyLines) EXPECT_TRUE(s.waitFor(line)) << line;
        // The tagline added in the first run is offered again.
        s.sendKeys({"q"});
        ASSERT_TRUE(s.waitFor("Letters written by you"));
        s.sendKeys({"q"});
        ASSERT_TRUE(s.waitFor("Message Areas (2)"));
        s.sendKeys({"Down", "Enter"});
        ASSERT_TRUE(s.waitFor("Letters in Test Area"));
        s.sendKeys({"Enter"});
        ASSERT_TRUE(s.waitFor("F1 or ? - Help"));
        s.sendKeys({"t"});
        ASSERT_TRUE(s.waitFor("Select Tagline"));
        EXPECT_TRUE(s.waitFor("Written in a test"));
    }
}

TEST_F(WritingTest, UnchangedLetterIsNotSent) {
    TmuxSession s(config("true"));
    openFirstDemoLetter(s);
    s.sendKeys({"r"});
    ASSERT_TRUE(s.waitFor(" ? for addressbook "));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Letter was not edited! Cancel?"));
    s.sendKeys({"y"});
    ASSERT_TRUE(s.waitFor("Letter was not edited! Cancel?", false));
    s.sendKeys({"q"});
    ASSERT_TRUE(s.waitFor("Letters in Test Area"));
    s.sendKeys({"q"});
    ASSERT_TRUE(s.waitFor("Message Areas (2)"));
    // Nothing was written, so leaving asks nothing about replies.
    s.sendKeys({"q"});
    quitFromServices(s);
    EXPECT_FALSE(fs::exists(dir_ / "home" / "tessa" / "up" / "demo.drs"));
}

TEST_F(WritingTest, AddressBookEntriesAreThereInTheNextRun) {
    {
        TmuxSession s(config(editor_));
        ASSERT_TRUE(s.waitFor("Demo Service"));
        s.sendKeys({"a"});
        ASSERT_TRUE(s.waitFor("Addressbook"));
        ASSERT_TRUE(s.waitFor(": Enter new address"));
        s.sendKeys({"e"});
        s.sendText("Sam Sender");
        s.sendKeys({"Enter"});
        s.sendText("2:250/7");
        s.sendKeys({"Enter"});
        ASSERT_TRUE(s.waitFor("2:250/7"));
        s.sendKeys({"q"});
        quitFromServices(s);
    }
    EXPECT_EQ(dir_.read("home/tessa/address.bk"), "Sam Sender\n2:250/7\n\n");
    {
        TmuxSession s(config(editor_));
        ASSERT_TRUE(s.waitFor("Demo Service"));
        s.sendKeys({"a"});
        ASSERT_TRUE(s.waitFor("Addressbook"));
        EXPECT_TRUE(s.waitFor("Sam Sender"));
        EXPECT_TRUE(s.waitFor("2:250/7"));
    }
}

}  // namespace
}  // namespace tessa
