// Composition screens of the real tessa in tmux with the demo: a name picked in the address book
// addresses the next new letter, the reply area's key bar and help box name its own keys, and
// the reply box and the other dialogs survive a change of the terminal's size.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/qwk_packet_builder.h"
#include "tests/support/terminal_home.h"
#include "tests/support/tmux_session.h"

namespace tessa {
namespace {

namespace fs = std::filesystem;
using test::screenRowWith;
using test::TmuxSession;

class CompositionScreenTest : public testing::Test {
  protected:
    TmuxSession::Config config() const {
        const fs::path editor =
            home_.dir().write("editor.sh", "#!/bin/sh\nprintf 'Some text.\\n' >> \"$1\"\n");
        ::chmod(editor.c_str(), 0755);
        TmuxSession::Config c = home_.config("ToAll: All\nSkipTaglineBox: Yes\n");
        c.environment.push_back({"EDITOR", editor.string()});
        c.environment.push_back({"VISUAL", editor.string()});
        return c;
    }

    static void openDemoAreas(TmuxSession& s) {
        ASSERT_TRUE(s.waitFor("Demo Service"));
        s.sendKeys({"D"});
        ASSERT_TRUE(s.waitFor("Message Areas (2)"));
    }

    // Writes a new letter with SUBJECT from the letter list of the demo's test area.
    static void writeLetter(TmuxSession& s, const std::string& subject) {
        s.sendKeys({"e"});
        ASSERT_TRUE(s.waitFor(" ? for addressbook "));
        s.sendText(subject);
        s.sendKeys({"Enter"});
        ASSERT_TRUE(s.waitFor(" ? for addressbook ", false));
        ASSERT_TRUE(s.waitFor("Letters in Test Area"));
    }

