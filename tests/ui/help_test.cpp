// Key bars, the help boxes drawn from the key tables, the letter view's table and the layout
// of the query box.
#include "ui/help.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

#include "ui/address_book_window.h"
#include "ui/dialog_boxes.h"
#include "ui/key_binding.h"
#include "ui/keys.h"
#include "ui/tagline_window.h"
#include "ui/viewer_keys.h"

#include "tests/support/temp_dir.h"
#include "tests/ui/scripted_dialogs.h"

namespace tessa {
namespace {

// The slot arguments are page, row and column, and a page is indexed by row * 3 + column: the demo
// entry in row 2, column 0 lands at 6. Action -1 marks an entry that only explains the bar, while
// Delete is the reverse case, an action with no text and no slot.
constexpr KeyBinding kTable[] = {
    {'A', 0, "A", ": Addressbook", barSlot(0, 0, 0), BarCondition::Always},
    {'D', 1, "D", ": Demo", barSlot(0, 2, 0), BarCondition::DemoShown},
    {'!', 2, "!", ": save replies now", barSlot(0, 0, 2), BarCondition::RepliesChanged},
    {'F', 3, "F", ": message status Flags", barSlot(1, 0, 0), BarCondition::Always},
    {key::Delete, 4, nullptr, nullptr, NO_SLOT, BarCondition::Always},
    {'Q', -1, "Q", ": Back to service(s)", barSlot(0, 2, 2), BarCondition::Always},
};

TEST(KeyBarTest, ConditionsDecideWhatShows) {
    // Entries marked Always must show even though this test answers false to everything.
    const BarPage none = barPage(kTable, 0, [](BarCondition) { return false; });
    EXPECT_STREQ(none[0].key, "A");
    EXPECT_EQ(none[6].key, nullptr) << "demo entry hidden";
    EXPECT_EQ(none[2].key, nullptr) << "save entry hidden";
    EXPECT_STREQ(none[8].description, ": Back to service(s)");
    const BarPage all = barPage(kTable, 0, [](BarCondition) { return true; });
    EXPECT_STREQ(all[6].description, ": Demo");
    EXPECT_STREQ(all[2].description, ": save replies now");
    // The one entry of page 1 is marked Always, so it has to show with no condition test supplied
    // at all.
    const BarPage second = barPage(kTable, 1, nullptr);
    EXPECT_STREQ(second[0].key, "F");
    EXPECT_TRUE(hasSecondPage(kTable));
}

TEST(KeyBarTest, OnlyKeysWithActionsAreFound) {
    // An entry with action -1 gives the same null as a key that is not in the table, so a caller
    // cannot tell the two apart.
    EXPECT_EQ(findKey(kTable, 'Q'), nullptr) << "Q only explains the bar";
    ASSERT_NE(findKey(kTable, key::Delete), nullptr);
    EXPECT_EQ(findKey(kTable, key::Delete)->action, 4);
    EXPECT_EQ(findKey(kTable, 'Z'), nullptr);
}

TEST(KeyBarTest, ColumnsFollowTheLayoutRule) {
    // Indices 0, 1 and 2 of each row are the three columns, so ">" at 5 and "Q" at 8 share the
    // third one, and its width is the larger of 10 and 21.
    BarPage page{};
    page[0] = {"A", ": Addressbook"};         // width 14
    page[1] = {"I", ": toggle area Info"};    // width 18
    page[5] = {">", ": more..."};             // width 10
    page[8] = {"Q", ": Back to service(s)"};  // width 21
    const BarColumns c = barColumns(page, 80);
    EXPECT_EQ(c.first, 1);
    // The third column is set from the right edge: 80 - 2 - 21 - 1 = 56.
    EXPECT_EQ(c.third, 80 - 2 - 21 - 1);
    // The second column gets half of the space the three widths leave, rounded down: 23 / 2 = 11,
    // so it starts at 14 + 11 + 1 = 26. It then ends before 44, clear of the third at 56.
    EXPECT_EQ(c.second, 14 + (80 - 2 - 14 - 21 - 18 - 2) / 2 + 1);
    EXPECT_LT(c.first + c.widths[0], c.second);
    EXPECT_LT(c.second + c.widths[1], c.third);
}

TEST(QueryLayoutTest, LongMessageWidensTheBoxAndAnswersStayEvenlySpaced) {
    const char* answers[] = {"Yes", "No"};
    const std::string message = "Do you really want to quit Tessaron?";
    const QueryLayout l = queryLayout(static_cast<int>(message.size()), answers, 80);
    // The message has 36 characters, so it asks for 40 columns. The answers would need only (3 +
    // 2) * 3 = 15 and do not count here.
    EXPECT_EQ(l.width, static_cast<int>(message.size()) + 4);
    EXPECT_EQ(l.messageColumn, 2);
    // 40 columns, a step of 13: "Yes" at 13 - 1, "No" at 26 - 1.
    EXPECT_EQ(l.columns, (std::vector<int>{12, 25}));
}

TEST(QueryLayoutTest, ShortMessageUsesTheAnswerWidth) {
    const char* answers[] = {"System", "Reply", "Both", "Quit"};
    const QueryLayout l = queryLayout(3, answers, 80);
    // The longest answer, "System" with 6 characters, plus 2, times one more than the four
    // answers, gives 40. The message would need just 3 + 4 = 7.
    EXPECT_EQ(l.width, (6 + 2) * 5);
    // Has to stop the test on a mismatch, because the loop below indexes up to element 3.
    ASSERT_EQ(l.columns.size(), 4u);
    for (std::size_t i = 1; i < 4; ++i) EXPECT_GT(l.columns[i], l.columns[i - 1] + 4);
}

TEST(QueryLayoutTest, MessagesWiderThanTheScreenAreCut) {
    const char* ok[] = {"Ok"};
    const QueryLayout l = queryLayout(79, ok, 80);
    EXPECT_LE(l.width, 76);
    // The message must be shortened as well as the box, so that two columns stay free at its right
    // end.
    EXPECT_LE(l.messageColumn + l.messageLength, l.width - 2);
    // An information box takes the message plus 6, as 10 gives 16 below, so 79 would ask for 85
    // and is held to 76.
    EXPECT_LE(infoWidth(79, 80), 76);
    EXPECT_EQ(infoWidth(10, 80), 16);
}

TEST(HelpLinesTest, LetterViewBoxFitsAndDiffersInTheReplyArea) {
    for (bool reply : {false, true}) {
        // The box is two rows lower in height in the reply area, so a line that fits while reading
        // may not fit there.
        const int rows = reply ? 20 : 22;
        for (const HelpLine& l : letterHelpLines(reply, true)) {
            EXPECT_GT(l.row, 0);
            EXPECT_LT(l.row, rows - 1) << l.text;
            EXPECT_LE(l.column + static_cast<int>(l.text.size()), 69) << l.text;
        }
    }
    // Compares whole texts, leading blanks included, so the padding in the expected strings below
    // matters.
    auto has = [](const std::vector<HelpLine>& lines, const char* text) {
        for (const HelpLine& l : lines)
            if (l.text == text) return true;
        return false;
    };
    EXPECT_TRUE(has(letterHelpLines(true, false), " K: Kill letter"));
    EXPECT_FALSE(has(letterHelpLines(false, false), " K: Kill letter"));
    EXPECT_FALSE(has(letterHelpLines(false, false), ": save replies now"));
}

std::string trimmed(const std::string& text) {
    // Strips leading blanks only. A text of nothing but blanks gives npos, which substr would
    // answer with an exception, hence the separate case.
    const std::size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first);
}

// No two lines of a box share a cell, and every line stays inside a box of ROWS x COLUMNS.
void expectLaidOut(const std::vector<HelpLine>& lines, int rows, int columns) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const HelpLine& a = lines[i];
        // The first and last rows and the last column stay free: in a box of 22 rows, texts may
        // use rows 1 to 20.
        EXPECT_GT(a.row, 0) << a.text;
        EXPECT_LT(a.row, rows - 1) << a.text;
        EXPECT_LE(a.column + static_cast<int>(a.text.size()), columns - 1) << a.text;
        // Starting at i + 1 compares each pair once and never a line with itself.
        for (std::size_t j = i + 1; j < lines.size(); ++j) {
            const HelpLine& b = lines[j];
            // Column plus length is the first cell after the text, so touching counts as apart:
            // five characters at column 2 leave column 7 for the next line.
            const bool apart = a.row != b.row ||
                               a.column + static_cast<int>(a.text.size()) <= b.column ||
                               b.column + static_cast<int>(b.text.size()) <= a.column;
            EXPECT_TRUE(apart) << "'" << a.text << "' and '" << b.text << "'";
        }
    }
}

