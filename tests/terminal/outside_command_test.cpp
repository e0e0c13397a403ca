// Outside commands run from the letter view in the real tessa in tmux: the shell and the user
// program hand the screen over and the letter comes back where it was left, with its read mark
// as the user set it.
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/terminal_home.h"
#include "tests/support/tmux_session.h"

namespace tessa {
namespace {

namespace fs = std::filesystem;
using test::screenRow;
using test::screenRowWith;
using test::TmuxSession;

// From the service list into the demo's long letter (the last one by subject), scrolled down
// three lines and marked unread again.
void openLongLetterScrolledAndUnread(TmuxSession& s) {
    ASSERT_TRUE(s.waitFor("Demo Service"));
    s.sendKeys({"D"});
    ASSERT_TRUE(s.waitFor("Message Areas (2)"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Letters in Test Area"));
    s.sendKeys({"End", "Enter"});
    ASSERT_TRUE(s.waitFor("Subj: Test Message"));
    s.sendKeys({"Down", "Down", "Down"});
    ASSERT_TRUE(s.waitFor("Line:    4/27"));
    s.sendKeys({"u"});
    ASSERT_TRUE(s.waitFor("Message now marked as unread"));
    ASSERT_TRUE(s.waitFor("Message now marked as unread", false));
}

// Back in the letter list, the long letter carries the status MARKS (no read mark "*").
void expectLongLetterMarksInList(TmuxSession& s, const std::string& marks) {
    s.sendKeys({"q"});
    ASSERT_TRUE(s.waitFor("Letters in Test Area"));
    const std::string row = screenRowWith(s.screen(), "Test Message");
    ASSERT_FALSE(row.empty()) << s.screen();
    // The status marks "M", "~" and "*" stand right after the list's frame.
    const std::string frame = "\u2502\u2591\u2502";
    const std::size_t at = row.find(frame);
    ASSERT_NE(at, std::string::npos) << row;
    EXPECT_EQ(row.substr(at + frame.size(), 3), marks) << row;
}

TEST(OutsideCommandTest, ShellFromTheLetterViewKeepsPositionAndReadMark) {
    test::TerminalHome home;
    const fs::path marker = home.dir() / "shell-ran";
    const fs::path shell = home.dir().write(
        "shell.sh", "#!/bin/sh\necho ran > '" + marker.string() + "'\necho SHELL-OUTPUT\n");
    ::chmod(shell.c_str(), 0755);
    TmuxSession::Config c = home.config();
    for (auto& [name, value] : c.environment)
        if (name == "SHELL") value = shell.string();
    TmuxSession s(c);
    openLongLetterScrolledAndUnread(s);

    s.sendKeys({"M-d"});
    ASSERT_TRUE(s.waitFor("SHELL-OUTPUT", false));
    ASSERT_TRUE(s.waitFor("Subj: Test Message"));
    EXPECT_TRUE(fs::exists(marker));
    EXPECT_NE(screenRow(s.screen(), 0).find("Line:    4/27"), std::string::npos) << s.screen();
    EXPECT_EQ(screenRow(s.screen(), 5), "line  4");
    expectLongLetterMarksInList(s, "   ");
}

TEST(OutsideCommandTest, UserProgramFromTheLetterViewKeepsPositionAndReadMark) {
    test::TerminalHome home;
    const fs::path marker = home.dir() / "program-ran";
    TmuxSession s(home.config("userpgm: echo ran > '" + marker.string() + "'\n"));
    openLongLetterScrolledAndUnread(s);

    s.sendKeys({"M-p"});
    ASSERT_TRUE(s.waitFor("System Call", false));
    ASSERT_TRUE(s.waitFor("Subj: Test Message"));
    EXPECT_TRUE(fs::exists(marker));
    EXPECT_NE(screenRow(s.screen(), 0).find("Line:    4/27"), std::string::npos) << s.screen();
    expectLongLetterMarksInList(s, "   ");
}

TEST(OutsideCommandTest, AltPWithoutAUserProgramSaysSo) {
    test::TerminalHome home;
    TmuxSession s(home.config());
    ASSERT_TRUE(s.waitFor("Services available"));
    s.sendKeys({"M-p"});
    ASSERT_TRUE(s.waitFor("No user program: set userpgm in tessa.rc"));
    EXPECT_TRUE(s.waitFor("No user program", false));
    EXPECT_TRUE(test::quitFromServiceList(s));
}

TEST(OutsideCommandTest, ReplyFromTheLetterViewComesBackWhereItWas) {
    test::TerminalHome home;
    const fs::path editor =
        home.dir().write("editor.sh", "#!/bin/sh\nprintf 'My answer.\\n' >> \"$1\"\n");
    ::chmod(editor.c_str(), 0755);
    TmuxSession::Config c = home.config("SkipTaglineBox: Yes\nQuote-O-Meter: 100\n");
    c.environment.push_back({"EDITOR", editor.string()});
    c.environment.push_back({"VISUAL", editor.string()});
    TmuxSession s(c);
    openLongLetterScrolledAndUnread(s);

    // The editor run and the letter being saved both redraw the view over their boxes.
    s.sendKeys({"r"});
    ASSERT_TRUE(s.waitFor(" ? for addressbook "));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor(" ? for addressbook ", false));
    ASSERT_TRUE(s.waitFor("Saving letter...", false));
    ASSERT_TRUE(s.waitFor("Subj: Test Message"));
    EXPECT_NE(screenRow(s.screen(), 0).find("Line:    4/27"), std::string::npos) << s.screen();
    EXPECT_EQ(screenRow(s.screen(), 5), "line  4");
    // Replied, and still unread as the user left it.
    expectLongLetterMarksInList(s, " ~ ");
}

// tmux, like xterm, gives a full-screen program an alternate screen and shows the normal one
// again while an outside command runs; that screen says what runs. The commands wait until the
// test has seen it.
TEST(OutsideCommandTest, NormalScreenSaysWhatRunsWhileACommandHasTheTerminal) {
    test::TerminalHome home;
    const fs::path go = home.dir() / "go";
    const std::string wait =
        "#!/bin/sh\nwhile [ ! -e '" + go.string() + "' ]; do sleep 0.05; done\n";
    const fs::path shell = home.dir().write("shell.sh", wait);
    const fs::path editor = home.dir().write("editor.sh", wait + "echo answer >> \"$1\"\n");
    ::chmod(shell.c_str(), 0755);
    ::chmod(editor.c_str(), 0755);
    TmuxSession::Config c = home.config("SkipTaglineBox: Yes\nQuote-O-Meter: 100\n");
    for (auto& [name, value] : c.environment)
        if (name == "SHELL") value = shell.string();
    c.environment.push_back({"EDITOR", editor.string()});
    c.environment.push_back({"VISUAL", editor.string()});
    TmuxSession s(c);
    ASSERT_TRUE(s.waitFor("Demo Service"));

    s.sendKeys({"M-d"});
    EXPECT_TRUE(s.waitFor("Tessaron: System Call: the command shell"));
    home.dir().write("go", "");
    ASSERT_TRUE(s.waitFor("Services available"));
    fs::remove(go);

    s.sendKeys({"D"});
    ASSERT_TRUE(s.waitFor("Message Areas (2)"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Letters in Test Area"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Subj: Info  1"));
    s.sendKeys({"r"});
    ASSERT_TRUE(s.waitFor(" ? for addressbook "));
    s.sendKeys({"Enter"});
    EXPECT_TRUE(s.waitFor("Tessaron: System Call: " + editor.string() + " '"));
    home.dir().write("go", "");
    ASSERT_TRUE(s.waitFor("Subj: Info  1"));
}

}  // namespace
}  // namespace tessa