    test::TerminalHome home_;
};

TEST_F(CompositionScreenTest, NamePickedInTheAddressBookAddressesTheNewLetter) {
    fs::create_directories(home_.home() / "tessa");
    home_.dir().write("home/tessa/address.bk", "Bob Person\n\nCarla Other\n\n");
    TmuxSession s(config());
    openDemoAreas(s);
    s.sendKeys({"Down", "a"});
    ASSERT_TRUE(s.waitFor("\u2524Addressbook\u251c"));
    ASSERT_TRUE(s.waitFor("Carla Other"));
    s.sendKeys({"Home", "Enter"});
    ASSERT_TRUE(s.waitFor("\u2524Addressbook\u251c", false));
    s.sendKeys({"e"});
    ASSERT_TRUE(s.waitFor(" ? for addressbook "));
    EXPECT_TRUE(s.waitFor("  To: Bob Person"));
    s.sendKeys({"Escape"});
    ASSERT_TRUE(s.waitFor(" ? for addressbook ", false));
    // The name went with that letter: the next one is addressed as usual.
    s.sendKeys({"e"});
    ASSERT_TRUE(s.waitFor(" ? for addressbook "));
    EXPECT_TRUE(s.waitFor("  To: All"));
    s.sendKeys({"Escape"});
    ASSERT_TRUE(s.waitFor(" ? for addressbook ", false));
}

TEST_F(CompositionScreenTest, ReplyAreaNamesItsOwnKeysInKeyBarAndHelp) {
    TmuxSession s(config());
    openDemoAreas(s);
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Letters in Test Area"));
    writeLetter(s, "Stored one");
    s.sendKeys({"q"});
    ASSERT_TRUE(s.waitFor("Message Areas (2)"));
    s.sendKeys({"Home", "Enter"});
    ASSERT_TRUE(s.waitFor("Letters in Letters written by you"));
    EXPECT_TRUE(s.waitFor("E: Edit letter header"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Subj: Stored one"));
    s.sendKeys({"F1"});
    ASSERT_TRUE(s.waitFor("^E: Edit letter body"));
    const std::string help = s.screen();
    for (const char* line : {"E: Edit letter header", "D: move to Different area", "K: Kill letter",
                             "J: return from Jump to replies"})
        EXPECT_NE(help.find(line), std::string::npos) << line << "\n" << help;
    for (const char* line : {"R: Reply to letter", "N: Netmail reply", "E: Enter letter to area"})
        EXPECT_EQ(help.find(line), std::string::npos) << line << "\n" << help;
    s.sendKeys({"Escape"});
    ASSERT_TRUE(s.waitFor("^E: Edit letter body", false));
}

TEST_F(CompositionScreenTest, ReplyBoxStaysInFrontAcrossAResize) {
    TmuxSession s(config());
    openDemoAreas(s);
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Letters in Test Area"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Subj: Info  1"));
    s.sendKeys({"r"});
    ASSERT_TRUE(s.waitFor("Subj: Re: Info  1"));
    s.resize(100, 30);
    // The letter view is drawn for the new size and the box over it, still editing.
    ASSERT_TRUE(s.waitFor("Test Area" + std::string(70, ' ')));
    EXPECT_TRUE(s.waitFor("Subj: Re: Info  1"));
    EXPECT_TRUE(s.waitFor(" ? for addressbook "));
    // Between two fields the box is made again as wide as the new screen.
    s.sendKeys({"Up"});
    ASSERT_TRUE(s.waitFor("  To: Tessaron"));
    const std::string bottom = screenRowWith(s.screen(), " ? for addressbook ");
    const std::size_t end = bottom.rfind("\u2518");
    ASSERT_NE(end, std::string::npos) << s.screen();
    EXPECT_EQ(bottom.substr(end - 3 - 19, 19), " ? for addressbook ") << bottom;
    // The corner stands in screen column 98: count the characters before it.
    int column = 0;
    for (std::size_t i = 0; i < end; ++i) column += (bottom[i] & 0xC0) != 0x80;
    EXPECT_EQ(column, 98) << s.screen();
    s.sendKeys({"Escape"});
    ASSERT_TRUE(s.waitFor(" ? for addressbook ", false));
    EXPECT_TRUE(s.waitFor("Subj: Info  1"));
}

// Screen columns (characters, not bytes) before the first and after the last box border on the
// row of SCREEN that holds TEXT; {-1, -1} when no row does.
std::pair<int, int> boxMargins(const std::string& screen, const std::string& text) {
    const std::string row = screenRowWith(screen, text);
    const std::string border = "\u2502";
    const std::size_t at = row.find(text);
    if (at == std::string::npos) return {-1, -1};
    const std::size_t left = row.rfind(border, at), right = row.find(border, at);
    if (left == std::string::npos || right == std::string::npos) return {-1, -1};
    auto count = [](const std::string& part) {
        int n = 0;
        for (const char c : part) n += (c & 0xC0) != 0x80;
        return n;
    };
    return {count(row.substr(0, left)), count(row.substr(right + border.size()))};
}

TEST_F(CompositionScreenTest, DialogsMoveToTheMiddleOfAResizedScreen) {
    TmuxSession s(config());
    ASSERT_TRUE(s.waitFor("Services available"));
    struct Case {
        const char* key;
        const char* text;  // a row of the dialog
        const char* why;
    } cases[] = {
        {"Escape", "Do you really want to quit Tessaron?", "query box"},
        {"/", "Search for:", "input box"},
    };
    int columns = 80;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        s.sendKeys({c.key});
        ASSERT_TRUE(s.waitFor(c.text));
        columns = columns == 80 ? 110 : 80;
        s.resize(columns, columns == 80 ? 24 : 34);
        // The desktop is drawn for the new size and the dialog moves to its middle.
        std::pair<int, int> margins{-1, -1};
        const auto end = std::chrono::steady_clock::now() + TmuxSession::defaultTimeout();
        while (std::chrono::steady_clock::now() < end) {
            margins = boxMargins(s.screen(), c.text);
            if (margins.first >= 0 && std::abs(margins.first - margins.second) <= 1) break;
        }
        EXPECT_LE(std::abs(margins.first - margins.second), 1) << s.screen();
        EXPECT_GE(margins.first, 0) << s.screen();
        s.sendKeys({"Escape"});
        ASSERT_TRUE(s.waitFor(c.text, false));
    }
}

TEST_F(CompositionScreenTest, AddressBookFieldStaysInFrontAcrossAResize) {
    TmuxSession s(config());
    ASSERT_TRUE(s.waitFor("Services available"));
    s.sendKeys({"a"});
    ASSERT_TRUE(s.waitFor("Q: Quit addressbook"));
    s.sendKeys({"e"});
    s.sendText("Half typed");
    ASSERT_TRUE(s.waitFor("Half typed"));
    s.resize(100, 30);
    // The book is drawn again at the new width with the field over it, still being edited.
    ASSERT_TRUE(s.waitFor(" Name" + std::string(36, ' ') + "Address"));
    EXPECT_TRUE(s.waitFor("\u2502 Half typed"));
    s.sendText(" name");
    s.sendKeys({"Enter", "Enter"});
    EXPECT_TRUE(s.waitFor("Half typed name"));
}

TEST_F(CompositionScreenTest, FullSubjectFieldShowsItsStart) {
    // QWK keeps 25 characters of a subject; "Re: " and this one fill them exactly.
    test::QwkPacketBuilder packet;
    packet.bbsId("LIST").conference(0, "Main Board");
    test::QwkTestLetter letter;
    letter.subject = "[p5ml] karie kahimi b";
    letter.text = "Hello there\n";
    packet.letter(letter);
    const fs::path unpacked = home_.dir() / "unpacked";
    packet.write(unpacked);
    home_.zipPacket(unpacked, "LIST.QWK");

    TmuxSession s(config());
    ASSERT_TRUE(s.waitFor("Offline Mail Packets"));
    s.sendKeys({"p"});
    ASSERT_TRUE(s.waitFor("LIST.QWK"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Main Board"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Letters in Main Board"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Subj: [p5ml] karie kahimi b"));
    s.sendKeys({"r"});
    ASSERT_TRUE(s.waitFor(" ? for addressbook "));
    EXPECT_TRUE(s.waitFor("Subj: Re: [p5ml] karie kahimi b"));
    s.sendKeys({"Escape"});
    ASSERT_TRUE(s.waitFor(" ? for addressbook ", false));
}

TEST_F(CompositionScreenTest, EditedAgainAReplyKeepsOneTearLineAtItsEnd) {
    TmuxSession s(config());
    openDemoAreas(s);
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Letters in Test Area"));
    writeLetter(s, "Twice edited");
    s.sendKeys({"q"});
    ASSERT_TRUE(s.waitFor("Message Areas (2)"));
    s.sendKeys({"Home", "Enter"});
    ASSERT_TRUE(s.waitFor("Letters in Letters written by you"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Subj: Twice edited"));
    ASSERT_TRUE(s.waitFor("--- Tessaron/Linux 1.2"));
    // The editor adds its line again; the tear line follows it, once.
    s.sendKeys({"C-e"});
    ASSERT_TRUE(s.waitFor("Line:    1/4"));
    const std::string screen = s.screen();
    EXPECT_EQ(test::screenRow(screen, 5), "Some text.") << screen;
    EXPECT_EQ(test::screenRow(screen, 7), "Some text.") << screen;
    EXPECT_EQ(test::screenRow(screen, 8), "--- Tessaron/Linux 1.2") << screen;
    EXPECT_EQ(screen.find("--- Tessaron"), screen.rfind("--- Tessaron")) << screen;
}

}  // namespace
}  // namespace tessa
