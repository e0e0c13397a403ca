// The real tessa in tmux: the readline keys in a line field.
#include <filesystem>
#include <gtest/gtest.h>

#include "tests/support/terminal_home.h"
#include "tests/support/tmux_session.h"

namespace tessa {
namespace {

namespace fs = std::filesystem;
using test::TmuxSession;

class LineEditingTest : public testing::Test {
  protected:
    TmuxSession::Config config() const { return home_.config(); }

    test::TerminalHome home_;
};

TEST_F(LineEditingTest, ReadlineKeysEditTheSearchText) {
    TmuxSession s(config());
    ASSERT_TRUE(s.waitFor("Services available"));
    s.sendKeys({"/"});
    ASSERT_TRUE(s.waitFor("Search for:"));
    // Ctrl-W kills "yak", Ctrl-A goes to the start, Ctrl-Y puts "yak" there, Ctrl-E to the
    // end, Ctrl-B one back, Ctrl-K kills the blank there, Ctrl-F cannot pass the end.
    s.sendText("zebra yak");
    s.sendKeys({"C-w", "C-a", "C-y", "C-e", "C-b", "C-k", "C-f"});
    s.sendText("!");
    ASSERT_TRUE(s.waitFor("yakzebra!"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("No further matches"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("No further matches", false));

    // The search text is proposed again: Ctrl-E keeps it for editing, Ctrl-U kills up to the
    // cursor.
    s.sendKeys({"/"});
    ASSERT_TRUE(s.waitFor("Search for:"));
    ASSERT_TRUE(s.waitFor("yakzebra!"));
    s.sendKeys({"C-e"});
    s.sendText("?");
    ASSERT_TRUE(s.waitFor("yakzebra!?"));
    s.sendKeys({"C-b", "C-u"});
    s.sendText("ox");
    ASSERT_TRUE(s.waitFor("ox?"));
    EXPECT_EQ(s.screen().find("yakzebra"), std::string::npos) << s.screen();
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("No further matches"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("No further matches", false));

    // A typed first key still replaces the proposal.
    s.sendKeys({"/"});
    ASSERT_TRUE(s.waitFor("Search for:"));
    ASSERT_TRUE(s.waitFor("ox?"));
    s.sendText("w");
    ASSERT_TRUE(s.waitFor("ox?", false));
    s.sendKeys({"Escape"});
    ASSERT_TRUE(s.waitFor("Search for:", false));
    s.sendKeys({"M-x"});
    EXPECT_EQ(s.waitForExit(), 0) << s.screen();
}

}  // namespace
}  // namespace tessa
