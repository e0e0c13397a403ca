// Writing letters with a real outside editor (a shell script) into the test format's reply
// driver: replies, netmail, unedited and over-quoted letters, permission, print and save.
#include "ui/letter_composer.h"

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

#include "app/commands.h"

#include "core/area_list.h"
#include "core/letter_list.h"
#include "core/read_status.h"

#include "tests/support/process.h"
#include "tests/support/scoped_env.h"
#include "tests/support/service_fixture.h"
#include "tests/ui/scripted_dialogs.h"

namespace tessa {
namespace {

namespace fs = std::filesystem;

// The program around composition, answering from a script.
class ScriptedHost : public ComposeHost {
  public:
    std::function<void(const ReplyBoxSpec&, ReplyFields&)> editFields;
    bool acceptBox = true;
    std::deque<int> picks;
    std::function<void()> onTaglineBox, onAddressBook;
    std::vector<std::string> commands;
    int repliesChanged = 0, lastreadChanged = 0, taglineBoxes = 0;
    ReplyBoxSpec lastSpec;
    ReplyFields lastFields;

    bool replyBox(const ReplyBoxSpec& spec, ReplyFields& fields) override {
        lastSpec = spec;
        if (editFields) editFields(spec, fields);
        lastFields = fields;
        return acceptBox;
    }
    int pickArea(PickMode) override {
        if (picks.empty()) return -1;
        const int p = picks.front();
        picks.pop_front();
        return p;
    }
    void showAddressBook() override {
        if (onAddressBook) onAddressBook();
    }
    void showTaglineBox() override {
        ++taglineBoxes;
        if (onTaglineBox) onTaglineBox();
    }
    int runCommand(const std::string& line) override {
        commands.push_back(line);
        return tessa::runCommand(line);
    }
    void restoreCurrentArea() override {}
    std::vector<bool> changes;  // lettersChanged calls: whether the list became empty
    void lettersChanged(bool empty) override { changes.push_back(empty); }
    void redraw() override {}
    void markRepliesChanged() override { ++repliesChanged; }
    void markLastreadChanged() override { ++lastreadChanged; }
    ConsoleCharset console() const override { return {}; }
    bool utf8 = false;
    bool utf8Terminal() const override { return utf8; }
};

// Each line of the current letter as one display line, quoted when it begins with '>'.
std::vector<BodyLine> plainLines(LetterList* letters) {
    std::vector<BodyLine> lines;
    std::istringstream in(letters->text());
    for (std::string line; std::getline(in, line);) {
        const bool quoted = !line.empty() && line[0] == '>';
        const bool tear = line.rfind("--- ", 0) == 0;
        lines.push_back({line, !tear, quoted, quoted ? 1 : -1});
    }
    return lines;
}

class LetterComposerTest : public test::ServiceTest {
  protected:
    LetterComposerTest() {
        fs::create_directory(dir_ / "save");
        setDir(Opt::save, "save");
        options_.set(Opt::LoginName, "Test User");
        options_.set(Opt::ToAll, "All");
        options_.set(Opt::QuoteHeaderFido, "-=> @O wrote to @R <=-@N");
        options_.set(Opt::QuoteHeaderInternet, "On @D, @O wrote:@N");
        options_.set(Opt::QuoteOMeter, "50");
        options_.set(Opt::OverlongReplyLines, "quote");
        useEditor("printf \"My answer\\n\" >>");
        test::testService().areas[0].letters[0].text = "First line\n> quoted before\n--- Tosser\n";
        host_.onTaglineBox = [this] { composer_.setTagline("A tagline"); };
    }

    // EDITOR as a shell command that gets the file name as its last word.
    void useEditor(const std::string& command) {
        editorScript_ = command;
        options_.set(Opt::editor, ("sh -c '" + command + " \"$0\"'").c_str());
    }

    // Opens the service and the letter list of AREA at letter INDEX.
    void openAt(int area, int index) {
        openService();
        openArea(area).setCurrent(index);
    }

