// The walk through a message base on the screen that the base terminal tests share.
#include "tests/support/base_screens.h"

#include <gtest/gtest.h>

#include "tests/support/terminal_home.h"

namespace tessa::test {

// Walks through a message base in a terminal session by sending keys and waiting for text that
// shows the next screen is up. openBase ends at the area list, and readFirstLetterAndLeave goes on
// from there, so a changed ending in openBase also changes where the second walk starts.
void openBase(TmuxSession& s, const BaseScreens& base) {
    ASSERT_TRUE(s.waitFor("Mail Files/Databases"));
    s.sendKeys({"f"});
    ASSERT_TRUE(s.waitFor("File or Database"));
    ASSERT_TRUE(s.waitFor(base.fileListLine));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Message Areas"));
    ASSERT_TRUE(s.waitFor(base.localArea));
}

void readFirstLetterAndLeave(TmuxSession& s, const BaseScreens& base, const std::string& answer) {
    // A failed ASSERT in openBase returns from openBase alone; this wrapper ends the walk here
    // too.
    ASSERT_NO_FATAL_FAILURE(openBase(s, base));
    EXPECT_NE(s.screen().find(base.otherArea), std::string::npos) << s.screen();
    s.sendKeys({"|"});
    ASSERT_TRUE(s.waitFor("Filter on:"));
    s.sendText(base.localArea);
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor(base.otherArea, false));
    // With the list filtered, Enter opens the local area wherever the full list had placed it.
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor(std::string("Letters in ") + base.localArea));
    EXPECT_NE(s.screen().find("Second local"), std::string::npos) << s.screen();

    s.sendKeys({"|"});
    ASSERT_TRUE(s.waitFor("Filter on:"));
    s.sendText("First local");
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Second local", false));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Subj: First local"));
    const std::string screen = s.screen();
    EXPECT_NE(screenRow(screen, 1).find("From: Ann Sender"), std::string::npos) << screen;
    EXPECT_NE(screenRow(screen, 2).find("To: All"), std::string::npos) << screen;
    // The base's own coding of the lines does not show.
    EXPECT_EQ(screenRow(screen, 5), "Hello from the base") << screen;
    EXPECT_EQ(screenRow(screen, 6), "Second line") << screen;

    // One q each for the letter, the letter list and the area list, after which the closing
    // question appears.
    s.sendKeys({"q", "q", "q"});
    ASSERT_TRUE(s.waitFor("Save lastread pointers?"));
    s.sendKeys({answer});
    ASSERT_TRUE(s.waitFor("File or Database"));
}

}  // namespace tessa::test
