// The list framework without a terminal: positions, moves, search, filter and patterns.
#include "ui/list_window.h"

#include <cctype>
#include <gtest/gtest.h>
#include <random>
#include <vector>

#include "ui/keys.h"
#include "ui/list_pattern.h"

#include "tests/ui/scripted_dialogs.h"

namespace tessa {
namespace {

// A list of texts with a window HEIGHT rows high and nothing drawn.
class TextList : public ListWindow {
  public:
    // Virtual calls made from this constructor reach TextList's own overrides, even while a
    // BoundList is being built. The body runs after texts_ is filled, so the list is built from
    // the complete texts.
    TextList(std::vector<std::string> texts, int height) : texts_(std::move(texts)) {
        setGeometry(height, 20);
        rebuildListed();
    }
    // INDEX counts the listed entries, so sourceOf() must turn it into a place in texts_. With the
    // filter "entry 1" on numbered(20), index 1 is source 10. formatSource() below gets the source
    // number itself and needs no mapping.
    std::string formatEntry(int index, int) const override { return texts_[sourceOf(index)]; }
    Attr entryAttr(int) const override { return 0; }
    // Takes 'X' alone and counts it, so that a test can tell a key that got as far as the list
    // from one the framework used up.
    KeyResult handleKey(int key) override {
        if (key != 'X') return KeyResult::Ignored;
        ++ownKeys;
        return KeyResult::Handled;
    }
    void open() override {}
    // INDEX is a listed position, and sourceOf() has to translate it while the listing still
    // matches texts_. The listing is rebuilt after the erase, and only then does count() give the
    // new number that the position is clamped to.
    void remove(int index) {
        beforeRemove();
        texts_.erase(texts_.begin() + sourceOf(index));
        rebuildListed();
        clampPosition(count());
    }
    int ownKeys = 0;

  protected:
    // Counts all texts, whether a filter is on or not; count() is the number of listed ones.
    int sourceCount() const override { return static_cast<int>(texts_.size()); }
    std::string formatSource(int source, int) const override { return texts_[source]; }

  private:
    std::vector<std::string> texts_;
};

// Numbers start at 0 and have no leading zeros, so one name can be contained in others: "entry 1"
// is also found in "entry 10" to "entry 19".
std::vector<std::string> numbered(int n) {
    std::vector<std::string> v;
    for (int i = 0; i < n; ++i) v.push_back("entry " + std::to_string(i));
    return v;
}

// With no entry there is no last one to go to, so End and PageDown must not leave current at -1 or
// top below zero.
TEST(ListWindowTest, EmptyListStaysAtZero) {
    TextList list({}, 5);
    for (int k : {key::Down, key::End, key::PageDown, key::Up}) list.listKey(k);
    EXPECT_EQ(list.top(), 0);
    EXPECT_EQ(list.current(), 0);
}

// With 20 entries in 5 rows the last full page starts at 20 - 5 = 15. PageUp from there moves both
// values by five, to 10 and 14. Five times Down reaches entry 5, one row below the first page of 0
// to 4, so top becomes 1.
TEST(ListWindowTest, MovesKeepTheLastPageFull) {
    struct {
        std::vector<int> keys;
        int top, current;
        const char* why;
    } cases[] = {
        {{key::End}, 15, 19, "end shows a full last page"},
        {{key::PageDown, key::PageDown, key::PageDown, key::PageDown, key::PageDown},
         15,
         19,
         "page down on the last page reaches the last entry"},
        {{' '}, 5, 5, "space pages down"},
        {{key::Down, key::Down, key::Down, key::Down, key::Down}, 1, 5, "down scrolls by one"},
        {{key::End, key::Home}, 0, 0, "home goes to the top"},
        {{key::End, key::PageUp}, 10, 14, "page up"},
        {{key::Up}, 0, 0, "up at the top stays"},
        {{key::LowerLeft}, 15, 19, "lower-left acts as end"},
    };
    // Each case gets a new list, so no position carries over. A move that changes nothing, such as
    // Up at the top, must still return Handled.
    for (const auto& c : cases) {
        TextList list(numbered(20), 5);
        for (int k : c.keys) EXPECT_EQ(list.listKey(k), KeyResult::Handled);
        EXPECT_EQ(list.top(), c.top) << c.why;
        EXPECT_EQ(list.current(), c.current) << c.why;
    }
}

// Without page scrolling the fifth Down would give top 1, as in the test above; here it gives 5.
// Going up from entry 5 to 4 brings back the whole page 0 to 4, so top is 0 and not 4.
TEST(ListWindowTest, PageScrollMovesTheViewByPages) {
    TextList list(numbered(20), 5);
    list.setPageScroll(true);
    for (int i = 0; i < 5; ++i) list.listKey(key::Down);
    // Down from the last visible row makes the next entry the first visible one.
    EXPECT_EQ(list.current(), 5);
    EXPECT_EQ(list.top(), 5);
    list.listKey(key::Up);
    EXPECT_EQ(list.current(), 4);
    EXPECT_EQ(list.top(), 0);
}

TEST(ListWindowTest, OtherKeysGoToTheList) {
    TextList list(numbered(3), 5);
    EXPECT_EQ(list.listKey('X'), KeyResult::Handled);
    EXPECT_EQ(list.listKey('Y'), KeyResult::Ignored);
    EXPECT_EQ(list.ownKeys, 1);
}

// A text list whose key table binds the shared actions, as the program's lists do.
class BoundList : public TextList {
  public:
    using TextList::TextList;
    // The span only refers to the table; kKeys is static, so the view stays valid however long a
    // caller keeps it.
    std::span<const KeyBinding> keyTable() const override { return kKeys; }
    // Counts the calls, so the test can check that one filter action asks for the position exactly
    // once.
    void syncPosition() override { ++syncs; }
    int syncs = 0;