    // The replies stored in the reply area: "from|to|subject" and the text of each.
    std::vector<std::pair<std::string, std::string>> replies() {
        std::unique_ptr<LetterList> saved = std::move(letters_);
        const int current = areas().current();
        areas().setCurrent(REPLY_AREA);
        std::unique_ptr<LetterList> list = areas().openLetters();
        std::vector<std::pair<std::string, std::string>> out;
        for (int i = 0; i < list->count(); ++i) {
            list->setCurrent(i);
            const LetterHeader& h = list->header();
            out.push_back({h.from() + "|" + h.to() + "|" + h.subject(), list->text()});
        }
        list.reset();
        areas().setCurrent(current);
        letters_ = std::move(saved);
        if (letters_) mgr_->setLetterList(letters_.get());
        return out;
    }

    std::string editorScript_;
    test::ScriptedDialogs dialogs_;
    test::DialogsGuard guard_{dialogs_};
    ScriptedHost host_;
    LetterComposer composer_{*mgr_, options_, host_,
                             [this](int) { return plainLines(mgr_->letterList()); }};
};

TEST_F(LetterComposerTest, ReplyQuotesTheLetterAndEndsWithTaglineAndTearLine) {
    openAt(1, 0);
    composer_.reply(false);
    const auto stored = replies();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].first, "Test User|Ann Smith|Re: Zebra");
    EXPECT_EQ(stored[0].second,
              "-=> Ann Smith wrote to All <=-\n\n"
              " AS> First line\n"
              ">> quoted before\n"
              "My answer\n"
              "\n... A tagline\n"
              "--- " +
                  mgr_->versionText() + "\n");
    EXPECT_EQ(host_.taglineBoxes, 1);
    EXPECT_EQ(host_.repliesChanged, 1);
    EXPECT_EQ(host_.lastreadChanged, 1);
    EXPECT_TRUE(letters_->header(0).statusWord() & STATUS_REPLIED);
    // The editor got the reply file in the work directory, its name quoted.
    ASSERT_EQ(host_.commands.size(), 1u);
    EXPECT_NE(host_.commands[0].find(test::shellQuote((dir_ / "work" / "1.001").string())),
              std::string::npos)
        << host_.commands[0];
    // The quote header counts as quoted too ('>' in its first five characters): 64 of 75
    // characters. Esc goes on with the letter, which is then converted for storing.
    EXPECT_EQ(dialogs_.shown,
              (std::vector<std::string>{"query:85% of your reply consists of quoted text! Re-edit?",
                                        "info:Saving letter..."}));
    EXPECT_FALSE(composer_.taglineText());
}

// "Grüße — ✓ ж 日本" as the editor of a UTF-8 terminal writes it.
constexpr const char* kWorld =
    "Gr\xC3\xBC\xC3\x9F"
    "e \xE2\x80\x94 \xE2\x9C\x93 \xD0\xB6 "
    "\xE6\x97\xA5\xE6\x9C\xAC";

// On a UTF-8 terminal the editor gets UTF-8, and an 8-bit area gets its own set after the user
// saw what it lacks and chose to store it so.
TEST_F(LetterComposerTest, UtfEightTerminalShowsTheReplacedCharactersBeforeStoring) {
    host_.utf8 = true;
    options_.set(Opt::QuoteOMeter, "100");
    options_.set(Opt::SkipTaglineBox, "Yes");
    // The letter is IBM PC text: "Grüße" and a box line.
    test::testService().areas[0].letters[0].text =
        "Gr\x81\xE1"
        "e \xC4\xC4\n";
    const fs::path script = dir_.write("editor.sh",
                                       "cp \"$1\" \"$(dirname \"$1\")/../seen.txt\"\n"
                                       "[ \"$(grep -c Gr \"$1\")\" -ge 2 ] || printf '%s\\n' '" +
                                           std::string(kWorld) + "' >> \"$1\"\n");
    useEditor("sh " + script.string());
    // Edit again; the unchanged letter is not cancelled; then stored so.
    dialogs_.queryAnswers = {1, 0, 0};
    openAt(1, 0);
    host_.editFields = [](const ReplyBoxSpec&, ReplyFields& f) {
        f.subject = "Re: \xE2\x82\xAC 5";
    };
    composer_.reply(false);

    EXPECT_EQ(dir_.read("seen.txt"),
              "-=> Ann Smith wrote to All <=-\n\n"
              " AS> Gr\xC3\xBC\xC3\x9F"
              "e \xE2\x94\x80\xE2\x94\x80\n" +
                  std::string(kWorld) + "\n");
    const std::string question =
        "query:Replaced: \xE2\x82\xAC \xE2\x86\x92 EUR, \xE2\x80\x94 "
        "\xE2\x86\x92 --, \xE2\x9C\x93 \xE2\x86\x92 ?";
    ASSERT_EQ(dialogs_.shown.size(), 4u);
    EXPECT_TRUE(dialogs_.shown[0].starts_with(question)) << dialogs_.shown[0];
    EXPECT_EQ(dialogs_.shown[1], "query:Letter was not edited! Cancel?");
    EXPECT_EQ(dialogs_.shown[2], dialogs_.shown[0]);
    EXPECT_EQ(dialogs_.shown[3], "info:Saving letter...");

    const auto stored = replies();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].first, "Test User|Ann Smith|Re: EUR 5");
    EXPECT_TRUE(
        stored[0].second.starts_with("-=> Ann Smith wrote to All <=-\n\n"
                                     " AS> Gr\x81\xE1"
                                     "e \xC4\xC4\n"
                                     "Gr\x81\xE1"
                                     "e -- ? zh ??\n"))
        << stored[0].second;
}

