// The Alt keys in the real tessa in tmux on a UTF-8 terminal: the letters whose code points are
// the meta forms of Alt-D, Alt-P, Alt-Q and Alt-X ("ä", "ð", "ñ", "ø") are typed characters,
// in a list and in its search field, while Alt sent as Esc and the letter keeps working.
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/terminal_home.h"
#include "tests/support/tmux_session.h"

namespace tessa {
namespace {

namespace fs = std::filesystem;
using test::TmuxSession;

TEST(AltKeysScreenTest, TypedLettersAreNoAltKeysAndEscLetterIs) {
    test::TerminalHome home;
    const fs::path marker = home.dir() / "shell-ran";
    const fs::path shell = home.dir().write(
        "shell.sh", "#!/bin/sh\necho ran >> '" + marker.string() + "'\necho SHELL-OUTPUT\n");
    ::chmod(shell.c_str(), 0755);
    TmuxSession::Config c = home.config();
    for (auto& [name, value] : c.environment)
        if (name == "SHELL") value = shell.string();
    TmuxSession s(c);
    ASSERT_TRUE(s.waitFor("Services available"));

    // In the list: no shell, no user program, no way back or out. The search box opening
    // afterwards shows that the four keys were read.
    s.sendText("äðñø");
    s.sendKeys({"/"});
    ASSERT_TRUE(s.waitFor("Search for:"));
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_EQ(s.screen().find("No user program"), std::string::npos) << s.screen();

    // In the search field they are text.
    s.sendText("äðñø");
    ASSERT_TRUE(s.waitFor("äðñø"));
    s.sendKeys({"Escape"});
    ASSERT_TRUE(s.waitFor("Search for:", false));
    EXPECT_FALSE(fs::exists(marker));

    // Alt-D as Esc and "d" runs the shell.
    s.sendKeys({"M-d"});
    ASSERT_TRUE(s.waitUntil([&marker](const std::string&) { return fs::exists(marker); },
                            "the shell to run"));
    ASSERT_TRUE(s.waitFor("Services available"));
    EXPECT_TRUE(test::quitFromServiceList(s));
}

}  // namespace
}  // namespace tessa