  private:
    // The action number decides who deals with a key. The moves and the filter are carried out
    // inside listKey(), 'X' with action 0 goes on to handleKey(), and 'Q' with -1 is there for its
    // help text.
    static constexpr KeyBinding kKeys[] = {
        {key::Left, LIST_UP, "Left", ": Up one line", NO_SLOT, BarCondition::Always},
        {key::Right, LIST_DOWN, "Right", ": Down one line", NO_SLOT, BarCondition::Always},
        {'|', LIST_FILTER, "|", ": Filter", NO_SLOT, BarCondition::Always},
        {'A', LIST_ADDRESS_BOOK, "A", ": Addressbook", NO_SLOT, BarCondition::Always},
        {'X', 0, "X", ": own key", NO_SLOT, BarCondition::Always},
        {'Q', -1, "Q", ": Back", NO_SLOT, BarCondition::Always},
    };
};

TEST(ListWindowTest, SharedActionsOfTheKeyTableAreCarriedOutByTheFramework) {
    test::ScriptedDialogs dialogs;
    // Declared after dialogs and therefore destroyed before it, so the guard does not outlive the
    // object it refers to.
    test::DialogsGuard guard(dialogs);
    BoundList list(numbered(10), 5);
    EXPECT_EQ(list.listKey(key::Right), KeyResult::Handled);
    EXPECT_EQ(list.listKey(key::Right), KeyResult::Handled);
    EXPECT_EQ(list.current(), 2);
    EXPECT_EQ(list.listKey(key::Left), KeyResult::Handled);
    EXPECT_EQ(list.current(), 1);
    EXPECT_EQ(list.ownKeys, 0) << "moves never reach the list's own handler";

    // The answer has to be queued before the key is sent, because the filter prompt is answered
    // within listKey().
    dialogs.inputs.push_back({"entry 7", EDIT_ENTER});
    EXPECT_EQ(list.listKey('|'), KeyResult::Handled);
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.formatEntry(0, 20), "entry 7");
    EXPECT_EQ(list.syncs, 1) << "the model follows the position before the filter";
    EXPECT_EQ(dialogs.shown, std::vector<std::string>{"input:Filter on:"});

