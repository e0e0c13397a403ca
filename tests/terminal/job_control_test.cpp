// The real tessa in tmux under an interactive shell: Ctrl-Z suspends it to the shell and fg
// brings the screen back, at the terminal's size of then.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <signal.h>
#include <sstream>
#include <thread>

#include "tests/support/temp_dir.h"
#include "tests/support/terminal_home.h"
#include "tests/support/tmux_session.h"

namespace tessa {
namespace {

namespace fs = std::filesystem;
using test::TmuxSession;
constexpr auto row = test::screenRow;

class JobControlTest : public testing::Test {
  protected:
    TmuxSession::Config config(bool interactive) const {
        TmuxSession::Config c = home_.config();
        c.interactiveShell = interactive;
        return c;
    }

    // The last line of SCREEN that is not blank.
    static std::string lastLine(const std::string& screen) {
        std::istringstream in(screen);
        std::string line, last;
        while (std::getline(in, line))
            if (line.find_first_not_of(' ') != std::string::npos) last = line;
        return last;
    }

    // Polls until the shell's prompt is the last line on the screen.
    static testing::AssertionResult waitForPrompt(TmuxSession& s) {
        return s.waitUntil(
            [](const std::string& screen) {
                return lastLine(screen) + " " == TmuxSession::SHELL_PROMPT ||
                       lastLine(screen) == TmuxSession::SHELL_PROMPT;
            },
            "no prompt at the end");
    }

    // Leaves tessa with Alt-X and checks through the shell that it ended with status 0.
    static void quitAndCheckStatus(TmuxSession& s) {
        s.sendKeys({"M-x"});
        ASSERT_TRUE(waitForPrompt(s));
        s.sendText("echo \"status:$?\"");
        s.sendKeys({"Enter"});
        EXPECT_TRUE(s.waitFor("status:0"));
    }

    test::TerminalHome home_;
    const test::TempDir& dir_ = home_.dir();
};

TEST_F(JobControlTest, CtrlZSuspendsToTheShellAndFgRedrawsAtTheNewSize) {
    TmuxSession s(config(true));
    ASSERT_TRUE(s.waitFor("Services available"));
    s.sendKeys({"C-z"});
    // The terminal belongs to the shell again: its prompt, tessa's screen gone.
    ASSERT_TRUE(s.waitFor("Stopped"));
    ASSERT_TRUE(waitForPrompt(s));
    EXPECT_EQ(s.screen().find("Services available"), std::string::npos) << s.screen();
    // The shell echoes what is typed: the terminal is in its normal mode.
    s.sendText("echo back-in-the-shell");
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("\nback-in-the-shell"));
    ASSERT_TRUE(waitForPrompt(s));

    // A stopped job hears nothing of the new size: the shell has the terminal when it changes.
    s.resize(100, 30);
    s.sendText("stty size");
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("\n30 100"));
    ASSERT_TRUE(waitForPrompt(s));
    s.sendText("fg");
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Services available"));
    // The frame reaches the new right edge and bottom, the key bar above it.
    std::string screen;
    EXPECT_TRUE(test::waitForServiceFrame(s, 30, &screen));
    EXPECT_EQ(screen.find("back-in-the-shell"), std::string::npos) << screen;
    EXPECT_EQ(screen.find(TmuxSession::SHELL_PROMPT), std::string::npos) << screen;
    // Keys work as before.
    s.sendKeys({"Escape"});
    ASSERT_TRUE(s.waitFor("Do you really want to quit Tessaron?"));
    s.sendKeys({"n"});
    ASSERT_TRUE(s.waitFor("Do you really want to quit Tessaron?", false));
    quitAndCheckStatus(s);
}

