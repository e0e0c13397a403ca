// The help boxes of the real tessa in tmux with the demo: F1 in each list shows the entries of
// that list's key bar (both pages) and describes Home and End as the list moves; the letter view
// describes them as the text moves.
#include <gtest/gtest.h>
#include <sstream>

#include "tests/support/terminal_home.h"
#include "tests/support/tmux_session.h"

namespace tessa {
namespace {

using test::TmuxSession;

// The rows FIRST to LAST of SCREEN.
std::vector<std::string> rows(const std::string& screen, int first, int last) {
    std::vector<std::string> out;
    std::istringstream in(screen);
    std::string line;
    for (int row = 0; std::getline(in, line); ++row)
        if (row >= first && row <= last) out.push_back(line);
    return out;
}

// The entries of the key bar (rows 20 to 22 of an 80x24 screen): texts such as "A: Addressbook"
// that stand apart by two or more blanks.
std::vector<std::string> barEntries(const std::string& screen) {
    std::vector<std::string> out;
    for (std::string line : rows(screen, 20, 22)) {
        // The desktop's frame stands at both ends.
        for (const char* frame : {"\u2502"}) {
            for (std::size_t at; (at = line.find(frame)) != std::string::npos;)
                line.replace(at, std::string(frame).size(), " ");
        }
        std::size_t at = 0;
        while ((at = line.find_first_not_of(' ', at)) != std::string::npos) {
            std::size_t end = line.find("  ", at);
            if (end == std::string::npos) end = line.size();
            out.push_back(line.substr(at, end - at));
            at = end;
        }
    }
    return out;
}

struct HelpCase {
    const char* name;
    // Keys that lead from the service list to the window, each with a text that shows the
    // window is up after it.
    std::vector<std::pair<const char*, const char*>> steps;
    bool hasBar;
    bool twoPages;
};

void PrintTo(const HelpCase& c, std::ostream* os) {
    *os << c.name;
}

class HelpScreenTest : public testing::TestWithParam<HelpCase> {
  protected:
    test::TerminalHome home_;
};

TEST_P(HelpScreenTest, HelpBoxNamesTheKeysOfTheKeyBar) {
    const HelpCase& c = GetParam();
    TmuxSession s(home_.config());
    ASSERT_TRUE(s.waitFor("Services available"));
    for (const auto& [key, shown] : c.steps) {
        s.sendKeys({key});
        ASSERT_TRUE(s.waitFor(shown)) << key;
    }
    // The address book reaches over the bar and draws its own key lines there.
    std::vector<std::string> bar;
    if (c.hasBar) bar = barEntries(s.screen());
    if (c.twoPages) {
        s.sendKeys({">"});
        ASSERT_TRUE(s.waitFor(": back..."));
        for (const std::string& e : barEntries(s.screen())) bar.push_back(e);
        s.sendKeys({">"});
        ASSERT_TRUE(s.waitFor(": more..."));
    }
    if (c.hasBar) {
        ASSERT_GE(bar.size(), 3u) << s.screen();
    }
    s.sendKeys({"F1"});
    ASSERT_TRUE(s.waitFor("Keys of this list:"));
    const std::string screen = s.screen();
    std::string box;
    for (const std::string& line : rows(screen, 0, 19)) box += line + "\n";
    for (const std::string& entry : bar) {
        // The second page's way back is the first page's ">" entry.
        if (entry == ">: back...") continue;
        EXPECT_NE(box.find(entry), std::string::npos) << entry << "\n" << screen;
    }
    EXPECT_NE(screen.find("Home: First entry"), std::string::npos) << screen;
    EXPECT_NE(screen.find("End: Last entry"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("of screen"), std::string::npos) << screen;
    s.sendKeys({"x"});
    EXPECT_TRUE(s.waitFor("Keys of this list:", false));
}

const HelpCase kHelpCases[] = {
    {"ServiceList", {}, true, false},
    {"AreaList", {{"d", "Message Areas (2)"}}, true, true},
    {"LetterList", {{"d", "Message Areas (2)"}, {"Enter", "Letters in Test Area"}}, true, true},
    {"AddressBook", {{"a", "\u2524Addressbook\u251c"}}, false, false},
};
INSTANTIATE_TEST_SUITE_P(Lists, HelpScreenTest, testing::ValuesIn(kHelpCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(LetterViewHelpScreenTest, HomeAndEndMoveTheText) {
    test::TerminalHome home;
    TmuxSession s(home.config());
    ASSERT_TRUE(s.waitFor("Services available"));
    s.sendKeys({"d"});
    ASSERT_TRUE(s.waitFor("Message Areas (2)"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Letters in Test Area"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("F1 or ? - Help"));
    s.sendKeys({"F1"});
    ASSERT_TRUE(s.waitFor("Home: Start of letter"));
    EXPECT_TRUE(s.waitFor("End: End of letter"));
    EXPECT_EQ(s.screen().find("of screen"), std::string::npos) << s.screen();
    EXPECT_NE(s.screen().find("R: Reply to letter"), std::string::npos) << s.screen();
    s.sendKeys({"x"});
    EXPECT_TRUE(s.waitFor("Home: Start of letter", false));
}

}  // namespace
}  // namespace tessa
