// A UTF-8 mailbox letter in the real tessa in tmux at 80x24 and 132x43: the letter list, the
// header box and the view show Cyrillic, Greek, CJK, emoji, combining accents and Latin-1 as
// their glyphs, every row exactly as wide as the screen, its right border in the last column.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

#include "text/display_width.h"

#include "tests/support/terminal_home.h"
#include "tests/support/tmux_session.h"

namespace tessa {
namespace {

using test::screenRow;
using test::screenRowWith;
using test::TmuxSession;

std::string fixture(const char* name) {
    std::ifstream in(std::string(TESSA_FIXTURES) + "/mbox/utf8-scripts/" + name, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

constexpr const char* kBodyLines[] = {
    "Привет, мир! Это письмо в UTF-8.",
    "Καλημέρα κόσμε, ελληνικά γράμματα.",
    "日本語のテキストと中文字符が二桁を取ります。",
    "Emoji 😀 and ✓ marks.",
    "Combining: cafe\u0301 nai\u0308ve Zoe\u0308.",
    "Latin-1: Jörg Müller, Grüße, Ångström.",
    "> Цитата: quoted line in Cyrillic.",
};

TEST(Utf8ScreenTest, ListHeaderAndViewShowEveryScriptWithStraightBorders) {
    struct Size {
        int columns, lines;
    } sizes[] = {{80, 24}, {132, 43}};
    for (const Size& size : sizes) {
        SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.lines));
        test::TerminalHome home;
        const auto box = home.dir().write("mail/inbox", fixture("inbox"));
        TmuxSession s(home.config("UnixMail: " + box.string() + "\n", size.columns, size.lines));
        ASSERT_TRUE(s.waitFor("Mail Files/Databases"));
        s.sendKeys({"f"});
        ASSERT_TRUE(s.waitFor("Unix Mail File"));
        s.sendKeys({"Enter"});
        ASSERT_TRUE(s.waitFor("Message Areas"));
        s.sendKeys({"|"});
        ASSERT_TRUE(s.waitFor("Filter on:"));
        s.sendText("addressed");
        s.sendKeys({"Enter"});
        ASSERT_TRUE(s.waitFor("Filter on:", false));
        s.sendKeys({"Enter"});

        // The letter list: the sender and the subject in their glyphs, the row as wide as the
        // screen and the list's frame closed at the same cell as on the column header.
        ASSERT_TRUE(s.waitFor("Привет 日本語 😀 café"));
        std::string screen = s.screen();
        const std::string letter = screenRowWith(screen, "Привет 日本語");
        EXPECT_NE(letter.find("Alïce Иванова"), std::string::npos) << screen;
        EXPECT_EQ(displayWidth(letter), size.columns) << letter;
        EXPECT_TRUE(letter.ends_with("│░│")) << letter;
        const std::string header = screenRowWith(screen, "Msg#");
        EXPECT_EQ(displayWidth(header), size.columns) << header;
        EXPECT_TRUE(header.ends_with("│░│")) << header;

        // The letter view: the header box fields and every line of the text.
        s.sendKeys({"Enter"});
        ASSERT_TRUE(s.waitFor("Subj: Привет 日本語 😀 café"));
        screen = s.screen();
        for (int row = 0; row < 5; ++row) {
            const std::string line = screenRow(screen, row);
            EXPECT_EQ(displayWidth(line), size.columns) << "row " << row << "\n" << screen;
            EXPECT_TRUE(line.ends_with(row == 0   ? "┐"
                                       : row == 4 ? "┘"
                                                  : "│"))
                << "row " << row << ": " << line;
        }
        EXPECT_NE(screenRow(screen, 1).find("From: Alïce Иванова <alice@example.org>"),
                  std::string::npos)
            << screen;
        for (const char* line : kBodyLines)
            EXPECT_NE(screen.find(line), std::string::npos) << line << "\n" << screen;

        s.sendKeys({"q", "q", "q"});
        ASSERT_TRUE(s.waitFor("Save lastread pointers?"));
        s.sendKeys({"n"});
    }
}

}  // namespace
}  // namespace tessa