TEST_F(JobControlTest, CtrlZInALineFieldComesBackToTheSameField) {
    TmuxSession s(config(true));
    ASSERT_TRUE(s.waitFor("Services available"));
    s.sendKeys({"/"});
    ASSERT_TRUE(s.waitFor("Search for:"));
    s.sendText("half typed");
    ASSERT_TRUE(s.waitFor("half typed"));
    s.sendKeys({"C-z"});
    ASSERT_TRUE(waitForPrompt(s));
    EXPECT_EQ(s.screen().find("Search for:"), std::string::npos) << s.screen();
    s.sendText("fg");
    s.sendKeys({"Enter"});
    // Everything is painted again, the box with the text typed so far included, and the field
    // goes on taking keys.
    ASSERT_TRUE(s.waitFor("Services available"));
    ASSERT_TRUE(s.waitFor("Search for:"));
    EXPECT_TRUE(s.waitFor("half typed"));
    EXPECT_EQ(s.screen().find(TmuxSession::SHELL_PROMPT), std::string::npos) << s.screen();
    s.sendText(" more");
    EXPECT_TRUE(s.waitFor("half typed more"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("No further matches"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("No further matches", false));
    quitAndCheckStatus(s);
}

TEST_F(JobControlTest, StopSignalFromOutsideAlsoComesBackAtTheNewSize) {
    TmuxSession s(config(true));
    ASSERT_TRUE(s.waitFor("Services available"));
    // tessa is the only child of the interactive shell.
    const int shell = s.panePid();
    ASSERT_GT(shell, 0);
    std::ifstream children("/proc/" + std::to_string(shell) + "/task/" + std::to_string(shell) +
                           "/children");
    int tessa = 0;
    ASSERT_TRUE(children >> tessa) << "no child of the shell";
    ASSERT_EQ(::kill(tessa, SIGTSTP), 0);
    ASSERT_TRUE(s.waitFor("Stopped"));
    ASSERT_TRUE(waitForPrompt(s));
    s.resize(100, 30);
    s.sendText("stty size");
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("\n30 100"));
    ASSERT_TRUE(waitForPrompt(s));
    s.sendText("fg");
    s.sendKeys({"Enter"});
    // Without a key pressed, the screen is built for the new size.
    std::string screen;
    EXPECT_TRUE(s.waitUntil(
        [](const std::string& shown) {
            return row(shown, 28).find("Q: Quit Tessaron") != std::string::npos;
        },
        "no key bar on row 28", &screen));
    EXPECT_NE(row(screen, 0).find("\u2510"), std::string::npos) << screen;
    EXPECT_NE(row(screen, 28).find("Q: Quit Tessaron"), std::string::npos) << screen;
    quitAndCheckStatus(s);
}

TEST_F(JobControlTest, CtrlZInAnOutsideCommandLeavesItTheTerminalWhenItGoesOn) {
    // The shell of Alt-D is a script that waits for a line: Ctrl-Z stops it with tessa, and
    // after fg it has the terminal in its normal mode, with nothing of tessa painted over it.
    const fs::path child = dir_.write("child.sh",
                                      "#!/bin/sh\necho CHILD-WAITING\nread line\n"
                                      "echo \"CHILD-GOT-$line\"\nsleep 1\n");
    fs::permissions(child, fs::perms::owner_all);
    TmuxSession::Config c = config(true);
    for (auto& [name, value] : c.environment)
        if (name == "SHELL") value = child.string();
    TmuxSession s(c);
    ASSERT_TRUE(s.waitFor("Services available"));
    s.sendKeys({"M-d"});
    ASSERT_TRUE(s.waitFor("CHILD-WAITING"));
    s.sendKeys({"C-z"});
    ASSERT_TRUE(s.waitFor("Stopped"));
    ASSERT_TRUE(waitForPrompt(s));
    s.sendText("fg");
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor(std::string(TmuxSession::SHELL_PROMPT) + "fg\n"));
    s.sendText("hello");
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("CHILD-GOT-hello"));
    EXPECT_EQ(s.screen().find("\u2502 System Call \u2502"), std::string::npos) << s.screen();
    // When the command ends, tessa's screen comes back.
    ASSERT_TRUE(s.waitFor("Services available"));
    quitAndCheckStatus(s);
}

TEST_F(JobControlTest, CtrlZWithoutJobControlGoesOnAtOnce) {
    // Under sh -c there is no shell to come back to: the stop signal is discarded and tessa
    // stays on the screen, taking keys.
    TmuxSession s(config(false));
    ASSERT_TRUE(s.waitFor("Services available"));
    s.sendKeys({"C-z"});
    s.sendKeys({"Escape"});
    ASSERT_TRUE(s.waitFor("Do you really want to quit Tessaron?"));
    s.sendKeys({"y"});
    EXPECT_EQ(s.waitForExit(), 0) << s.screen();
    EXPECT_TRUE(s.waitFor("[tty echo icanon ]"));
}

}  // namespace
}  // namespace tessa