    // The address book is the interface's to open; the list only names the action.
    EXPECT_EQ(list.listKey('A'), KeyResult::Ignored);
    // listKey() returned Ignored for 'A' although the table binds it, so a caller has to look up
    // actionOf() to learn what was asked for.
    EXPECT_EQ(list.actionOf('A'), LIST_ADDRESS_BOOK);
    EXPECT_EQ(list.actionOf('Q'), -1) << "an explaining entry has no action";
    EXPECT_EQ(list.listKey('X'), KeyResult::Handled);
    EXPECT_EQ(list.ownKeys, 1);
}

// The search begins behind the current entry: from entry 0, which matches itself, it goes to entry
// 2, and letter case does not count. From entry 2 only "gamma" is left, so the second search fails
// and the position stays.
TEST(ListWindowTest, SearchFindsTheNextMatchAndNeverWraps) {
    TextList list({"alpha", "beta", "Alphabet", "gamma"}, 5);
    EXPECT_EQ(list.searchFrom("ALPHA"), SEARCH_FOUND);
    EXPECT_EQ(list.current(), 2);
    EXPECT_EQ(list.searchFrom("alpha"), SEARCH_NOT_FOUND);
    EXPECT_EQ(list.current(), 2);
}

TEST(ListWindowTest, FilterThatMatchesNothingWarnsAndRestores) {
    test::ScriptedDialogs d;
    test::DialogsGuard guard(d);
    TextList list(numbered(20), 5);
    // Starting from the last entry makes the restored position visible; a list that merely went
    // back to its start would show 0 instead of 19.
    list.listKey(key::End);
    d.inputs.push_back({"nothing like it", EDIT_ENTER});
    // The result tells that the prompt was finished with Enter, not that something matched. Esc
    // gives false in the next test.
    EXPECT_TRUE(list.askFilter());
    EXPECT_EQ(d.shown.back(), "warning:No match");
    EXPECT_FALSE(list.filter());
    EXPECT_EQ(list.count(), 20);
    EXPECT_EQ(list.current(), 19);
}

TEST(ListWindowTest, FilterListsMatchesAndAnEmptyTextRemovesIt) {
    test::ScriptedDialogs d;
    test::DialogsGuard guard(d);
    TextList list(numbered(20), 5);
    d.inputs.push_back({"entry 1", EDIT_ENTER});
    list.askFilter();
    EXPECT_EQ(list.count(), 11);  // 1 and 10 to 19
    EXPECT_EQ(list.formatEntry(1, 20), "entry 10");
    d.inputs.push_back({"", EDIT_ENTER});
    list.askFilter();
    EXPECT_EQ(list.count(), 20);
    EXPECT_FALSE(list.filter());
    // An empty pattern matches nothing, as the pattern table below has it, so the empty answer
    // must be taken as removal before any matching; otherwise it would end in this warning.
    EXPECT_EQ(std::count(d.shown.begin(), d.shown.end(), "warning:No match"), 0);
    d.inputs.push_back({"entry 1", EDIT_ESCAPE});
    EXPECT_FALSE(list.askFilter());
    EXPECT_EQ(list.count(), 20) << "Esc changes nothing";
}

// End gives top 5 and current 9. With nine entries left, current falls to 8 and top to 9 - 5 = 4,
// so no blank row appears at the bottom.
TEST(ListWindowTest, RemovingTheLastEntryKeepsTheWindowFull) {
    TextList list(numbered(10), 5);
    list.listKey(key::End);
    list.remove(list.current());
    EXPECT_EQ(list.count(), 9);
    EXPECT_EQ(list.top(), 4);
    EXPECT_EQ(list.current(), 8);
    EXPECT_EQ(list.top() + list.height(), list.count());
}

// The why text also becomes the name of the test, so it must be unique and consist of letters,
// digits and underscores.
struct PatternCase {
    const char* text;
    const char* pattern;
    bool match;
    const char* why;
};

// The patterns are C++ literals, so "\\!abc" is a backslash, the mark and abc. In "aaaaaaaab" the
// match for AAB starts at index 6, after six starts that fail on their third letter. In "xyzXYZ"
// the match for zx starts at the small z and ends at the capital X.
const PatternCase kPatterns[] = {
    {"Hello World", "world", true, "case_insensitive_substring"},
    {"Hello World", "", false, "empty_pattern_matches_nothing"},
    {"Hello World", "!abc", true, "negated_without_the_text"},
    {"xABCx", "!abc", false, "negated_with_the_text"},
    {"", "!abc", false, "negated_never_matches_empty"},
    {"say !abc now", "\\!abc", true, "backslash_escapes_the_mark"},
    {"say abc now", "\\!abc", false, "escaped_mark_is_literal"},
    {"a\\b", "\\\\b", true, "escaped_backslash"},
    {"!", "!", true, "lone_mark_is_literal"},
    {"aaaaaaaab", "AAB", true, "match_after_many_false_starts"},
    {"xyzXYZ", "zx", true, "match_across_both_cases_of_the_first_byte"},
    {"abc", "abcd", false, "pattern_longer_than_the_text"},
    {"caf\xE9 au lait", "\xE9 AU", true, "eight_bit_bytes_compare_as_they_are"},
};

class PatternTest : public testing::TestWithParam<PatternCase> {};

TEST_P(PatternTest, Matches) {
    EXPECT_EQ(listPatternMatches(GetParam().text, GetParam().pattern), GetParam().match);
}

INSTANTIATE_TEST_SUITE_P(Patterns, PatternTest, testing::ValuesIn(kPatterns),
                         [](const auto& testInfo) { return std::string(testInfo.param.why); });

// The matcher that skips with memchr must agree with a comparison at every position, for
// texts of every byte and a translation of the text's bytes before they are compared.
TEST(ListMatcherTest, AgreesWithAComparisonAtEveryPosition) {
    // Negation and escapes come from parseListPattern(); the comparison itself is done here the
    // slow way, byte by byte from every start. An empty pattern returns false before negation is
    // looked at.
    auto reference = [](std::string_view text, std::string_view pattern, const ByteMap* map) {
        const ListPattern p = parseListPattern(pattern);
        if (p.text.empty()) return false;
        // Takes an unsigned char because std::toupper() is undefined for negative values other
        // than EOF, which bytes from 0x80 up would give where char is signed.
        auto up = [](unsigned char c) { return std::toupper(c); };
        bool found = false;
        // The sum is compared instead of text.size() - p.text.size(), which would wrap around to a
        // huge number for a pattern longer than the text.
        for (std::size_t i = 0; !found && i + p.text.size() <= text.size(); ++i) {
            std::size_t j = 0;
            while (j < p.text.size()) {
                auto c = static_cast<unsigned char>(text[i + j]);
                // Only the text goes through the map, the pattern does not: with the swapped map a
                // text byte 'a' is compared as 0xE1.
                if (map) c = (*map)[c];
                if (up(c) != up(static_cast<unsigned char>(p.text[j]))) break;
                ++j;
            }
            found = j == p.text.size();
        }
        return p.negated ? !text.empty() && !found : found;
    };
    ByteMap swapped;  // swaps the halves of the byte range, so 'a' is tested as 0xE1
    for (int c = 0; c < 256; ++c) swapped[c] = static_cast<unsigned char>(c ^ 0x80);
    // The fixed seed gives the same texts and patterns on each run, so a failing round can be
    // repeated.
    std::mt19937 random(7);
    // Few different bytes make matches frequent. The last three become 'a', 'A' and a zero byte
    // under the swapped map, so both halves of the byte range can meet the pattern.
    const std::string alphabet = "aAbB!\\ \xE1\xC1\x80";
    auto pick = [&](std::size_t length) {
        std::string text;
        for (std::size_t i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
        return text;
    };
    // Texts have 0 to 23 bytes and patterns 0 to 3, so empty ones, a lone mark and patterns longer
    // than their text are drawn as well.
    for (int round = 0; round < 4000; ++round) {
        const std::string text = pick(random() % 24);
        const std::string pattern = pick(random() % 4);
        for (const ByteMap* map :
             {static_cast<const ByteMap*>(nullptr), static_cast<const ByteMap*>(&swapped)}) {
            ASSERT_EQ(ListMatcher(pattern, map).matches(text), reference(text, pattern, map))
                << "text '" << text << "' pattern '" << pattern << "' map " << (map != nullptr);
        }
    }
}

}  // namespace
// The pattern is UTF-8 in every case, while the text is in the encoding given beside it. So a
// typed capital U umlaut, two bytes long, has to find 0x81 in the IBM PC set and 0xFC in Latin-1.
// Literals are split after \x9f because the following e would be read as another hex digit.
TEST(FieldMatcherTest, FieldsAreTestedInUnicodeAsTheScreenShowsThem) {
    const TextEncoding utf8 = TextEncoding::utf8(false);
    const TextEncoding ibm = TextEncoding::console(false);
    const TextEncoding latin1 = TextEncoding::console(true);
    struct {
        const char* pattern;
        const char* text;
        TextEncoding encoding;
        bool toggled;
        bool match;
        const char* why;
    } cases[] = {
        {"\xd0\x9f\xd0\xa0\xd0\x98\xd0\x92\xd0\x95\xd0\xa2",
         "\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82", utf8, false, true,
         "a typed Cyrillic capital word finds the small one"},
        {"\xce\xa3\xce\x99\xce\xa3\xce\xa5",
         "\xcf\x83\xce\xaf\xcf\x83\xcf\x85\xcf\x86\xce\xbf\xcf\x82", utf8, false, false,
         "Greek: the accent on the iota is a letter of its own"},
        {"\xce\xa3\xce\x8a\xce\xa3\xce\xa5",
         "\xcf\x83\xce\xaf\xcf\x83\xcf\x85\xcf\x86\xce\xbf\xcf\x82", utf8, false, true,
         "Greek with the same accent in capitals"},
        {"privet", "PRIVET", ibm, false, true, "ASCII over ASCII stays the byte search"},
        {"zz", "PRIVET", ibm, false, false, "no hit"},
        {"M\xc3\x9cLLER", "J\xf6rg M\xfcller", latin1, false, true, "a Latin-1 field"},
        {"M\xc3\x9cLLER", "J\x94rg M\x81ller", ibm, false, true, "an IBM PC field"},
        {"\xc3\x9c", "\xfc", ibm, false, false, "0xFC is n superscript in the IBM PC set"},
        {"\xc3\x9c", "\xfc", ibm, true, true, "the toggle reads it as Latin-1"},
        {"ss",
         "Stra\xc3\x9f"
         "e",
         utf8, false, true, "an ASCII pattern finds the sharp s"},
        {"STRASSE",
         "stra\xc3\x9f"
         "e",
         utf8, false, true, "and the whole word"},
        {"\xe6\x97\xa5\xe6\x9c\xac", "Re: \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", utf8, false, true,
         "CJK"},
        {"\xf0\x9f\x98\x80", "ok \xf0\x9f\x98\x80!", utf8, false, true, "emoji"},
        {"CAF\xc3\x89", "cafe\xcc\x81", utf8, false, true, "a decomposed accent"},
        {"!\xd0\x96", "abc", utf8, false, true, "a negated pattern over a text without it"},
        {"!abc", "xABCx", ibm, false, false, "a negated ASCII pattern"},
    };
    // The toggle belongs to the matcher and the encoding to each text, so one matcher can be used
    // on fields of different encodings.
    for (const auto& c : cases)
        EXPECT_EQ(FieldMatcher(c.pattern, c.toggled).matches(c.text, c.encoding), c.match) << c.why;
}

}  // namespace tessa
