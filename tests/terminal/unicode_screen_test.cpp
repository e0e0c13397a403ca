// The real tessa in tmux on a UTF-8 terminal: text typed outside the console set goes into a
// line field whole, is edited by character and keeps the box's border in its place; a dialog's
// shadow over wide characters leaves the text around it where it was.
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "text/display_width.h"

#include "tests/support/mbox_builder.h"
#include "tests/support/terminal_home.h"
#include "tests/support/tmux_session.h"

namespace tessa {
namespace {

using test::TmuxSession;
namespace fs = std::filesystem;

// The cell where the last "│" of ROW stands.
int lastBorderCell(const std::string& row) {
    const std::size_t border = row.rfind("│");
    return border == std::string::npos ? -1 : displayWidth(row.substr(0, border));
}

TEST(UnicodeScreenTest, TypedCharactersOutsideTheConsoleSetAreEditedInTheSearchField) {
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

// The clusters of a captured ROW and the cell each starts in.
struct ShownCell {
    int cell;
    std::string cluster;
};
std::vector<ShownCell> cellsOf(const std::string& row) {
    std::vector<ShownCell> out;
    int cell = 0;
    for (std::size_t pos = 0; pos < row.size();) {
        const Grapheme g = nextGrapheme(row, pos);
        out.push_back({cell, row.substr(pos, g.end - pos)});
        cell += g.cells;
        pos = g.end;
    }
    return out;
}

// Whether every cluster of AFTER from cell FROM up to TO stands where it stood in BEFORE, or is a
// blank (half of a wide character that a window cut).
testing::AssertionResult keptOrBlank(const std::string& before, const std::string& after, int from,
                                     int to) {
    const std::vector<ShownCell> was = cellsOf(before);
    for (const ShownCell& c : cellsOf(after)) {
        if (c.cell < from || c.cell >= to || c.cluster == " ") continue;
        bool found = false;
        for (const ShownCell& w : was)
            found = found || (w.cell == c.cell && w.cluster == c.cluster);
        if (!found)
            return testing::AssertionFailure()
                   << "cell " << c.cell << " \"" << c.cluster << "\" is new in\n"
                   << after << "\nwas\n"
                   << before;
    }
    return testing::AssertionSuccess();
}

TEST(UnicodeScreenTest, AShadowOverWideCharactersLeavesTheTextAroundItInPlace) {
    test::TerminalHome home;
    const fs::path box = home.dir() / "mbox";
    std::string body;
    // Lines of wide characters from even and from odd columns.
    for (int i = 0; i < 20; ++i) {
        if (i > 0) body += '\n';
        body += std::string(static_cast<std::size_t>(i % 2), 'x');
        for (int k = 0; k < 6; ++k) body += "日本語のテキスト";
    }
    test::MboxLetter letter;
    letter.headers = {"From: Ann <ann@example.org>",
                      "To: Test User <test@example.org>",
                      "Subject: =?UTF-8?B?5pel5pys6Kqe?= wide",
                      "MIME-Version: 1.0",
                      "Content-Type: text/plain; charset=UTF-8",
                      "Content-Transfer-Encoding: 8bit"};
    letter.body = body;
    home.dir().write("mbox", test::MboxBuilder().add(letter).text());
    TmuxSession s(home.config("UnixMail: " + box.string() + "\n"));
    ASSERT_TRUE(s.waitFor("Mail Files/Databases"));
    s.sendKeys({"f"});
    ASSERT_TRUE(s.waitFor("Unix Mail File"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Letters addressed to you"));
    s.sendKeys({"Down", "Enter"});
    ASSERT_TRUE(s.waitFor("Letters in Letters addressed to you"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Subj: 日本語 wide"));
    const std::string before = s.screen();
    ASSERT_NE(before.find("日本語のテキスト日本語"), std::string::npos) << before;

    // The search box: rows 10 to 13, columns 10 to 69; its shadow the two columns right of it
    // and row 14.
    s.sendKeys({"/"});
    ASSERT_TRUE(s.waitFor("Search for:"));
    const std::string after = s.screen();
    for (int row = 0; row < 24; ++row) {
        const std::string was = test::screenRow(before, row), is = test::screenRow(after, row);
        EXPECT_LE(displayWidth(is), 80) << after;
        if (row >= 10 && row <= 13) {
            std::string edge;
            for (const ShownCell& c : cellsOf(is))
                if (c.cell == 69) edge = c.cluster;
            EXPECT_TRUE(edge == "┐" || edge == "│" || edge == "┘") << "row " << row << '\n'
                                                                   << after;
            EXPECT_TRUE(keptOrBlank(was, is, 0, 10)) << "row " << row;
            EXPECT_TRUE(keptOrBlank(was, is, 70, 80)) << "row " << row;
        } else {
            EXPECT_TRUE(keptOrBlank(was, is, 0, 80)) << "row " << row;
        }
    }
    s.sendKeys({"Escape"});
    ASSERT_TRUE(s.waitFor("Search for:", false));
    s.sendKeys({"q", "q", "q"});
    ASSERT_TRUE(s.waitFor("Save lastread pointers?"));
    s.sendKeys({"n"});
    ASSERT_TRUE(s.waitFor("File or Database"));
    s.sendKeys({"q"});
    EXPECT_TRUE(test::quitFromServiceList(s));
}

}  // namespace
}  // namespace tessa