// A format that takes UTF-8 stores the letter as it was written, and asks nothing.
TEST_F(LetterComposerTest, UtfEightRepliesAreStoredAsWritten) {
    host_.utf8 = true;
    test::testService().utf8Replies = true;
    options_.set(Opt::QuoteOMeter, "100");
    options_.set(Opt::SkipTaglineBox, "Yes");
    useEditor("sh " +
              dir_.write("editor.sh", "printf '%s\\n' '" + std::string(kWorld) + "' > \"$1\"\n")
                  .string());
    openAt(1, 0);
    host_.editFields = [](const ReplyBoxSpec&, ReplyFields& f) {
        f.subject = "Re: " + std::string(kWorld);
    };
    composer_.reply(false);
    EXPECT_EQ(dialogs_.shown, (std::vector<std::string>{"info:Saving letter..."}));
    const auto stored = replies();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].first, "Test User|Ann Smith|Re: " + std::string(kWorld));
    EXPECT_EQ(stored[0].second, std::string(kWorld) + "\n\n--- " + mgr_->versionText() + "\n");

    // Its text is edited in UTF-8 again and stays so.
    useEditor("sh " + dir_.write("append.sh", "printf '\\320\\266\\n' >> \"$1\"\n").string());
    areas().setCurrent(REPLY_AREA);
    letters_ = areas().openLetters();
    mgr_->setLetterList(letters_.get());
    ASSERT_TRUE(composer_.editReplyBody());
    EXPECT_EQ(replies()[0].second,
              std::string(kWorld) + "\n\n\xD0\xB6\n--- " + mgr_->versionText() + "\n");
}

// Saved letters are in the terminal's encoding, whatever set the letter is in.
TEST_F(LetterComposerTest, SavedLettersAreUtfEightOnAUtfEightTerminal) {
    host_.utf8 = true;
    test::testService().areas[0].letters[0].from = "J\x94rg M\x81ller";
    test::testService().areas[0].letters[0].text =
        "Gr\x81\xE1"
        "e\n";
    openAt(1, 0);
    dialogs_.inputs = {{"saved.txt", EDIT_ENTER}};
    ASSERT_TRUE(composer_.printOrSave(LetterScope::This, false));
    const std::string saved = dir_.read("save/saved.txt");
    EXPECT_NE(saved.find(" From: J\xC3\xB6rg M\xC3\xBCller\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find(std::string(75, '-') + "\nGr\xC3\xBC\xC3\x9F"
                                                "e\n"),
              std::string::npos)
        << saved;
}

TEST_F(LetterComposerTest, ReplyToTheAddresseeAndSkippedTaglineBox) {
    options_.set(Opt::SkipTaglineBox, "Yes");
    openAt(1, 1);
    composer_.reply(true);
    const auto stored = replies();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].first, "Test User|You|Re: apple");
    EXPECT_EQ(host_.taglineBoxes, 0);
    EXPECT_NE(stored[0].second.find("My answer\n\n--- "), std::string::npos) << stored[0].second;
}

