// A filter in the letter list of the reply area while replies are deleted, in the real tessa in
// tmux: the filter keeps matching the replies that are left, and a filter that no longer lists
// anything is dropped (ClearFilter) or the list is left.
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/terminal_home.h"
#include "tests/support/tmux_session.h"

namespace tessa {
namespace {

namespace fs = std::filesystem;
using test::TmuxSession;

class ReplyAreaFilterTest : public testing::Test {
  protected:
    TmuxSession::Config config(const std::string& options) const {
        const fs::path editor =
            home_.dir().write("editor.sh", "#!/bin/sh\nprintf 'Some text.\\n' >> \"$1\"\n");
        ::chmod(editor.c_str(), 0755);
        TmuxSession::Config c =
            home_.config("ToAll: All\nSkipTaglineBox: Yes\nLongLetterList: Yes\n" + options);
        c.environment.push_back({"EDITOR", editor.string()});
        c.environment.push_back({"VISUAL", editor.string()});
        return c;
    }

    // Writes new letters with SUBJECTS in the demo's test area and opens the reply area's list.
    static void writeRepliesAndListThem(TmuxSession& s, const std::vector<std::string>& subjects) {
        ASSERT_TRUE(s.waitFor("Demo Service"));
        s.sendKeys({"D"});
        ASSERT_TRUE(s.waitFor("Message Areas (2)"));
        s.sendKeys({"Enter"});
        ASSERT_TRUE(s.waitFor("Letters in Test Area"));
        for (const std::string& subject : subjects) {
            s.sendKeys({"e"});
            ASSERT_TRUE(s.waitFor(" ? for addressbook "));
            s.sendText(subject);
            s.sendKeys({"Enter"});
            ASSERT_TRUE(s.waitFor(" ? for addressbook ", false));
            ASSERT_TRUE(s.waitFor("Letters in Test Area"));
        }
        s.sendKeys({"q"});
        ASSERT_TRUE(s.waitFor("Message Areas (2)"));
        s.sendKeys({"Home", "Enter"});
        ASSERT_TRUE(s.waitFor("Letters in Letters written by you"));
        for (const std::string& subject : subjects) ASSERT_TRUE(s.waitFor(subject));
    }

    static void filterOn(TmuxSession& s, const std::string& text) {
        s.sendKeys({"|"});
        ASSERT_TRUE(s.waitFor("Filter on:"));
        s.sendText(text);
        s.sendKeys({"Enter"});
        ASSERT_TRUE(s.waitFor("Filter on:", false));
    }

    static void killCurrent(TmuxSession& s) {
        s.sendKeys({"k"});
        ASSERT_TRUE(s.waitFor("Are you sure you want to delete this letter?"));
        s.sendKeys({"y"});
        ASSERT_TRUE(s.waitFor("Are you sure you want to delete this letter?", false));
    }

    test::TerminalHome home_;
};

TEST_F(ReplyAreaFilterTest, FilterStillMatchesTheRepliesLeftAfterADeletion) {
    TmuxSession s(config(""));
    writeRepliesAndListThem(s, {"Alpha one", "Beta", "Alpha two"});
    filterOn(s, "Alpha");
    ASSERT_TRUE(s.waitFor("Beta", false));
    s.sendKeys({"Home"});
    killCurrent(s);
    ASSERT_TRUE(s.waitFor("Alpha one", false));
    EXPECT_TRUE(s.waitFor("Alpha two"));
    EXPECT_EQ(s.screen().find("Beta"), std::string::npos) << s.screen();
    EXPECT_NE(s.screen().find("Letters in Letters written by you"), std::string::npos);
}

TEST_F(ReplyAreaFilterTest, EmptiedFilterIsDroppedWithClearFilter) {
    TmuxSession s(config("ClearFilter: Yes\n"));
    writeRepliesAndListThem(s, {"Alpha one", "Beta", "Alpha two"});
    // From the list.
    filterOn(s, "Beta");
    ASSERT_TRUE(s.waitFor("Alpha one", false));
    killCurrent(s);
    ASSERT_TRUE(s.waitFor("Beta", false));
    EXPECT_TRUE(s.waitFor("Alpha one"));
    EXPECT_TRUE(s.waitFor("Alpha two"));
    EXPECT_NE(s.screen().find("Letters in Letters written by you"), std::string::npos);
    // From the letter view: the view goes, the list stays with the filter dropped.
    filterOn(s, "two");
    ASSERT_TRUE(s.waitFor("Alpha one", false));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Subj: Alpha two"));
    killCurrent(s);
    ASSERT_TRUE(s.waitFor("Letters in Letters written by you"));
    EXPECT_TRUE(s.waitFor("Alpha one"));
    EXPECT_EQ(s.screen().find("Alpha two"), std::string::npos) << s.screen();
}

TEST_F(ReplyAreaFilterTest, EmptiedFilterLeavesTheListWithoutClearFilter) {
    TmuxSession s(config("ClearFilter: No\n"));
    writeRepliesAndListThem(s, {"Alpha one", "Beta"});
    filterOn(s, "Beta");
    ASSERT_TRUE(s.waitFor("Alpha one", false));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Subj: Beta"));
    killCurrent(s);
    EXPECT_TRUE(s.waitFor("Message Areas (2)"));
    // The reply that is left is still there, unfiltered.
    s.sendKeys({"Home", "Enter"});
    ASSERT_TRUE(s.waitFor("Letters in Letters written by you"));
    EXPECT_TRUE(s.waitFor("Alpha one"));
}

}  // namespace
}  // namespace tessa
