// The fields of the letter view's header box in the real tessa in tmux, with a mailbox letter
// whose sender and date are longer than their columns: each is cut inside its own columns and
// a blank stays before the next label; a wide screen shows the whole date.
#include <filesystem>
#include <gtest/gtest.h>

#include "tests/support/mbox_builder.h"
#include "tests/support/terminal_home.h"
#include "tests/support/tmux_session.h"

namespace tessa {
namespace {

using test::screenRow;
using test::TmuxSession;

// The characters (not bytes) of the UTF-8 TEXT.
int characters(const std::string& text) {
    int n = 0;
    for (const char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

TEST(LetterHeaderLayoutTest, LongSenderAndDateKeepToTheirColumns) {
    test::TerminalHome home;
    test::MboxLetter letter;
    letter.headers = {
        "From: Lucia Charlie-Montgomery of the Wellsfargo Accounts Office <lc@example.com>",
        "To: Test User <test@example.org>", "Subject: Long names",
        "Date: Mon, 7 Nov 2016 19:44:27 +0100"};
    letter.body = "Hello";
    const auto box = home.dir().write("mail/inbox", test::MboxBuilder().add(letter).text());
    struct Case {
        int columns, lines;
        const char* date;  // as shown
        const char* why;
    } cases[] = {
        {80, 24, "Mon, 7 Nov 2016 19:44:27 +", "80 columns cut the date at the border"},
        {132, 43, "Mon, 7 Nov 2016 19:44:27 +0100", "132 columns show all of it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        TmuxSession s(home.config("UnixMail: " + box.string() + "\n", c.columns, c.lines));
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
        ASSERT_TRUE(s.waitFor("Long names"));
        s.sendKeys({"Enter"});
        ASSERT_TRUE(s.waitFor("Subj: Long names"));
        const std::string row = screenRow(s.screen(), 1);
        const std::size_t date = row.find("Date: ");
        ASSERT_NE(date, std::string::npos) << s.screen();
        // The sender is cut so that a blank stays before the label.
        EXPECT_EQ(row[date - 1], ' ') << row;
        EXPECT_NE(row.find("From: Lucia Charlie-Montgomery of the Wellsf"), std::string::npos)
            << row;
        // The date fills its field up to the box's border in the last column.
        EXPECT_EQ(row.substr(date + 6), c.date + std::string("\u2502")) << row;
        EXPECT_EQ(characters(row), c.columns) << row;
    }
}

}  // namespace
}  // namespace tessa
