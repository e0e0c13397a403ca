// The states of the interface on a screen in memory: where Enter and the back keys lead from
// each screen, and the key bar and help each shows.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "ui/keys.h"

#include "tests/ui/desktop_session.h"

namespace tessa {
namespace {

using test::Shot;

// A letter of two MIME parts, so that the letter view offers its parts.
constexpr const char* kMimeText =
    "MIME-Version: 1.0\n"
    "Content-Type: multipart/mixed; boundary=\"b\"\n"
    "\n"
    "--b\n"
    "Content-Type: text/plain\n"
    "\n"
    "hello\n"
    "--b\n"
    "Content-Type: text/plain; name=\"notes.txt\"\n"
    "\n"
    "notes\n"
    "--b--\n";

class InterfaceStatesTest : public testing::Test, protected test::DesktopSession {
  protected:
    // One echo area of two letters ("apple" first), with an offline configuration and, when
    // BULLETINS, two bulletins that show as the service opens.
    test::TestService service(bool bulletins = false) {
        test::TestService s;
        test::TestArea echo{"1", "ECHO", "Echo Area", AREA_ACTIVE, {}};
        echo.letters = {
            {"Ann Smith", "All", "apple", kMimeText, 10, 0, false},
            {"Bob Jones", "You", "mango", "plain\n", 11, 0, true},
        };
        s.areas = {echo};
        s.offlineConfig = true;
        if (bulletins) {
            env_.dir().write("service/BULL1.TXT", "first bulletin\n");
            env_.dir().write("service/BULL2.TXT", "second bulletin\n");
            s.bulletins = {"BULL1.TXT", "BULL2.TXT"};
        }
        return s;
    }

    // What the screen and the interface show at one moment.
    struct Seen {
        State state = State::None;
        State under = State::None;
        Shot shot;
    };
    void see(std::vector<Seen>& seen) {
        screen_.then([this, &seen] {
            seen.push_back({ui_->currentState(), ui_->previousState(), {screen_.text()}});
        });
    }
};

// A screen reached by KEYS from the area list, and where the back key leads from it.
struct BackCase {
    const char* name;
    bool bulletins;
    std::vector<int> keys;
    State reached, under;
    const char* shownThere;
    const char* hiddenThere;  // of the screen under it, or null
    State afterBack;
    const char* shownAfter;  // the screen under it, with its key bar
};

const BackCase kBackCases[] = {
    {"LettersToAreas",
     false,
     {key::Enter},
     State::Letters,
     State::Areas,
     "Letters in Echo Area",
     "Message Areas (2)",
     State::Areas,
     "Q: Quit Tessaron"},
    {"ViewToLetters",
     false,
     {key::Enter, key::Enter},
     State::LetterView,
     State::Letters,
     "Subj: apple",
     "Q: Back to area list",
     State::Letters,
     "Q: Back to area list"},
    {"BookOverAreas",
     false,
     {'A'},
     State::AddressBook,
     State::Areas,
     "Q: Quit addressbook",
     "O: Offline configuration",
     State::Areas,
     "O: Offline configuration"},
    {"BookOverLetters",
     false,
     {key::Enter, 'A'},
     State::AddressBook,
     State::Letters,
     "Q: Quit addressbook",
     "Q: Back to area list",
     State::Letters,
     "Q: Back to area list"},
    {"BookOverView",
     false,
     {key::Enter, key::Enter, 'A'},
     State::AddressBook,
     State::LetterView,
     "Q: Quit addressbook",
     "Subj: apple",
     State::LetterView,
     "Subj: apple"},
    {"ConfigOverAreas",
     false,
     {'O'},
     State::OfflineConfig,
     State::Areas,
     "[Space] to toggle",
     "L: Long/short area list",
     State::Areas,
     "O: Offline configuration"},
    {"PartsOverView",
     false,
     {key::Enter, key::Enter, 'I'},
     State::MimeParts,
     State::LetterView,
     "Parts of the letter",
     "Subj: apple",
     State::LetterView,
     "Subj: apple"},
    {"AnsiViewOfLetter",
     false,
     {key::Enter, key::Enter, 'V'},
     State::AnsiView,
     State::LetterView,
     "ANSI View: apple",
     "Subj: apple",
     State::LetterView,
     "Subj: apple"},
    {"BulletinAtOpen",
     true,
     {},
     State::AnsiView,
     State::Areas,
     "ANSI View: BULL1.TXT",
     "Message Areas (2)",
     State::Areas,
     "O: Offline configuration"},
    {"BulletinList",
     true,
     {key::Escape, 'B'},
     State::Bulletins,
     State::Areas,
     "BULL2.TXT",
     nullptr,
     State::Areas,
     "O: Offline configuration"},
    {"BulletinFromList",
     true,
     {key::Escape, 'B', key::Enter},
     State::AnsiView,
     State::Bulletins,
     "ANSI View: BULL1.TXT",
     "BULL2.TXT",
     State::Bulletins,
     "BULL2.TXT"},
};

class StateBackTest : public InterfaceStatesTest, public testing::WithParamInterface<BackCase> {};

TEST_P(StateBackTest, LeadsToTheScreenItCameFrom) {
    const BackCase& c = GetParam();
    std::vector<Seen> seen;
    for (const int k : c.keys) screen_.type({k});
    see(seen);
    screen_.type({key::Escape});
    see(seen);
    screen_.type({key::Exit});
    start(service(c.bulletins));
    ui_->mainLoop();

    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].state, c.reached);
    EXPECT_EQ(seen[0].under, c.under);
    EXPECT_TRUE(seen[0].shot.has(c.shownThere)) << seen[0].shot.text;
    if (c.hiddenThere) {
        EXPECT_FALSE(seen[0].shot.has(c.hiddenThere)) << seen[0].shot.text;
    }
    EXPECT_EQ(seen[1].state, c.afterBack);
    EXPECT_TRUE(seen[1].shot.has(c.shownAfter)) << seen[1].shot.text;
    EXPECT_FALSE(seen[1].shot.has(c.shownThere)) << "it is gone\n" << seen[1].shot.text;
    EXPECT_EQ(screen_.keysLeft(), 0u);
}

