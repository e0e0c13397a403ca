// The status flags of the letter view's header box in the real tessa in tmux: every label is
// shown, and only the ones that apply to the letter are drawn highlighted.
#include <gtest/gtest.h>
#include <string>

#include "tests/support/terminal_home.h"
#include "tests/support/tmux_session.h"

namespace tessa {
namespace {

using test::TmuxSession;

// The style (bold and foreground colour) in which LABEL is drawn on the row of a styled screen
// that holds "Stat:"; empty when the label is not there.
std::string styleOf(const std::string& styled, const std::string& label) {
    const std::size_t stat = styled.find("Stat:");
    if (stat == std::string::npos) return std::string();
    const std::size_t rowStart =
        styled.rfind('\n', stat) == std::string::npos ? 0 : styled.rfind('\n', stat) + 1;
    const std::string row = styled.substr(rowStart, styled.find('\n', stat) - rowStart);
    const std::size_t labels = stat - rowStart + 5;
    bool bold = false;
    std::string foreground;
    for (std::size_t i = 0; i < row.size();) {
        if (row.compare(i, 2, "\033[") == 0) {
            const std::size_t m = row.find('m', i);
            if (m == std::string::npos) break;
            const std::string parameters = row.substr(i + 2, m - i - 2);
            for (std::size_t from = 0;;) {
                const std::size_t semicolon = parameters.find(';', from);
                const std::string p = parameters.substr(from, semicolon - from);
                const int n = p.empty() ? 0 : std::stoi(p);
                if (n == 0) {
                    bold = false;
                    foreground.clear();
                } else if (n == 1) {
                    bold = true;
                } else if (n == 22) {
                    bold = false;
                } else if ((n >= 30 && n <= 39) || (n >= 90 && n <= 97)) {
                    foreground = p;
                }
                if (semicolon == std::string::npos) break;
                from = semicolon + 1;
            }
            i = m + 1;
        } else if (i >= labels && row.compare(i, label.size(), label) == 0) {
            return (bold ? "bold " : "") + foreground;
        } else {
            ++i;
        }
    }
    return std::string();
}

TEST(LetterHeaderStatusTest, OnlyTheFlagsThatApplyAreHighlighted) {
    test::TerminalHome home;
    TmuxSession s(home.config());
    ASSERT_TRUE(s.waitFor("Demo Service"));
    s.sendKeys({"D"});
    ASSERT_TRUE(s.waitFor("Message Areas (2)"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Letters in Test Area"));
    s.sendKeys({"End", "Enter"});
    ASSERT_TRUE(s.waitFor("Stat: Pvt Read Replied Marked"));

    // An unread letter that is neither private, replied nor marked: all four alike, and "Read"
    // stays plain while the letter was unread when it opened.
    std::string styled = s.styledScreen();
    const std::string plain = styleOf(styled, "Pvt");
    ASSERT_FALSE(plain.empty()) << styled;
    for (const char* label : {"Read", "Replied", "Marked"})
        EXPECT_EQ(styleOf(styled, label), plain) << label << "\n" << styled;

    // Marked: only "Marked" changes.
    s.sendKeys({"m"});
    std::string high;
    for (int tries = 0; tries < 100 && (high.empty() || high == plain); ++tries) {
        styled = s.styledScreen();
        high = styleOf(styled, "Marked");
    }
    ASSERT_FALSE(high.empty()) << styled;
    EXPECT_NE(high, plain) << styled;
    EXPECT_EQ(styleOf(styled, "Read"), plain) << styled;
    EXPECT_EQ(styleOf(styled, "Replied"), plain) << styled;

    // Unread and read again: now "Read" is highlighted too.
    s.sendKeys({"u"});
    ASSERT_TRUE(s.waitFor("Message now marked as unread"));
    ASSERT_TRUE(s.waitFor("Message now marked as unread", false));
    s.sendKeys({"u"});
    std::string read;
    for (int tries = 0; tries < 100 && read != high; ++tries)
        read = styleOf(styled = s.styledScreen(), "Read");
    EXPECT_EQ(read, high) << styled;
    EXPECT_EQ(styleOf(styled, "Pvt"), plain) << styled;
    EXPECT_EQ(styleOf(styled, "Replied"), plain) << styled;
}

}  // namespace
}  // namespace tessa