// One state of the letter view. The two flags choose the lines of the help box, and rows is the
// height that box must fit.
struct ViewHelpCase {
    const char* name;
    bool replyArea, repliesChanged;
    int rows;
};

class ViewerHelpTest : public testing::TestWithParam<ViewHelpCase> {};

// Checks both directions: first from each line of the box to a working key, then from each working
// key to a line of the box. A key added to the table without a help text, or a line left in the
// wrong area, fails one of the two.
TEST_P(ViewerHelpTest, HelpBoxNamesExactlyTheKeysThatActThere) {
    const ViewHelpCase& c = GetParam();
    const std::vector<HelpLine> lines = letterHelpLines(c.replyArea, c.repliesChanged);
    expectLaidOut(lines, c.rows, 70);
    auto shown = [&lines](const char* text) {
        return std::any_of(lines.begin(), lines.end(),
                           [text](const HelpLine& l) { return l.text == text; });
    };
    // Every line stands for a key that does something in this area, or for one the interface
    // handles in every state.
    for (const HelpLine& l : lines) {
        // Lines are tied to keys by their exact text, so a help text changed in one place only is
        // reported here as having no key.
        const auto k =
            std::find_if(viewerKeys().begin(), viewerKeys().end(),
                         [&l](const ViewerKey& v) { return v.help && l.text == v.help; });
        // Must end the test on a miss, because k is dereferenced right after it.
        ASSERT_NE(k, viewerKeys().end()) << l.text;
        const bool interfaceKey = k->key == '/' || k->key == '.' || k->key == 'Q';
        EXPECT_TRUE(interfaceKey || viewerAction(k->key, c.replyArea) != ViewAction::None)
            << l.text << " does nothing here";
    }
    // Every action a key reaches here is described by one of its keys.
    for (const ViewerKey& k : viewerKeys()) {
        const ViewAction action = viewerAction(k.key, c.replyArea);
        // Left out are entries with a negative key, keys without an effect in this area, and the
        // clock tick, which key::None brings about.
        if (k.key < 0 || action == ViewAction::None || action == ViewAction::ClockTick) continue;
        // One described key is enough for an action. In the reply area Delete and K both give
        // Kill, so the line for K covers Delete too. An empty help text does not count as a
        // description.
        const bool described =
            std::any_of(viewerKeys().begin(), viewerKeys().end(), [&](const ViewerKey& v) {
                return v.action == action && v.help && *v.help && appliesIn(v, c.replyArea) &&
                       shown(v.help);
            });
        // The exception is '!', whose line is absent while no replies have changed; the check
        // after the loop ties that line to the flag in both directions.
        EXPECT_TRUE(described || (k.key == '!' && !c.repliesChanged)) << "key " << k.key;
    }
    EXPECT_EQ(shown("!: save replies now"), c.repliesChanged);
    EXPECT_TRUE(shown("  Home: Start of letter"));
    EXPECT_TRUE(shown("   End: End of letter"));
}

