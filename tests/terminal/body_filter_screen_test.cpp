// The letter list's filter in bodies in the real tessa in tmux, on a UTF-8 terminal and on one
// that is not: it tests the text the view shows, so that a word a quoted-printable soft line
// break splits in the mailbox is found whole.
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/mbox_builder.h"
#include "tests/support/terminal_home.h"
#include "tests/support/tmux_session.h"

namespace tessa {
namespace {

using test::TmuxSession;

std::string mailbox() {
    test::MboxLetter split;
    split.headers = {"From: Ann <ann@example.org>",
                     "To: Test User <test@example.org>",
                     "Subject: Split word",
                     "MIME-Version: 1.0",
                     "Content-Type: text/plain; charset=us-ascii",
                     "Content-Transfer-Encoding: quoted-printable"};
    split.body = "The secret pass=\nword is here.";
    test::MboxLetter plain;
    plain.headers = {"From: Bob <bob@example.org>", "To: Test User <test@example.org>",
                     "Subject: Plain letter"};
    plain.body = "Nothing to see.";
    return test::MboxBuilder().add(split).add(plain).text();
}

TEST(BodyFilterScreenTest, FindsAWordAcrossASoftLineBreak) {
    for (const char* locale : {"C.UTF-8", "C"}) {
        SCOPED_TRACE(locale);
        test::TerminalHome home;
        const auto box = home.dir().write("mail/inbox", mailbox());
        TmuxSession::Config config = home.config("UnixMail: " + box.string() + "\n");
        config.environment.emplace_back("LC_ALL", locale);
        TmuxSession s(config);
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
        ASSERT_TRUE(s.waitFor("Plain letter"));
        s.sendKeys({"B"});
        ASSERT_TRUE(s.waitFor("Filter on:"));
        s.sendText("password");
        s.sendKeys({"Enter"});
        // The filter leaves the split letter alone in the list.
        ASSERT_TRUE(s.waitFor("Plain letter", false));
        EXPECT_NE(s.screen().find("Split word"), std::string::npos) << s.screen();
    }
}

}  // namespace
}  // namespace tessa
