// The real tessa in tmux on a UTF-8 terminal: text typed outside the console set goes into a
// line field whole, is edited by character and keeps the box's border in its place.
#include <gtest/gtest.h>
#include <string>

#include "text/display_width.h"

#include "tests/support/terminal_home.h"
#include "tests/support/tmux_session.h"

namespace tessa {
namespace {

using test::TmuxSession;

// The cell where the last "│" of ROW stands.
int lastBorderCell(const std::string& row) {
    const std::size_t border = row.rfind("│");
    return border == std::string::npos ? -1 : displayWidth(row.substr(0, border));
}

TEST(UnicodeTypingTest, TypedCharactersOutsideTheConsoleSetAreEditedInTheSearchField) {
    test::TerminalHome home;
    TmuxSession s(home.config());
    ASSERT_TRUE(s.waitFor("Services available"));
    s.sendKeys({"/"});
    ASSERT_TRUE(s.waitFor("Search for:"));
    s.sendText("Grüße — ✓ ж 日本😀");
    ASSERT_TRUE(s.waitFor("Grüße — ✓ ж 日本😀"));
    const std::string screen = s.screen();
    const std::string prompt = test::screenRowWith(screen, "Search for:");
    const std::string field = test::screenRowWith(screen, "Grüße");
    EXPECT_EQ(lastBorderCell(field), lastBorderCell(prompt)) << screen;

    // Backspace takes the emoji, two steps left pass 本 and 日, Ctrl-H takes the blank before
    // them, and a typed character goes in there.
    s.sendKeys({"BSpace", "Left", "Left", "C-h"});
    s.sendText("ä");
    ASSERT_TRUE(s.waitFor("Grüße — ✓ жä日本"));
    EXPECT_EQ(s.screen().find("😀"), std::string::npos) << s.screen();
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("No further matches"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("No further matches", false));

    // The search text is proposed again as it was typed.
    s.sendKeys({"/"});
    ASSERT_TRUE(s.waitFor("Search for:"));
    ASSERT_TRUE(s.waitFor("Grüße — ✓ жä日本"));
    s.sendKeys({"Escape"});
    ASSERT_TRUE(s.waitFor("Search for:", false));
    EXPECT_TRUE(test::quitFromServiceList(s));
}

}  // namespace
}  // namespace tessa