// Both areas with and without changed replies. The heights follow the area alone, so the line for
// saving replies has to fit without making the box taller.
constexpr ViewHelpCase kViewHelpCases[] = {
    {"Reading", false, false, 22},
    {"ReadingWithChangedReplies", false, true, 22},
    {"Replies", true, false, 20},
    {"RepliesChanged", true, true, 20},
};
// GoogleTest builds the test names from these strings, so a new case needs a unique name of
// letters, digits or underscores, without blanks.
INSTANTIATE_TEST_SUITE_P(Areas, ViewerHelpTest, testing::ValuesIn(kViewHelpCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(ViewerKeysTest, TheAreaDecidesWhatAKeyDoes) {
    // A control key arrives as the letter's place in the alphabet: E is the 5th, T the 20th.
    constexpr int kCtrlE = 5, kCtrlT = 20;
    // Pairs of rows with the same key show the area's influence: E starts a new letter while
    // reading but edits the header in the reply area. Keys left to the interface, and the invalid
    // key -1, must give None.
    struct {
        int key;
        bool replyArea;
        ViewAction action;
    } cases[] = {
        {'E', false, ViewAction::NewLetter},
        {'E', true, ViewAction::EditHeader},
        {'D', false, ViewAction::ReplyElsewhere},
        {'D', true, ViewAction::MoveToArea},
        {'K', false, ViewAction::None},
        {'K', true, ViewAction::Kill},
        {key::Delete, true, ViewAction::Kill},
        {key::Delete, false, ViewAction::None},
        {kCtrlE, true, ViewAction::EditBody},
        {kCtrlE, false, ViewAction::None},
        {kCtrlT, false, ViewAction::OfferTagline},
        {kCtrlT, true, ViewAction::None},
        {'R', true, ViewAction::None},
        {'U', true, ViewAction::None},
        {'M', true, ViewAction::None},
        {'J', true, ViewAction::Jump},
        {'J', false, ViewAction::Jump},
        {key::Enter, true, ViewAction::NextLetter},
        {key::LowerLeft, false, ViewAction::Bottom},
        {key::None, false, ViewAction::ClockTick},
        {'/', false, ViewAction::None},
        {'Q', false, ViewAction::None},
        {-1, true, ViewAction::None},
        {'P', true, ViewAction::Print},
    };
    for (const auto& c : cases)
        EXPECT_EQ(viewerAction(c.key, c.replyArea), c.action)
            << "key " << c.key << (c.replyArea ? " in the reply area" : "");
}

TEST(AnsiHelpTest, HelpBoxNamesTheKeysOfTheAnsiView) {
    const std::vector<HelpLine> lines = ansiHelpLines();
    // Here the box is 21 by 41, so texts may use rows 1 to 19 and must end before column 40.
    expectLaidOut(lines, 21, 41);
    for (const HelpLine& l : lines)
        EXPECT_NE(l.row, 14) << "the heading's row stays free: " << l.text;
    for (const AnsiKey& k : ansiKeys()) {
        if (k.key < 0) continue;
        const AnsiAction action = ansiAction(k.key);
        // The interface handles search, the bulletin sequence and leaving.
        const bool interfaceKey = k.key == '/' || k.key == '.' || k.key == 'Q' ||
                                  k.key == key::Left || k.key == key::Right || k.key == key::Enter;
        // An equality, so it binds both ways: a key of the interface must have no action in the
        // view, and any other key must have one.
        EXPECT_EQ(action == AnsiAction::None, interfaceKey) << "key " << k.key;
        const bool described =
            std::any_of(ansiKeys().begin(), ansiKeys().end(), [&](const AnsiKey& v) {
                // Keys sharing an action may share a help line, but None is excluded from that.
                // Otherwise all keys of the interface would count as one action, and a single
                // described key would hide missing texts of the others. They are matched by their
                // own key instead.
                return ((v.action == action && action != AnsiAction::None) || v.key == k.key) &&
                       v.help && *v.help;
            });
        // The space bar is the one key that may go without a description.
        EXPECT_TRUE(described || k.key == ' ') << "key " << k.key;
    }
    auto shown = [&lines](const char* text) {
        return std::any_of(lines.begin(), lines.end(),
                           [text](const HelpLine& l) { return l.text == text; });
    };
    EXPECT_TRUE(shown(" Home: Start of text"));
    EXPECT_TRUE(shown("  End: End of text"));
}

// A table with every kind of entry of the program's lists: conditions, two pages, a key on both
// pages, keys only in the help box, an action without texts.
constexpr KeyBinding kLongTable[] = {
    {'A', LIST_ADDRESS_BOOK, "A", ": Addressbook", barSlot(0, 0, 0), BarCondition::Always},
    {'L', 1, "L", ": List all/unread", barSlot(0, 0, 1), BarCondition::Always},
    {'U', 2, "U", ": Unread/read toggle", barSlot(0, 0, 2), BarCondition::ReadBit},
    {'B', 3, "B", ": filter in Bodies", barSlot(0, 1, 0), BarCondition::Always},
    {'M', 4, "M", ": Mark/unmark letter", barSlot(0, 1, 1), BarCondition::MarkBit},
    {'>', -1, ">", ": more...", barSlot(0, 1, 2), BarCondition::Always},
    {'E', -1, "E", ": Enter letter in area", barSlot(0, 2, 0), BarCondition::Always},
    {'O', 5, "O", ": change sort Order", barSlot(0, 2, 1), BarCondition::NotPersonal},
    {'Q', -1, "Q", ": Back to area list", barSlot(0, 2, 2), BarCondition::Always},
    {'P', -1, "P", ": Print letters", barSlot(1, 0, 0), BarCondition::Always},
    {'!', 6, "!", ": save replies now", barSlot(1, 0, 2), BarCondition::RepliesChanged},
    {'S', -1, "S", ": Save letters", barSlot(1, 1, 0), BarCondition::Always},
    {'+', 7, "+", ": scroll subject right", barSlot(1, 1, 1), BarCondition::Always},
    {'>', -1, ">", ": back...", barSlot(1, 1, 2), BarCondition::Always},
    {'-', 8, "-", ": scroll subject left", barSlot(1, 2, 1), BarCondition::Always},
    {'Q', -1, "Q", ": Back to area list", barSlot(1, 2, 2), BarCondition::Always},
    {'|', 9, "|", ": filter in headers", NO_SLOT, BarCondition::Always},
    {'C', 10, "C", ": Character set translation", NO_SLOT, BarCondition::Always},
    {key::Left, 11, "Left", ": Previous unread letter", NO_SLOT, BarCondition::Always},
    {key::Right, 12, "Right", ": Next unread letter", NO_SLOT, BarCondition::Always},
    {'Z', 13, nullptr, nullptr, NO_SLOT, BarCondition::Always},
};

// The help box of a list against its table, with every condition true or false.
void expectListHelpFollowsTable(std::span<const KeyBinding> table, const char* name) {
    // Names the table in each failure, since several tables pass through the same checks.
    SCOPED_TRACE(name);
    // No condition, or every one but one of the two that exclude each other.
    for (int set : {0, 1, 2}) {
        // Set 0 refuses every condition, set 1 all but SubjectColumn's opposite case: it grants
        // everything except SubjectColumn, and set 2 everything except AddressColumn.
        const BarConditionTest holds = [set](BarCondition c) {
            if (set == 0) return false;
            return c != (set == 1 ? BarCondition::SubjectColumn : BarCondition::AddressColumn);
        };
        const std::vector<HelpLine> lines = listHelpLines(table, holds);
        // Calling back() on an empty list is undefined, so the function has to stop here.
        ASSERT_FALSE(lines.empty());
        // The height is taken from the last line, which therefore must be the lowest: with it in
        // row 20 the box has 22 rows, and a line in row 21 fails the check.
        expectLaidOut(lines, lines.back().row + 2, 78);
        EXPECT_LE(lines.back().row + 2, 24) << "the box fits the smallest screen";
        // Leading blanks are dropped before comparing, so the box may pad its keys into line
        // without affecting the count.
        auto count = [&lines](const std::string& text) {
            return std::count_if(lines.begin(), lines.end(),
                                 [&text](const HelpLine& l) { return trimmed(l.text) == text; });
        };
        EXPECT_EQ(count("Keys working throughout the program:"), 1);
        EXPECT_EQ(count("Home: First entry"), 1);
        EXPECT_EQ(count("End: Last entry"), 1);
        // Each key of the table with texts once, when its condition holds; nothing else.
        std::vector<std::string> keys;
        for (const KeyBinding& b : table) {
            // An entry without texts, such as Z in the long table, can have no line of its own.
            if (!b.keyText) continue;
            const std::string text = trimmed(std::string(b.keyText) + b.description);
            // A key may stand on both pages, as Q and '>' do in the long table, and the box lists
            // it once, with the text of its first entry that applies.
            const bool first = std::none_of(keys.begin(), keys.end(),
                                            [&b](const std::string& k) { return k == b.keyText; });
            // Always is tested apart, because holds answers false to it too in set 0.
            const bool holdsNow = b.condition == BarCondition::Always || holds(b.condition);
            if (first && holdsNow) {
                EXPECT_EQ(count(text), 1) << text;
                // Recorded only when the condition holds, so a hidden entry does not use up the
                // key for a later entry that shows.
                keys.push_back(b.keyText);
            } else if (!holdsNow) {
                EXPECT_EQ(count(text), 0) << text;
            }
        }
        // What the key bar shows is in the help box too.
        for (int page : {0, 1}) {
            for (const BarEntry& e : barPage(table, page, holds)) {
                if (!e.key) continue;
                // The second page's '>' reads ": back...", but the box carries only the first
                // page's ": more...", so that text is accepted for it as well.
                EXPECT_GE(count(trimmed(std::string(e.key) + e.description)) +
                              count(trimmed(std::string(e.key) + ": more...")),
                          1)
                    << e.key << e.description;
            }
        }
    }
}

TEST(ListHelpTest, HelpBoxListsTheTablesKeysOnceAndTheKeyBarsEntries) {
    expectListHelpFollowsTable(kTable, "short table");
    expectListHelpFollowsTable(kLongTable, "two pages");
}

TEST(ListHelpTest, OverlayListsDescribeTheirOwnKeys) {
    // Locals are destroyed in reverse order, so the windows go before the guard, and the guard
    // before the dialogs, options and directory declared ahead of it. Keep this order when adding
    // objects.
    test::TempDir dir;
    Options store;
    test::ScriptedDialogs dialogs;
    test::DialogsGuard guard(dialogs);
    AddressBookWindow book(
        nullptr, store, (dir.path() / "address.bk").string(), [](const AddressEntry*) {},
        [] { return std::optional<LetterSender>(); });
    TaglineWindow taglines(
        nullptr, store, (dir.path() / "taglines").string(), [](std::optional<std::string>) {},
        [] { return 0; });
    // The casts give both pointers the one type a braced list needs, so the two windows run
    // through the same checks.
    for (ListWindow* list :
         {static_cast<ListWindow*>(&book), static_cast<ListWindow*>(&taglines)}) {
        // Every key that acts in the list has a line in its help box.
        for (const KeyBinding& b : list->keyTable()) {
            // Entries with a negative action only explain something. The others must have both
            // texts here, stricter than in the tables above, where Delete and Z act without any.
            if (b.action < 0) continue;
            EXPECT_NE(b.keyText, nullptr) << "key " << b.key;
            EXPECT_NE(b.description, nullptr) << "key " << b.key;
        }
        expectListHelpFollowsTable(list->keyTable(), list == &book ? "address book" : "taglines");
    }
}

}  // namespace
}  // namespace tessa