TEST_F(LetterComposerTest, NetmailReplyIsPrivateWithoutTaglineOrTearLine) {
    openAt(2, 0);
    composer_.reply(false);
    const auto stored = replies();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].first, "Test User|Fred|Re: hello");
    EXPECT_EQ(stored[0].second, "-=> Fred wrote to You <=-\n\n Fr> mail 0\nMy answer\n");
    EXPECT_TRUE(host_.lastSpec.netmail);
    EXPECT_EQ(host_.lastSpec.toggles, ReplyBoxSpec::Toggles::Netmail);
    EXPECT_EQ(host_.lastFields.flags & ATTR_PRIVATE, ATTR_PRIVATE);
    EXPECT_EQ(host_.taglineBoxes, 0);
}

TEST_F(LetterComposerTest, UnchangedLetterAsksWhetherToCancel) {
    struct Case {
        const char* editor;
        std::deque<int> answers;
        std::size_t stored;
        std::size_t editorRuns;
        const char* why;
    } cases[] = {
        {"true", {1}, 0, 1, "yes cancels"},
        {"true", {0}, 1, 1, "no stores the letter unedited"},
        {"true", {-1, 1}, 0, 2, "escape runs the editor again"},
        {"printf x >> \"$0\"; exit 1;", {1}, 0, 1, "a failing editor counts as unedited"},
    };
    for (const Case& c : cases) {
        useEditor(c.editor);
        options_.set(Opt::QuoteOMeter, "100");
        host_.commands.clear();
        dialogs_.shown.clear();
        dialogs_.queryAnswers = c.answers;
        if (!mgr_->areaList()) openAt(1, 3);
        const std::size_t before = replies().size();
        composer_.reply(false);
        EXPECT_EQ(replies().size() - before, c.stored) << c.why;
        EXPECT_EQ(host_.commands.size(), c.editorRuns) << c.why;
        ASSERT_FALSE(dialogs_.shown.empty()) << c.why;
        EXPECT_EQ(dialogs_.shown[0], "query:Letter was not edited! Cancel?") << c.why;
    }
    // Cancelled letters leave no file behind; the one stored belongs to the reply driver.
    std::size_t files = 0;
    for (const auto& e : fs::directory_iterator(dir_ / "work"))
        files += e.path().filename().string().rfind("1.", 0) == 0;
    EXPECT_EQ(files, 1u);
}

TEST_F(LetterComposerTest, QuoteOMeterAsksWithTheShare) {
    // The editor leaves only the quote: "-=> Dora wrote to All <=-" (26 characters with the
    // line feed, quoted by its '>'), the empty line (1) and " Do> text 3" (12): 38 of 39, 97%.
    useEditor("touch");
    options_.set(Opt::QuoteOMeter, "20");
    dialogs_.queryAnswers = {1, 0};
    openAt(1, 3);
    composer_.reply(false);
    const std::string question = "query:97% of your reply consists of quoted text! Re-edit?";
    EXPECT_EQ(dialogs_.shown,
              (std::vector<std::string>{question, question, "info:Saving letter..."}));
    EXPECT_EQ(host_.commands.size(), 2u);
    EXPECT_EQ(replies().size(), 1u);

    // At the meter's value nothing is asked.
    dialogs_.shown.clear();
    options_.set(Opt::QuoteOMeter, "97 percent");
    composer_.reply(false);
    EXPECT_EQ(dialogs_.shown, std::vector<std::string>{"info:Saving letter..."});
    EXPECT_EQ(replies().size(), 2u);
}

TEST_F(LetterComposerTest, RefusedAndCancelledCompositions) {
    test::testService().areas[0].flags |= AREA_READONLY;
    openAt(1, 0);
    composer_.reply(false);
    EXPECT_EQ(dialogs_.shown, std::vector<std::string>{"info:Sorry, this is a read-only area."});
    EXPECT_TRUE(host_.commands.empty());

    host_.acceptBox = false;
    openArea(2).setCurrent(0);
    composer_.reply(false);
    EXPECT_TRUE(host_.commands.empty());
    EXPECT_TRUE(replies().empty());
    EXPECT_TRUE(fs::is_empty(dir_ / "work"));
}

TEST_F(LetterComposerTest, NewLetterThroughThePicker) {
    host_.picks = {1};
    openAt(2, 0);
    host_.editFields = [](const ReplyBoxSpec&, ReplyFields& f) { f.subject = "Own subject"; };
    composer_.newLetter(-1);
    const auto stored = replies();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].first, "Test User|All|Own subject");
    EXPECT_EQ(stored[0].second, "My answer\n\n... A tagline\n--- " + mgr_->versionText() + "\n");
    // The picker's Esc writes nothing.
    composer_.newLetter(-1);
    EXPECT_EQ(replies().size(), 1u);
}

