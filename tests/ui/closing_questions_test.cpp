// The questions on leaving an area list, with scripted answers and a recording mail service.
#include "ui/closing_questions.h"

#include <gtest/gtest.h>

#include "tests/ui/scripted_dialogs.h"

namespace tessa {
namespace {

// Records what was saved; each save answers as told.
class RecordingService : public MailService {
  public:
    // Failed and Refused both bring a warning, but differ in the answer of saveStatus: after
    // Failed the service stays open, after Refused it may close.
    SaveOutcome readStatusResult = SaveOutcome::Stored;
    bool marksResult = true;
    bool repliesHaveArea = true;
    bool replyPacketResult = true;
    bool demo = false;
    std::string error;  // what errorText says
    // Kept in call order. Comparing the whole list proves both what was saved and that nothing
    // else was.
    std::vector<std::string> calls;

    bool openDemo() override { return true; }
    std::string errorText() const override { return error; }
    void closeService() override { calls.push_back("close"); }
    bool isDemo() const override { return demo; }
    bool isReplyInfo() const override { return false; }
    std::vector<std::string> bulletins() const override { return {}; }
    int areaCount() const override { return 1; }
    bool anyAreaMarked() const override { return false; }
    bool anyListedAreaMarked() const override { return false; }
    bool keepsReadBit() const override { return true; }
    bool keepsMarkBits() const override { return true; }
    bool hasReplyDriver() const override { return true; }
    SaveOutcome saveReadStatus() override {
        // Noted before the result is returned, so an attempt that fails is listed as well.
        calls.push_back("status");
        return readStatusResult;
    }
    bool saveAreaMarks() override {
        calls.push_back("marks");
        return marksResult;
    }
    // A plain question that changes nothing, so it is not recorded among the calls.
    bool allRepliesHaveArea() override { return repliesHaveArea; }
    bool storeReplyPacket() override {
        calls.push_back("replies");
        return replyPacketResult;
    }
    void updatePacketStatistics() override { calls.push_back("statistics"); }
};

// Three answers are needed: NO goes on without saving, while ESC calls the closing off.
constexpr int YES = 1, NO = 0, ESC = -1;

// One run of saveStatus: the state returned to, what has changed, the scripted answers and the
// results of the service, followed by the answer, calls and dialogs expected.
struct StatusCase {
    State returnState;
    bool lastread, marks;
    // One answer for each question expected; a row that must not ask has an empty list.
    std::vector<int> answers;
    SaveOutcome statusResult;
    bool marksResult;
    bool expected;
    std::vector<std::string> calls;
    std::vector<std::string> shown;
    // Also serves as the name of the test case, so it may hold letters, digits and underscores but
    // no blanks.
    const char* why;
};

// The state decides as much as the flags do. Going back to Packets updates the statistics after a
// save or when nothing changed, but not after NO; Files leaves them alone; ReplyManager skips the
// question on lastread pointers but still asks about area marks. ESC gives false with no calls.
const StatusCase kStatusCases[] = {
    {State::Packets,
     true,
     false,
     {YES},
     SaveOutcome::Stored,
     true,
     true,
     {"status", "statistics"},
     {"query:Save lastread pointers?"},
     "packet_saves_and_updates_statistics"},
    {State::Packets,
     true,
     false,
     {NO},
     SaveOutcome::Stored,
     true,
     true,
     {},
     {"query:Save lastread pointers?"},
     "no_saves_nothing"},
    {State::Files,
     true,
     false,
     {ESC},
     SaveOutcome::Stored,
     true,
     false,
     {},
     {"query:Save lastread pointers?"},
     "escape_cancels"},
    {State::Packets,
     false,
     false,
     {},
     SaveOutcome::Stored,
     true,
     true,
     {"statistics"},
     {},
     "unchanged_packet_still_counted"},
    {State::ReplyManager,
     true,
     false,
     {},
     SaveOutcome::Stored,
     true,
     true,
     {},
     {},
     "reply_information_never_asks"},
    {State::Files,
     true,
     false,
     {YES},
     SaveOutcome::Failed,
     true,
     false,
     {"status"},
     {"query:Save lastread pointers?", "warning:Unable to save lastread pointers!"},
     "nothing_stored_keeps_service_open"},
    {State::Files,
     true,
     false,
     {YES},
     SaveOutcome::Refused,
     true,
     true,
     {"status"},
     {"query:Save lastread pointers?", "warning:Unable to save lastread pointers!"},
     "refusing_driver_lets_it_close"},
    {State::ReplyManager,
     false,
     true,
     {YES},
     SaveOutcome::Stored,
     true,
     true,
     {"marks"},
     {"query:Save area marks?"},
     "marks_saved"},
    {State::ReplyManager,
     false,
     true,
     {ESC},
     SaveOutcome::Stored,
     true,
     false,
     {},
     {"query:Save area marks?"},
     "escape_at_marks_cancels"},
    {State::ReplyManager,
     false,
     true,
     {YES},
     SaveOutcome::Stored,
     false,
     false,
     {"marks"},
     {"query:Save area marks?", "warning:Unable to save area marks!"},
     "failed_marks_cancel"},
};

class SaveStatusTest : public testing::TestWithParam<StatusCase> {};

TEST_P(SaveStatusTest, AsksSavesAndAnswers) {
    const StatusCase& c = GetParam();
    RecordingService mail;
    mail.readStatusResult = c.statusResult;
    mail.marksResult = c.marksResult;
    test::ScriptedDialogs ask;
    ask.queryAnswers.assign(c.answers.begin(), c.answers.end());
    Options store;
    // The last flag stands for changed replies, which saveStatus is not asked to handle here.
    ClosingState state{c.returnState, c.lastread, c.marks, false};
    EXPECT_EQ(saveStatus(state, mail, ask, store), c.expected);
    // The calls are compared even when saving fails, since a failed attempt must be made once and
    // nothing may follow it.
    EXPECT_EQ(mail.calls, c.calls);
    EXPECT_EQ(ask.shown, c.shown);
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveStatusTest, testing::ValuesIn(kStatusCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.why); });

// Two runs share one state and one store, because the second depends on what the failure in the
// first left behind.
TEST(SaveStatusTest, OptionsAnswerAndAFailureSwitchesThemOff) {
    RecordingService mail;
    mail.readStatusResult = SaveOutcome::Failed;
    test::ScriptedDialogs ask;
    Options store;
    // The option takes the place of the question, so the first run needs no scripted answer.
    store.set(Opt::SaveLastreadPointers, "Yes");
    ClosingState state{State::Packets, true, false, false};
    EXPECT_FALSE(saveStatus(state, mail, ask, store));
    // A failed save turns the option off. Left on, it would repeat the same failing save on later
    // attempts without giving the user a way to say no.
    EXPECT_FALSE(store.getBool(Opt::SaveLastreadPointers));
    // The change is still unsaved, so the flag stays set and the second run has something to ask
    // about.
    EXPECT_TRUE(state.lastreadChanged);
    // Asked the next time.
    ask.queryAnswers = {NO};
    // NO avoids the save, which would fail again, and lets the list close.
    EXPECT_TRUE(saveStatus(state, mail, ask, store));
    EXPECT_EQ(ask.shown.back(), "query:Save lastread pointers?");
}

TEST(SaveStatusTest, AFailedSaveShowsTheReasonTheServiceGave) {
    for (const SaveOutcome result : {SaveOutcome::Failed, SaveOutcome::Refused}) {
        RecordingService mail;
        mail.readStatusResult = result;
        // A reason from the service replaces the general warning text that the cases with an empty
        // error expect.
        mail.error = "Mail file is locked by another program; statuses not saved.";
        test::ScriptedDialogs ask;
        ask.queryAnswers = {YES};
        Options store;
        ClosingState state{State::Files, true, false, false};
        // The result is ignored because it differs between the two outcomes: Failed gives false
        // and Refused gives true.
        saveStatus(state, mail, ask, store);
        // Stops the test here if no dialog came, as back() on an empty vector is undefined.
        ASSERT_FALSE(ask.shown.empty());
        EXPECT_EQ(ask.shown.back(), "warning:" + mail.error);
    }
}

TEST(SaveStatusTest, DemoMarksAreNeverSaved) {
    RecordingService mail;
    mail.demo = true;
    test::ScriptedDialogs ask;
    Options store;
    // Both lastread pointers and marks count as changed, so it is the demo service that must keep
    // the questions and saves away.
    ClosingState state{State::Services, true, true, false};
    EXPECT_TRUE(saveStatus(state, mail, ask, store));
    EXPECT_TRUE(ask.shown.empty());
    EXPECT_TRUE(mail.calls.empty());
}

TEST(SaveRepliesTest, Answers) {
    // YES and NO change their meaning with haveArea. Normally YES saves and NO closes without
    // saving. When a reply has no known area, YES discards the replies and closes, and NO keeps
    // the list open.
    struct {
        bool changed, haveArea, stored, auto_;
        std::vector<int> answers;
        // The changed flag is cleared once the replies are saved or discarded. After NO in the
        // ordinary case the list closes with the flag still set.
        bool expected, stillChanged;
        const char* why;
    } cases[] = {
        {false, true, true, false, {}, true, false, "nothing changed"},
        {true, true, true, false, {YES}, true, false, "saved"},
        {true, true, true, false, {NO}, true, true, "not saved but closes"},
        {true, true, true, false, {ESC}, false, true, "escape keeps open"},
        {true, true, false, false, {YES}, false, true, "failed save keeps open"},
        {true, false, true, false, {YES}, true, false, "unknown area discarded"},
        {true, false, true, false, {NO}, false, true, "unknown area kept"},
        {true, true, true, true, {}, true, false, "option answers yes"},
    };
    for (const auto& c : cases) {
        RecordingService mail;
        mail.repliesHaveArea = c.haveArea;
        mail.replyPacketResult = c.stored;
        test::ScriptedDialogs ask;
        ask.queryAnswers.assign(c.answers.begin(), c.answers.end());
        Options store;
        // As with the lastread pointers, the option answers YES, so that row has no scripted
        // answer.
        if (c.auto_) store.set(Opt::SaveReplies, "Yes");
        ClosingState state{State::Packets, false, false, c.changed};
        EXPECT_EQ(saveReplies(state, mail, ask, store), c.expected) << c.why;
        EXPECT_EQ(state.repliesChanged, c.stillChanged) << c.why;
        // Selects the row whose save was tried and failed. The other rows end without this
        // warning, and some show no dialog, so back() would have nothing to return.
        if (!c.stored && c.answers == std::vector<int>{YES}) {
            EXPECT_EQ(ask.shown.back(), "warning:Unable to save new replies!") << c.why;
            EXPECT_FALSE(store.getBool(Opt::SaveReplies)) << c.why;
        }
    }
}

}  // namespace
}  // namespace tessa