INSTANTIATE_TEST_SUITE_P(States, StateBackTest, testing::ValuesIn(kBackCases),
                         [](const auto& p) { return std::string(p.param.name); });

// Bulletins shown one after another as the service opens: Right and Enter go on, Left goes back,
// going on from the last one shows the areas.
TEST_F(InterfaceStatesTest, BulletinsAtOpenStepWithTheArrowKeys) {
    std::vector<Seen> seen;
    see(seen);
    for (const int k : {key::Right, key::Left, key::Enter, key::Right}) {
        screen_.type({k});
        see(seen);
    }
    screen_.type({key::Exit});
    start(service(true));
    ui_->mainLoop();

    ASSERT_EQ(seen.size(), 5u);
    const char* shown[] = {"BULL1.TXT", "BULL2.TXT", "BULL1.TXT", "BULL2.TXT"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(seen[i].state, State::AnsiView) << i;
        EXPECT_TRUE(seen[i].shot.has(shown[i])) << i << "\n" << seen[i].shot.text;
    }
    EXPECT_EQ(seen[4].state, State::Areas);
    EXPECT_TRUE(seen[4].shot.has("Message Areas (2)")) << seen[4].shot.text;
}

// A bulletin shown as the service opens, before any key was read, has the screen to itself:
// no cell of the desktop under it is drawn over its text when the first key is read.
TEST_F(InterfaceStatesTest, BulletinAtOpenShowsNothingOfTheDesktop) {
    std::vector<Seen> seen;
    see(seen);
    screen_.type({key::Exit});
    start(service(true));
    ui_->mainLoop();

    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].state, State::AnsiView);
    EXPECT_EQ(seen[0].shot.line(0), " ANSI View: BULL1.TXT") << seen[0].shot.text;
    EXPECT_EQ(seen[0].shot.line(1), "first bulletin") << seen[0].shot.text;
    for (int row = 2; row < 24; ++row) EXPECT_EQ(seen[0].shot.line(row), "") << row;
}

// A service opened from the service list goes back there and is closed; the service list asks
// before the program ends.
TEST_F(InterfaceStatesTest, AreasOfAServiceFromTheListGoBackToIt) {
    std::vector<Seen> seen;
    bool closed = false;
    see(seen);
    screen_.type({key::Escape});
    see(seen);
    screen_.then([&] { closed = env_.mgr().areaList() == nullptr; });
    screen_.type({'Q'});
    see(seen);
    screen_.type({'N'});
    see(seen);
    screen_.type({'Q', 'Y'});
    start(service(), false);
    ui_->mainLoop();

    ASSERT_EQ(seen.size(), 4u);
    EXPECT_TRUE(seen[0].shot.has("O: Offline configuration    Q: Back to service(s)"))
        << seen[0].shot.text;
    EXPECT_EQ(seen[1].state, State::Services);
    EXPECT_TRUE(seen[1].shot.has("Services available")) << seen[1].shot.text;
    EXPECT_TRUE(seen[1].shot.has("Q: Quit Tessaron")) << seen[1].shot.text;
    EXPECT_TRUE(closed);
    EXPECT_TRUE(seen[2].shot.has("Do you really want to quit Tessaron?")) << seen[2].shot.text;
    EXPECT_EQ(seen[3].state, State::Services);
    EXPECT_FALSE(seen[3].shot.has("Do you really want to quit")) << seen[3].shot.text;
    EXPECT_FALSE(ui_->ended()) << "only leaving a service named at the start ends the run";
    EXPECT_EQ(screen_.keysLeft(), 0u);
}