TEST_F(LetterComposerTest, NewLetterAndForwardKeepTheRecipientPickedBefore) {
    // The address book hands a name over before E or F starts the letter; the composition
    // uses it and drops it when it ends.
    struct Case {
        const char* why;
        bool forward;
    };
    openAt(1, 0);
    for (const Case c : {Case{"new letter", false}, Case{"forward", true}}) {
        SCOPED_TRACE(c.why);
        host_.picks = {1};
        composer_.setPresets("Bob Person", TextEncoding::console(false), NetAddress(),
                             "From the book", TextEncoding::console(false));
        if (c.forward) {
            composer_.forward();
        } else {
            composer_.newLetter(1);
        }
        EXPECT_EQ(host_.lastFields.to, "Bob Person");
        EXPECT_FALSE(composer_.presetTo().has_value());
        EXPECT_FALSE(composer_.presetSubject().has_value());
    }
    const auto stored = replies();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].first, "Test User|Bob Person|From the book");
}

TEST_F(LetterComposerTest, ForwardDefusesTearLines) {
    host_.picks = {2};
    bool addressBookShown = false;
    host_.onAddressBook = [&] {
        addressBookShown = true;
        NetAddress a;
        a.set("2:250/1");
        composer_.setPresets("Gina", TextEncoding::console(false), a, std::nullopt,
                             TextEncoding::console(false));
    };
    openAt(1, 0);
    composer_.forward();
    EXPECT_TRUE(addressBookShown);
    EXPECT_EQ(host_.lastFields.to, "Gina");
    EXPECT_EQ(host_.lastFields.address, "2:250/1");
    const auto stored = replies();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].first, "Test User|Gina|Zebra");
    EXPECT_EQ(stored[0].second,
              " * Forward from area Echo Area\n\n"
              " * Originally on: 1 Jan 26  12:00:00\n"
              " * Originally by: Ann Smith\n"
              " * Originally to: All\n"
              " * Original subj: Zebra\n\n"
              "First line\n> quoted before\n-!- Tosser\n"
              "\n * End of Forward\n"
              "My answer\n");
}

TEST_F(LetterComposerTest, StoredRepliesGetANewHeaderANewTextOrGo) {
    options_.set(Opt::SkipTaglineBox, "Yes");
    openAt(1, 0);
    composer_.reply(false);
    ASSERT_EQ(replies().size(), 1u);
    const std::string text = replies()[0].second;

    // The header in the reply box; the text stays.
    openArea(REPLY_AREA).setCurrent(0);
    host_.editFields = [](const ReplyBoxSpec&, ReplyFields& f) {
        f.to = "Somebody";
        f.subject = "New subject";
    };
    dialogs_.shown.clear();
    composer_.editReplyHeader(false);
    ASSERT_EQ(replies().size(), 1u);
    EXPECT_EQ(replies()[0].first, "Test User|Somebody|New subject");
    EXPECT_EQ(replies()[0].second, text);
    EXPECT_EQ(host_.changes, std::vector<bool>{false});
    EXPECT_EQ(dialogs_.shown, std::vector<std::string>{"info:Saving letter..."});

    // The text in the editor: unchanged gives false, a change is stored. The text is prepared
    // for the editor and saved back after it either way.
    const std::vector<std::string> prepareAndSave = {"info:Preparing letter...",
                                                     "info:Saving letter..."};
    useEditor("true");
    dialogs_.shown.clear();
    EXPECT_FALSE(composer_.editReplyBody());
    EXPECT_EQ(replies()[0].second, text);
    EXPECT_EQ(dialogs_.shown, prepareAndSave);
    // The editor sees the text without the tear line, which comes back after the new text.
    const std::string tearLine = "--- " + mgr_->versionText() + "\n";
    ASSERT_TRUE(text.ends_with("\n" + tearLine)) << text;
    const std::string body = text.substr(0, text.size() - tearLine.size());
    useEditor("cp \"$0\" \"" + (dir_ / "seen.txt").string() + "\"; printf \"P.S.\\n\" >>");
    dialogs_.shown.clear();
    EXPECT_TRUE(composer_.editReplyBody());
    EXPECT_EQ(dir_.read("seen.txt"), body);
    EXPECT_EQ(replies()[0].second, body + "P.S.\n" + tearLine);
    EXPECT_EQ(dialogs_.shown, prepareAndSave);

    // Deleting asks first; the last reply gone leaves the area.
    dialogs_.queryAnswers = {0, 1};
    composer_.deleteReply();
    EXPECT_EQ(replies().size(), 1u);
    composer_.deleteReply();
    EXPECT_TRUE(replies().empty());
    EXPECT_EQ(host_.changes.back(), true);
    EXPECT_GE(host_.repliesChanged, 4);
}

