// The real tessa in tmux, as a user sees it: the desktop, the service list, help, the shell,
// quitting, resizing and a terminal that is too small.
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>

#include "tests/support/temp_dir.h"
#include "tests/support/terminal_home.h"
#include "tests/support/tmux_session.h"

namespace tessa {
namespace {

namespace fs = std::filesystem;
using test::TmuxSession;

// A user directory with a prepared tessa.rc and an empty temporary directory for the run.
class ScreenTest : public testing::Test {
  protected:
    // The default 80x24 is the smallest screen the program accepts, so tests that give no size run
    // right at that limit. OPTIONS holds whole configuration lines, each ended by a newline.
    TmuxSession::Config config(const std::string& options = "", int columns = 80,
                               int lines = 24) const {
        return home_.config(options, columns, lines);
    }

    // Only meaningful once the program has ended, so the tests call it after waitForExit().
    bool tmpIsEmpty() const { return home_.tempIsEmpty(); }

    static std::string row(const std::string& screen, int row) {
        return test::screenRow(screen, row);
    }

    test::TerminalHome home_;
    // Refers into home_, so it must stay declared after it: members are initialised in declaration
    // order.
    const test::TempDir& dir_ = home_.dir();
};

TEST_F(ScreenTest, DesktopWelcomeAndServiceListAppear) {
    TmuxSession s(config());
    ASSERT_TRUE(s.waitFor("Services available"));
    const std::string screen = s.screen();
    EXPECT_NE(row(screen, 0).find("\u250C\u2500\u2524Tessaron Offline Mail Reader 1.2\u251C"),
              std::string::npos)
        << screen;
    EXPECT_NE(screen.find("Welcome to Tessaron Offline Mail Reader!"), std::string::npos);
    for (const char* entry :
         {"Offline Mail Packets", "Mail Files/Databases", "Reply Packet Manager", "Demo Service"})
        EXPECT_NE(screen.find(entry), std::string::npos) << entry << "\n" << screen;
    // The desktop is shaded with the light shade and framed with line characters, never
    // with raw bytes of the PC code page.
    EXPECT_NE(row(screen, 1).find("\u2591\u2591\u2591"), std::string::npos) << screen;
    // "M-" is the customary way to print a byte with its high bit set, so finding it would mean a
    // raw code page byte reached the screen in that form.
    EXPECT_EQ(screen.find("M-"), std::string::npos) << screen;
    // The key bar of the service list.
    EXPECT_NE(row(screen, 20).find("A: Addressbook"), std::string::npos) << screen;
    EXPECT_NE(row(screen, 21).find("P: Packets"), std::string::npos) << screen;
    EXPECT_NE(row(screen, 22).find("D: Demo"), std::string::npos) << screen;
    EXPECT_NE(row(screen, 22).find("Q: Quit Tessaron"), std::string::npos) << screen;
}

// The entry and its key are looked for separately, because the list and the key bar are different
// parts of the screen.
TEST_F(ScreenTest, OmitDemoServiceDropsTheDemoEntryAndItsKey) {
    TmuxSession s(config("OmitDemoService: Yes\n"));
    ASSERT_TRUE(s.waitFor("Services available"));
    const std::string screen = s.screen();
    EXPECT_EQ(screen.find("Demo Service"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("D: Demo"), std::string::npos) << screen;
}

TEST_F(ScreenTest, HelpKeysShowTheHelpBoxAndAnyKeyClosesIt) {
    TmuxSession s(config());
    ASSERT_TRUE(s.waitFor("Services available"));
    // Both keys run in one session, so the second round also shows that closing the box left the
    // program ready for the next key.
    for (const char* helpKey : {"F1", "?"}) {
        s.sendKeys({helpKey});
        ASSERT_TRUE(s.waitFor("Keys working throughout the program:")) << helpKey;
        const std::string screen = s.screen();
        EXPECT_NE(screen.find("Alt-D: Invoke shell"), std::string::npos) << screen;
        EXPECT_NE(screen.find("Alt-X: Exit immediately"), std::string::npos) << screen;
        EXPECT_NE(screen.find("Q: Quit Tessaron"), std::string::npos) << "key bar stays";
        s.sendKeys({"x"});
        // The box has to be gone before the next round, or the wait for its text could be met by
        // the old box.
        ASSERT_TRUE(s.waitFor("Keys working throughout the program:", false)) << helpKey;
        EXPECT_TRUE(s.waitFor("Offline Mail Packets"));
    }
}

TEST_F(ScreenTest, ShellKeyRunsTheShellAndTheScreenComesBack) {
    // The shell's output is drawn over when the desktop returns, so a file it leaves behind is the
    // lasting proof that it ran.
    const fs::path marker = dir_.path() / "shell-ran";
    // The script ends with a successful echo and so exits with 0, unlike the one in the failing
    // shell test.
    const fs::path shell = dir_.write(
        "shell.sh", "#!/bin/sh\necho started > '" + marker.string() + "'\necho SHELL-OUTPUT\n");
    ::chmod(shell.c_str(), 0755);
    TmuxSession::Config c = config();
    // Replaces the value of the SHELL entry already in the environment list. The reference
    // matters: a copy would leave c unchanged.
    for (auto& [name, value] : c.environment)
        if (name == "SHELL") value = shell.string();
    TmuxSession s(c);
    ASSERT_TRUE(s.waitFor("Services available"));
    s.sendKeys({"M-d"});
    ASSERT_TRUE(s.waitFor("Offline Mail Packets"));
    // The desktop is drawn again after the shell, over whatever the shell wrote.
    ASSERT_TRUE(s.waitFor("SHELL-OUTPUT", false));
    EXPECT_TRUE(fs::exists(marker)) << s.screen();
    EXPECT_TRUE(s.waitFor("Welcome to Tessaron Offline Mail Reader!"));
    EXPECT_EQ(s.screen().find("System Call"), std::string::npos) << s.screen();
}

TEST_F(ScreenTest, FailingShellSaysItFailedWithItsStatus) {
    const fs::path shell = dir_.write("shell.sh", "#!/bin/sh\nexit 3\n");
    ::chmod(shell.c_str(), 0755);
    TmuxSession::Config c = config();
    for (auto& [name, value] : c.environment)
        if (name == "SHELL") value = shell.string();
    TmuxSession s(c);
    ASSERT_TRUE(s.waitFor("Services available"));
    s.sendKeys({"M-d"});
    // The 3 comes from the script's "exit 3", so the real exit status has to reach the message.
    ASSERT_TRUE(s.waitFor("shell failed with exit status 3."));
    s.sendKeys({"Enter"});
    EXPECT_TRUE(s.waitFor("shell failed with exit status 3.", false));
    EXPECT_TRUE(s.waitFor("Services available"));
}

TEST_F(ScreenTest, QuitQuestionNoStaysYesLeavesATidyTerminal) {
    TmuxSession s(config());
    ASSERT_TRUE(s.waitFor("Services available"));
    s.sendKeys({"Escape"});
    ASSERT_TRUE(s.waitFor("Do you really want to quit Tessaron?"));
    // The brackets mark the preselected answer, the one Enter alone would give.
    EXPECT_NE(s.screen().find("[Yes]"), std::string::npos) << s.screen();
    s.sendKeys({"n"});
    // Without this wait, the question asked by the next key could not be told from the one just
    // answered.
    ASSERT_TRUE(s.waitFor("Do you really want to quit Tessaron?", false));
    EXPECT_TRUE(s.waitFor("Services available"));
    s.sendKeys({"q"});
    ASSERT_TRUE(s.waitFor("Do you really want to quit Tessaron?"));
    s.sendKeys({"y"});
    EXPECT_EQ(s.waitForExit(), 0) << s.screen();
    // A full-screen program turns echo and line input (icanon) off to read single keys; both must
    // be on again after it ends.
    EXPECT_TRUE(s.waitFor("[tty echo icanon ]")) << "the terminal is back in its normal mode";
    EXPECT_EQ(s.screen().find("Services available"), std::string::npos) << s.screen();
    EXPECT_TRUE(tmpIsEmpty()) << "the work directory is removed";
}

// M-x is tmux's name for Alt-X. The exit status is 0, the same as after a confirmed quit.
TEST_F(ScreenTest, AltXEndsWithoutTheQuitQuestion) {
    TmuxSession s(config());
    ASSERT_TRUE(s.waitFor("Services available"));
    s.sendKeys({"M-x"});
    EXPECT_EQ(s.waitForExit(), 0) << s.screen();
    EXPECT_EQ(s.screen().find("Do you really want"), std::string::npos) << s.screen();
    EXPECT_TRUE(tmpIsEmpty());
}

TEST_F(ScreenTest, FilterAndSearchAskForTheirTexts) {
    TmuxSession s(config());
    ASSERT_TRUE(s.waitFor("Services available"));
    s.sendKeys({"|"});
    ASSERT_TRUE(s.waitFor("Filter on:"));
    s.sendText("files");
    s.sendKeys({"Enter"});
    // "files" is typed in lower case yet keeps "Mail Files/Databases", so the filter ignores case,
    // and an entry without the word disappears.
    ASSERT_TRUE(s.waitFor("Offline Mail Packets", false));
    EXPECT_NE(s.screen().find("Mail Files/Databases"), std::string::npos) << s.screen();
    s.sendKeys({"|"});
    ASSERT_TRUE(s.waitFor("Filter on:"));
    s.sendText("nothing");
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("No match"));
    s.sendKeys({"Enter"});
    // This entry does not contain "files" either, so its return shows that the failed filter also
    // removed the earlier one.
    ASSERT_TRUE(s.waitFor("Offline Mail Packets"));
    s.sendKeys({"/"});
    ASSERT_TRUE(s.waitFor("Search for:"));
    s.sendText("zzz");
    s.sendKeys({"Enter"});
    EXPECT_TRUE(s.waitFor("No further matches"));
}

TEST_F(ScreenTest, ResizeRedrawsAtTheNewSizeAndTooSmallShowsTheMessage) {
    TmuxSession s(config());
    ASSERT_TRUE(s.waitFor("Services available"));
    s.resize(100, 30);
    ASSERT_TRUE(s.waitFor("Q: Quit Tessaron"));
    ASSERT_TRUE(s.waitFor("Services available"));
    // The frame reaches the new right edge and bottom, with the key bar above the bottom.
    std::string screen;
    // The texts awaited above were on the screen before the resize too; this is the check tied to
    // the new height of 30 lines.
    EXPECT_TRUE(test::waitForServiceFrame(s, 30, &screen));
    EXPECT_EQ(screen.find("M-"), std::string::npos) << screen;
    s.resize(70, 20);
    ASSERT_TRUE(s.waitFor("A screen at least 80x24 is required."));
    // Exactly the minimum size must be accepted, and the program must have kept running while the
    // screen was too small.
    s.resize(80, 24);
    ASSERT_TRUE(s.waitFor("Services available"));
    EXPECT_TRUE(s.waitFor("A screen at least 80x24 is required.", false));
    s.sendKeys({"M-x"});
    EXPECT_EQ(s.waitForExit(), 0);
}

TEST_F(ScreenTest, LargerScreenCentresTheWelcomeBox) {
    TmuxSession s(config("", 132, 43));
    ASSERT_TRUE(s.waitFor("Services available"));
    const std::string screen = s.screen();
    const std::string line = row(screen, 3);
    // 56 columns centred on 132: the box starts at column 66 - 28.
    const std::size_t at = line.find("\u2502       Welcome");
    // Has to stop the test here: with npos as the bound, the loop below would read past the end of
    // the line.
    ASSERT_NE(at, std::string::npos) << screen;
    // Count characters, not bytes, up to the box.
    int column = 0;
    // In UTF-8 every byte after a character's first has the form 10xxxxxx, so masking with 0xC0
    // gives 0x80 and it is not counted. A light shade is the three bytes E2 96 91, of which only
    // E2 adds a column.
    for (std::size_t i = 0; i < at; ++i)
        if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++column;
    EXPECT_EQ(column, 66 - 28);
    // Row 41 is the last but one of 43 rows counted from 0, just as row 22 is on a 24-line screen.
    EXPECT_NE(row(screen, 41).find("Q: Quit Tessaron"), std::string::npos) << screen;
}

// Too small at the start ends the program with status 1, while shrinking a running one only shows
// the message until there is room again. The terminal modes and the temporary directory must be
// left as tidy as after a normal quit.
TEST_F(ScreenTest, TooSmallTerminalAtStartEndsWithTheSizeMessage) {
    TmuxSession s(config("", 70, 20));
    EXPECT_EQ(s.waitForExit(), 1) << s.screen();
    EXPECT_TRUE(s.waitFor("Error: A screen at least 80x24 is required."));
    EXPECT_TRUE(s.waitFor("[tty echo icanon ]"));
    EXPECT_TRUE(tmpIsEmpty());
}

}  // namespace
}  // namespace tessa