// A service opened from the file list: leaving its areas returns there and asks about what was
// read, as for a file or base; leaving the file list returns to the services.
TEST_F(InterfaceStatesTest, ServiceFromTheFileListReturnsToIt) {
    env_.options().set(Opt::HudsonMsgBase, serve(service()).c_str());
    env_.mgr().setReplyPacker(&packer_);
    std::vector<Seen> seen;
    screen_.type({'F'});
    see(seen);
    screen_.type({key::Enter});
    see(seen);
    screen_.type({key::Enter, key::Enter, key::Escape, key::Escape, key::Escape});
    see(seen);
    screen_.type({'N'});
    see(seen);
    screen_.type({key::Escape});
    see(seen);
    screen_.type({'Q', 'Y'});
    showServices();
    ui_->mainLoop();

    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0].state, State::Files);
    EXPECT_TRUE(seen[0].shot.has("Hudson Message Base")) << seen[0].shot.text;
    EXPECT_EQ(seen[1].state, State::Areas);
    EXPECT_TRUE(seen[1].shot.has("Message Areas (2)")) << seen[1].shot.text;
    EXPECT_TRUE(seen[2].shot.has("Save lastread pointers?")) << seen[2].shot.text;
    EXPECT_EQ(seen[3].state, State::Files);
    EXPECT_TRUE(seen[3].shot.has("Hudson Message Base")) << seen[3].shot.text;
    EXPECT_EQ(env_.mgr().areaList(), nullptr) << "the service is closed";
    EXPECT_EQ(seen[4].state, State::Services);
    EXPECT_TRUE(seen[4].shot.has("Services available")) << seen[4].shot.text;
    EXPECT_EQ(screen_.keysLeft(), 0u);
}

// An entry of the file list that does not open leaves the list as it was, with the reason.
TEST_F(InterfaceStatesTest, FileThatDoesNotOpenStaysInTheList) {
    env_.options().set(Opt::HudsonMsgBase, env_.path("nothing").c_str());
    std::vector<Seen> seen;
    std::string error;
    screen_.type({'F', key::Enter});
    see(seen);
    screen_.then([&] { error = env_.mgr().errorText(); });
    screen_.type({key::Enter});
    see(seen);
    screen_.type({key::Exit});
    showServices();
    ui_->mainLoop();

    ASSERT_EQ(seen.size(), 2u);
    ASSERT_FALSE(error.empty());
    EXPECT_TRUE(seen[0].shot.has(error)) << seen[0].shot.text;
    EXPECT_TRUE(seen[0].shot.has("[Ok]")) << seen[0].shot.text;
    EXPECT_EQ(seen[1].state, State::Files);
    EXPECT_FALSE(seen[1].shot.has("[Ok]")) << seen[1].shot.text;
    EXPECT_TRUE(seen[1].shot.has("Hudson Message Base")) << seen[1].shot.text;
}

// The help box of a screen reached by KEYS from the area list: the keys it names, and the
// screen as it was once the box is closed.
struct HelpCase {
    const char* name;
    std::vector<int> keys;
    const char* help;
    const char* notHelp;  // a key of another screen
};

const HelpCase kHelpCases[] = {
    {"Areas", {}, "L: Long/short area list", "[Space] to toggle"},
    {"OfflineConfig", {'O'}, "[Space] to toggle", "L: Long/short area list"},
    {"AnsiView",
     {key::Enter, key::Enter, 'V'},
     "Only when viewing bulletins:",
     "Keys of this list:"},
    {"BookOverAreas", {'A'}, "Q: Quit addressbook", "L: Long/short area list"},
};

class StateHelpTest : public InterfaceStatesTest, public testing::WithParamInterface<HelpCase> {};

TEST_P(StateHelpTest, NamesTheKeysOfTheScreenAndClosesToIt) {
    const HelpCase& c = GetParam();
    std::vector<Seen> seen;
    for (const int k : c.keys) screen_.type({k});
    see(seen);
    screen_.type({'?'});
    see(seen);
    screen_.type({key::Escape});
    see(seen);
    screen_.type({key::Exit});
    start(service());
    ui_->mainLoop();

    ASSERT_EQ(seen.size(), 3u);
    const Shot& help = seen[1].shot;
    EXPECT_TRUE(help.has(c.help)) << help.text;
    EXPECT_FALSE(help.has(c.notHelp)) << help.text;
    EXPECT_EQ(seen[2].state, seen[0].state);
    EXPECT_EQ(seen[2].shot.text, seen[0].shot.text);
}

INSTANTIATE_TEST_SUITE_P(States, StateHelpTest, testing::ValuesIn(kHelpCases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace tessa