TEST_F(LetterComposerTest, MovedReplyCarriesOnlyTheFlagsOfItsNewArea) {
    options_.set(Opt::SkipTaglineBox, "Yes");
    // The stored reply's attribute word.
    auto storedFlags = [this] {
        openArea(REPLY_AREA).setCurrent(0);
        return letters_->header().attributes();
    };
    // A netmail reply with Crash and Hold on.
    openAt(2, 0);
    host_.editFields = [](const ReplyBoxSpec&, ReplyFields& f) {
        f.flags |= ATTR_CRASH | ATTR_HOLD;
    };
    composer_.reply(false);
    ASSERT_EQ(replies().size(), 1u);
    EXPECT_EQ(storedFlags(), ATTR_PRIVATE | ATTR_CRASH | ATTR_HOLD);
    host_.editFields = nullptr;

    // Edited in its own area it keeps them.
    composer_.editReplyHeader(false);
    EXPECT_EQ(host_.lastFields.flags & (ATTR_CRASH | ATTR_HOLD), ATTR_CRASH | ATTR_HOLD);
    EXPECT_EQ(storedFlags(), ATTR_PRIVATE | ATTR_CRASH | ATTR_HOLD);

    // Moved into the echo area, which has no toggles and no private letters: none is left.
    host_.picks = {1};
    composer_.editReplyHeader(true);
    EXPECT_EQ(host_.lastSpec.toggles, ReplyBoxSpec::Toggles::None);
    EXPECT_EQ(host_.lastFields.flags, 0);
    EXPECT_EQ(storedFlags(), 0);

    // Moved back into netmail it is private again.
    host_.picks = {2};
    composer_.editReplyHeader(true);
    EXPECT_EQ(storedFlags(), ATTR_PRIVATE);
}

TEST_F(LetterComposerTest, AreaWithoutPublicLettersTakesOnlyPrivateOnes) {
    options_.set(Opt::SkipTaglineBox, "Yes");
    test::testService().areas[0].flags |= AREA_PRIVATE_ONLY;
    auto storedFlags = [this] {
        openArea(REPLY_AREA).setCurrent(0);
        return letters_->header().attributes();
    };
    // A reply there offers no choice and is private.
    openAt(1, 0);
    composer_.reply(false);
    ASSERT_EQ(replies().size(), 1u);
    EXPECT_EQ(host_.lastSpec.toggles, ReplyBoxSpec::Toggles::None);
    EXPECT_EQ(host_.lastFields.flags, ATTR_PRIVATE);
    EXPECT_EQ(storedFlags(), ATTR_PRIVATE);

    // Moved into netmail and back, it keeps only the private flag.
    host_.editFields = [](const ReplyBoxSpec&, ReplyFields& f) { f.flags |= ATTR_CRASH; };
    host_.picks = {2};
    composer_.editReplyHeader(true);
    EXPECT_EQ(storedFlags(), ATTR_PRIVATE | ATTR_CRASH);
    host_.editFields = [](const ReplyBoxSpec&, ReplyFields& f) { f.flags &= ~ATTR_PRIVATE; };
    host_.picks = {1};
    composer_.editReplyHeader(true);
    EXPECT_EQ(storedFlags(), ATTR_PRIVATE);
}

TEST_F(LetterComposerTest, SavingAppendsLettersToTheSaveDirectory) {
    openAt(1, 0);
    dialogs_.inputs = {{"saved.txt", EDIT_ENTER}};
    ASSERT_TRUE(composer_.printOrSave(LetterScope::This, false));
    const std::string saved = dir_.read("save/saved.txt");
    EXPECT_EQ(saved.substr(0, 77), "\n" + std::string(75, '=') + "\n");
    EXPECT_NE(saved.find(" Area: Echo Area\n"), std::string::npos);
    EXPECT_NE(saved.find(" From: Ann Smith\n"), std::string::npos);
    EXPECT_NE(saved.find(std::string(75, '-') + "\nFirst line\n> quoted before\n-!- Tosser\n"),
              std::string::npos);

    // The name is offered again; a second save appends.
    dialogs_.inputs = {{"saved.txt", EDIT_ENTER}};
    ASSERT_TRUE(composer_.printOrSave(LetterScope::Listed, false));
    const std::string again = dir_.read("save/saved.txt");
    EXPECT_EQ(again.substr(0, saved.size()), saved);
    std::size_t rules = 0;
    for (std::size_t at = again.find(std::string(75, '=')); at != std::string::npos;
         at = again.find(std::string(75, '='), at + 75))
        ++rules;
    EXPECT_EQ(rules, 6u);

    dialogs_.shown.clear();
    dialogs_.inputs = {{"none.txt", EDIT_ENTER}};
    EXPECT_FALSE(composer_.printOrSave(LetterScope::Marked, false));
    EXPECT_EQ(dialogs_.shown.back(), "warning:No marked message found");
    EXPECT_FALSE(fs::exists(dir_ / "save" / "none.txt"));
}

TEST_F(LetterComposerTest, SaveNamesAreAbsoluteUnderHomeOrInTheSaveDirectory) {
    openAt(1, 0);
    const std::string home = (dir_ / "home").string();
    fs::create_directory(home);
    std::optional<test::ScopedEnv> atHome(std::in_place, "HOME", home.c_str());
    const std::string absolute = (dir_ / "absolute.txt").string();
    struct Case {
        std::string typed;
        fs::path written;
    } cases[] = {{absolute, absolute},
                 {"~/at-home.txt", dir_ / "home" / "at-home.txt"},
                 {"C:\\dos.txt", dir_ / "save" / "C:\\dos.txt"},
                 {"sub-name.txt", dir_ / "save" / "sub-name.txt"}};
    for (const Case& c : cases) {
        dialogs_.inputs = {{c.typed, EDIT_ENTER}};
        EXPECT_TRUE(composer_.printOrSave(LetterScope::This, false)) << c.typed;
        EXPECT_TRUE(fs::exists(c.written)) << c.typed;
    }
    atHome.reset();
    // Esc at the name writes nothing.
    dialogs_.inputs = {{"never.txt", EDIT_ESCAPE}};
    EXPECT_FALSE(composer_.printOrSave(LetterScope::This, false));
    EXPECT_FALSE(fs::exists(dir_ / "save" / "never.txt"));
    // No name, or a file that cannot be made, says why nothing was saved.
    dialogs_.shown.clear();
    dialogs_.inputs = {{"", EDIT_ENTER}, {"no/such/dir/x.txt", EDIT_ENTER}};
    EXPECT_FALSE(composer_.printOrSave(LetterScope::This, false));
    EXPECT_FALSE(composer_.printOrSave(LetterScope::This, false));
    EXPECT_EQ(
        dialogs_.shown,
        (std::vector<std::string>{
            "input:Append to file:", "info:No file name: nothing saved", "input:Append to file:",
            "warning:Could not append to " + (dir_ / "save" / "no/such/dir/x.txt").string() +
                ": No such file or directory"}));
}

TEST_F(LetterComposerTest, PrintingRunsThePrintCommandOnTheFile) {
    openAt(1, 0);
    EXPECT_FALSE(composer_.printConfigured());
    EXPECT_EQ(dialogs_.shown,
              std::vector<std::string>{"warning:Configure your print command first"});
    options_.set(Opt::print, ("cp -t " + test::shellQuote(dir_.path().string()) + " ").c_str());
    ASSERT_TRUE(composer_.printOrSave(LetterScope::This, true));
    const std::string printed = dir_.read("Tessaron.prt");
    EXPECT_EQ(printed.substr(0, 76), std::string(75, '=') + "\n");
    EXPECT_EQ(printed.substr(printed.size() - 2), "\n\n");
    EXPECT_FALSE(fs::exists(dir_ / "work" / "Tessaron.prt"));
}

}  // namespace
}  // namespace tessa
