// The letter list: short and long lists, filters, sort orders and the personal-area mirror.
#include "core/letter_list.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/text_utils.h"

#include "core/background_release.h"

#include "tests/core/release_gate.h"
#include "tests/support/service_fixture.h"

namespace tessa {
namespace {

using test::TestArea;
using test::TestLetter;
using test::TestService;
using test::testService;

using test::ServiceTest;

// Two steps lead from a row to a letter: visibleLetter() turns the row into a place in the sorted
// list, and index() gives the letter's number in its area, which no sorting changes. Tests can
// therefore name letters by where the driver had them.
std::vector<int> shownIndexes(const LetterList& list) {
    std::vector<int> indexes;
    for (int i = 0; i < list.visibleCount(); ++i)
        indexes.push_back(list.header(list.visibleLetter(i)).index());
    return indexes;
}

// Like shownIndexes(), but over the whole list, whatever the short list or a filter hides.
std::vector<int> orderOf(const LetterList& list) {
    std::vector<int> indexes;
    for (int i = 0; i < list.count(); ++i) indexes.push_back(list.header(i).index());
    return indexes;
}

class LetterListTest : public ServiceTest {};

TEST_F(LetterListTest, LoadsTheAreasLetters) {
    openService();
    LetterList& echo = openArea(1);
    // The manager knows the open list, and the end of the test shows that it forgets it again.
    EXPECT_EQ(mgr_->letterList(), &echo);
    ASSERT_EQ(echo.count(), 5);
    // The list has two numbers for its area: opened as 1 in the global count, it is 0 within its
    // driver. The reply area takes the global number 0 and shifts the others.
    EXPECT_EQ(echo.area(), 0);
    EXPECT_EQ(echo.header(0).msgNumber(), 10);
    EXPECT_EQ(echo.header(4).globalArea(), 1);
    // text() belongs to the current letter, so that has to be chosen first.
    echo.setCurrent(3);
    EXPECT_EQ(echo.text(), "text 3");
    // Destroying the list must also clear the manager's pointer to it, or the manager would be
    // left with a dangling one.
    letters_.reset();
    EXPECT_EQ(mgr_->letterList(), nullptr);
}

TEST_F(LetterListTest, ShortListHidesReadLettersAndFallsBackToLong) {
    openService();
    LetterList& mail = openArea(2);
    // Without the LongLetterList option an area opens in short mode, which shows the unread
    // letters.
    EXPECT_TRUE(mail.shortMode());
    EXPECT_EQ(shownIndexes(mail), (std::vector<int>{0, 1}));
    mail.setCurrent(0);
    mail.markRead();
    // The letter is marked read before the rebuild, and it is the rebuilt list that is checked: of
    // letters 0 and 1, just 1 remains.
    mail.rebuild(false);
    EXPECT_EQ(shownIndexes(mail), (std::vector<int>{1}));
    mail.setCurrent(1);
    mail.markRead();
    mail.rebuild(false);
    // With both letters read, a short list would be empty. The list switches itself to long mode
    // and shows both again.
    EXPECT_FALSE(mail.shortMode());
    EXPECT_EQ(shownIndexes(mail), (std::vector<int>{0, 1}));
}

TEST_F(LetterListTest, LongLetterListOptionShowsAll) {
    // Set before the area is opened, so the list starts out long.
    options_.set(Opt::LongLetterList, "yes");
    openService();
    LetterList& mail = openArea(2);
    mail.setCurrent(0);
    mail.markRead();
    mail.rebuild(false);
    EXPECT_FALSE(mail.shortMode());
    EXPECT_EQ(shownIndexes(mail), (std::vector<int>{0, 1}));
    // With true the rebuild leaves long mode although the option asks for it, and the read letter
    // 0 disappears.
    mail.rebuild(true);
    EXPECT_EQ(shownIndexes(mail), (std::vector<int>{1}));
}

TEST_F(LetterListTest, FilterThatRejectsEverythingEndsEmpty) {
    openService();
    LetterList& echo = openArea(1);
    // One byte for each letter of the area, by index; zero hides it. The list takes a pointer, so
    // the vector has to live at least until rebuild() has used it.
    std::vector<unsigned char> none(5, 0);
    echo.setFilter(&none);
    echo.rebuild(false);
    // Unlike a short list with nothing unread, a filter without a match does not fall back to the
    // long list. The position must be 0 and not point at a row that is gone.
    EXPECT_EQ(echo.visibleCount(), 0);
    EXPECT_EQ(echo.visiblePosition(), 0);
    // Four entries for five letters: a letter behind the end of the filter counts as hidden, and
    // reading past the vector would be an error.
    std::vector<unsigned char> some = {0, 1, 0, 1};
    echo.setFilter(&some);
    echo.rebuild(false);
    EXPECT_EQ(shownIndexes(echo), (std::vector<int>{1, 3}));
}

// A sort order and the letters' indexes as they must stand after it.
struct SortCase {
    const char* name;
    int order;
    std::vector<int> indexes;
};
// Without their prefixes the subjects are zebra, apple, zebra, mango, apple. That puts 1 and 4
// first, then 3, then 0 and 2, with the lower index ahead where the keys are equal. By last name
// Adams (2), Brown (4), Dora (3), Jones (1) and Smith (0) follow one another.
const SortCase kSortCases[] = {
    // Subjects: Zebra, apple, RE: Zebra, Mango, re: RE: apple.
    {"BySubjectBehindRe", SORT_BY_SUBJECT, {1, 4, 3, 0, 2}},
    {"ByNumber", SORT_BY_NUMBER, {0, 1, 2, 3, 4}},
    // Last names: Smith, Jones, Adams, Dora, Brown.
    {"ByLastName", SORT_BY_LASTNAME, {2, 4, 3, 1, 0}},
};
class SortTest : public LetterListTest, public ::testing::WithParamInterface<SortCase> {};
TEST_P(SortTest, OrdersLettersWithIndexTies) {
    openService();
    LetterList& echo = openArea(1);
    echo.sort(SORT_BY_LASTNAME);  // start from another order than the driver's
    echo.sort(GetParam().order);
    EXPECT_EQ(orderOf(echo), GetParam().indexes);
    // Sorting must rearrange the visible rows and lose none of them.
    EXPECT_EQ(echo.visibleCount(), 5);
}
INSTANTIATE_TEST_SUITE_P(Orders, SortTest, ::testing::ValuesIn(kSortCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Subjects that agree for many bytes cannot be ordered by their beginnings. Folded, "long subject"
// (2) comes first, then "long subject line" (3), then the two ending in "a" (1 and 4, tied and so
// by index), and last the one ending in "b" (0).
TEST_F(LetterListTest, KeysSharingTheirFirstBytesSortByTheRest) {
    TestArea area{"1", "L", "Long", 0, {}};
    const char* subjects[] = {"Long subject line b", "LONG SUBJECT LINE A", "long subject",
                              "Long subject line", "long subjecT line a"};
    // The senders count down from Author4 to Author0, so sorting by last name has to reverse the
    // list in its last character.
    for (int i = 0; i < 5; ++i)
        area.letters.push_back(
            {"Ann Author" + std::to_string(4 - i), "All", subjects[i], "", i, 0, false});
    // The service must have its areas before openService() reads them.
    testService().areas = {area};
    openService();
    LetterList& list = openArea(1);
    list.sort(SORT_BY_SUBJECT);
    EXPECT_EQ(orderOf(list), (std::vector<int>{2, 3, 1, 4, 0}));
    list.sort(SORT_BY_LASTNAME);
    EXPECT_EQ(orderOf(list), (std::vector<int>{4, 3, 2, 1, 0}));
}

TEST_F(LetterListTest, Utf8KeysSortIgnoringCaseInUnicode) {
    TestArea area{"1", "U", "Unicode", 0, {}};
    // Sender and subject carry the same kinds of key, so both sort orders are expected to agree.
    // "\x84" and "a" stand apart because a hex escape would take the "a" as another digit.
    struct {
        const char* from;
        const char* subject;
    } letters[] = {
        {"Anna \xd0\x92\xd0\x90\xd0\xa1\xd0\x98\xd0\x9b\xd0\xac\xd0\x95\xd0\x92",
         "\xd0\x9f\xd0\xa0\xd0\x98\xd0\x92\xd0\x95\xd0\xa2 b"},  // ВАСИЛЬЕВ, ПРИВЕТ b
        {"Boris \xd0\xb1\xd0\xbe\xd1\x80\xd0\xb8\xd1\x81\xd0\xbe\xd0\xb2",
         "\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 a"},  // борисов, привет a
        {"Carl zebra", "zebra"},
        {"Dora \xc3\x84rger", "\xc3\x84rger"},  // Ärger, Ärger
        {"Emil Apple", "Apple"},
        {"Fred \xc3\xa4rger", "\xc3\xa4rger 0"},  // ärger, ärger 0
        {"Gus \x84"
         "a",
         "\x84"
         "a"},  // the IBM PC set: a-umlaut a
    };
    for (int i = 0; i < 7; ++i)
        area.letters.push_back({letters[i].from, "All", letters[i].subject, "", i, 0, false});
    testService().areas = {area};
    openService();
    LetterList& list = openArea(1);
    // Makes sure that the list really mixes UTF-8 headers with a console one; otherwise the orders
    // below would not test keys of both encodings against each other.
    ASSERT_EQ(list.header(0).fieldEncoding().kind, TextEncoding::Kind::Utf8);
    ASSERT_EQ(list.header(6).fieldEncoding().kind, TextEncoding::Kind::Console);
    // A-umlaut decomposes to A and its mark, so it sorts among the A's; a Cyrillic capital
    // folds to its small letter; the IBM PC byte keeps its place behind ASCII.
    list.sort(SORT_BY_SUBJECT);
    // Apple (4) leads, since "p" comes before the combining mark in the decomposed A-umlaut. Of
    // the two umlaut subjects the shorter (3) goes first, then zebra (2), the console byte (6),
    // and the Cyrillic pair by its last letter, a (1) before b (0).
    EXPECT_EQ(orderOf(list), (std::vector<int>{4, 3, 5, 2, 6, 1, 0}));
    list.sort(SORT_BY_LASTNAME);
    EXPECT_EQ(orderOf(list), (std::vector<int>{4, 3, 5, 2, 6, 1, 0}));
}

// IBM PC A-umlaut / a-umlaut and O-umlaut / o-umlaut as UpperLower pairs.
constexpr const char* kUmlautPairs = "\x8E\x84\x99\x94";

// The value for the UpperLower option and the order it must lead to.
struct PairSortCase {
    const char* name;
    const char* pairs;
    std::vector<int> indexes;
};
// With the pairs, letters 0 and 2 tie and stand by index, behind 3, whose key is smaller at its
// end. Without them the raw bytes decide: 84 comes before 8E, so 3 and 2 precede 0.
const PairSortCase kPairSortCases[] = {
    // Keys (subjects longer than sixteen bytes, last names shorter): A-umlaut + "x", "b",
    // a-umlaut + "x", a-umlaut + "a". The pairs make the first and the third the same key.
    {"UpperLowerPairsFoldTheirLetters", kUmlautPairs, {1, 3, 0, 2}},
    {"WithoutPairsOnlyAsciiFolds", "", {1, 3, 2, 0}},
};
class PairSortTest : public LetterListTest, public ::testing::WithParamInterface<PairSortCase> {};
TEST_P(PairSortTest, SubjectAndNameSortsUseThePairs) {
    // Comes before the service and the area are opened, so that the first sort already finds the
    // pairs.
    options_.set(Opt::UpperLower, GetParam().pairs);
    TestArea area{"1", "U", "Umlauts", 0, {}};
    const char* names[] = {"Al \x8Ex", "Al b", "Al \x84x",
                           "Al \x84"
                           "a"};
    const char* subjects[] = {
        "\x8E"
        "ber alles und noch mehr 1",
        "b long subject text here",
        "\x84"
        "BER ALLES UND NOCH MEHR 1",
        "\x84"
        "ber alles und noch mehr 0"};
    for (int i = 0; i < 4; ++i)
        area.letters.push_back({names[i], "All", subjects[i], "", i, 0, false});
    testService().areas = {area};
    openService();
    LetterList& list = openArea(1);
    list.sort(SORT_BY_SUBJECT);
    EXPECT_EQ(orderOf(list), GetParam().indexes);
    // Both sorts are expected to give the same order. Going back to number order in between keeps
    // the second check from passing on what the first sort left behind.
    list.sort(SORT_BY_NUMBER);
    list.sort(SORT_BY_LASTNAME);
    EXPECT_EQ(orderOf(list), GetParam().indexes);
}
INSTANTIATE_TEST_SUITE_P(Pairs, PairSortTest, ::testing::ValuesIn(kPairSortCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Many letters whose keys share long beginnings, differ in case (national pairs too), end
// inside and beyond the bytes compared at once, and repeat: the order must be the one a plain
// stable sort by the folded key gives, with and without UpperLower pairs.
class ManyKeysTest : public LetterListTest, public ::testing::WithParamInterface<const char*> {};
TEST_P(ManyKeysTest, ManySimilarKeysSortAsAPlainStableSortWould) {
    const std::string pairs = GetParam();
    options_.set(Opt::UpperLower, pairs.c_str());
    TestArea area{"1", "M", "Many", 0, {}};
    // The seed is fixed and the generator's sequence is laid down by the standard, so a failure
    // comes back on each run. Drawing with % avoids the library distributions, whose results may
    // differ between implementations.
    std::mt19937 random(11);
    const char* pieces[] = {"a", "A", "ab",   "re: ", "Re: ", "long common beginning ",
                            " ", "z", "\x8E", "\x84"};
    std::vector<std::pair<std::string, int>> expected;
    for (int i = 0; i < 3000; ++i) {
        std::string subject, from = "Sender ";
        // Zero to eleven pieces, so some subjects are empty and some consist of prefixes or blanks
        // alone.
        for (int p = 0, n = static_cast<int>(random() % 12); p < n; ++p)
            subject += pieces[random() % std::size(pieces)];
        // Draws from the first three pieces, which have no blank, so whatever is added belongs to
        // the last name. With no piece the sender is "Sender ", whose trailing blank the header
        // cuts.
        for (int p = 0, n = static_cast<int>(random() % 6); p < n; ++p)
            from += pieces[random() % 3];
        // 3000 letters share 1000 numbers, so a letter's number cannot tell it from the others.
        const int index = static_cast<int>(random() % 1000);  // repeated on purpose
        area.letters.push_back({from, "All", subject, "", index, 0, false});
    }
    testService().areas = {area};
    openService();
    LetterList& list = openArea(1);
    // A deliberately plain version of the key folding, used as the yardstick. A byte that is the
    // upper half of a pair becomes the lower half, and ASCII capitals are made small afterwards.
    // For 8E with the umlaut pairs this gives 84.
    auto fold = [&pairs](std::string_view text) {
        std::string key(text);
        for (char& c : key) {
            auto byte = static_cast<unsigned char>(c);
            // Steps through the pairs two bytes at a time. Testing p + 1 skips an unpaired last
            // byte, and an empty string gives no round at all.
            for (std::size_t p = 0; p + 1 < pairs.size(); p += 2)
                if (static_cast<unsigned char>(pairs[p]) == byte) {
                    byte = static_cast<unsigned char>(pairs[p + 1]);
                    // Without this a byte just mapped could be mapped again by a later pair.
                    break;
                }
            if (byte >= 'A' && byte <= 'Z') byte = static_cast<unsigned char>(byte - 'A' + 'a');
            c = static_cast<char>(byte);
        }
        return key;
    };
    // The list is not reloaded between the orders, so each sort starts from the result of the one
    // before. Subject comes twice, the second time starting from number order.
    for (int order : {SORT_BY_SUBJECT, SORT_BY_LASTNAME, SORT_BY_NUMBER, SORT_BY_SUBJECT}) {
        SCOPED_TRACE(order);
        // Keeps the header's address besides key and index, because two letters with equal texts
        // can be told apart by it.
        struct Entry {
            std::string key;
            int index;
            const LetterHeader* header;
        };
        std::vector<Entry> entries;
        // Reads the headers and not the strings made above: the clean-up has already cut trailing
        // blanks, and the list sorts by what the headers hold.
        for (int i = 0; i < list.count(); ++i) {
            const LetterHeader& h = list.header(i);
            std::string_view from = h.from();
            // The last name begins behind the last blank. A sender without one, such as "Sender"
            // after its blank was cut, counts as a whole.
            const std::size_t blank = from.rfind(' ');
            const std::string_view last =
                blank == std::string_view::npos ? from : from.substr(blank + 1);
            // For number order the key is empty, so the comparison falls through to the index.
            const std::string_view key = order == SORT_BY_SUBJECT    ? skipRe(h.subject())
                                         : order == SORT_BY_LASTNAME ? last
                                                                     : std::string_view();
            entries.push_back({fold(key), h.index(), &h});
        }
        // Comparing strings treats their bytes as unsigned, so 84 and 8E sort behind ASCII here.
        std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            if (a.key != b.key) return a.key < b.key;
            return a.index < b.index;
        });
        // Runs after the entries are collected, so the reference and the list start from the same
        // order.
        list.sort(order);
        // The loop below indexes entries by the list's count, so the sizes must agree first.
        ASSERT_EQ(list.count(), static_cast<int>(entries.size()));
        for (int i = 0; i < list.count(); ++i) ASSERT_EQ(&list.header(i), entries[i].header) << i;
    }
}
// Without a name function GoogleTest numbers the two runs: 0 has no pairs, 1 has the umlauts.
INSTANTIATE_TEST_SUITE_P(Pairs, ManyKeysTest, ::testing::Values("", kUmlautPairs));

// Leaving a long list does not wait for its letters to be freed: they go to the release
// thread, held up here so that they are seen waiting; a short list is freed at once.
TEST_F(LetterListTest, ALongListIsFreedOnTheReleaseThread) {
    TestArea area{"1", "L", "Long", 0, {}};
    // Exactly the threshold, which must already count as long.
    for (int i = 0; i < static_cast<int>(RELEASE_AFAR_LETTERS); ++i)
        area.letters.push_back({"Sender", "All", "Subject " + std::to_string(i), "", i, 0, false});
    testService().areas = {area, test::twoAreaService().areas[1]};
    openService();
    // Closed from here until open(), so nothing handed to the release thread is finished and
    // pendingReleases() can be compared with exact numbers.
    test::ReleaseGate gate;
    // Sorting by thread gives the list more to hand over than its letters: the count after the
    // reset is 2, while the unthreaded lists below add 1 each.
    openArea(1).sort(SORT_BY_THREAD);
    letters_.reset();
    EXPECT_EQ(mgr_->letterList(), nullptr);
    EXPECT_EQ(pendingReleases(), 2u);
    // Reading the area again hands its old letters over too.
    LetterList& again = openArea(1);
    // The old letters are replaced while the list itself stays open, and they raise the count from
    // 2 to 3.
    again.reload();
    EXPECT_EQ(again.count(), static_cast<int>(RELEASE_AFAR_LETTERS));
    EXPECT_EQ(pendingReleases(), 3u);
    // The short list that takes its place leaves, and is freed at once.
    openArea(2);
    // The long list makes room for the short one and adds the fourth entry. Destroying the short
    // list afterwards leaves the count at 4.
    EXPECT_EQ(pendingReleases(), 4u);
    letters_.reset();
    EXPECT_EQ(pendingReleases(), 4u);
    // Must come before waitForReleases(), which would otherwise wait for a thread that is held up.
    gate.open();
    waitForReleases();
    EXPECT_EQ(pendingReleases(), 0u);
}

// Even and odd letters differ in case and in a "re: " prefix, and neither belongs to the key. All
// six are equal, so both sorts must leave them in index order.
TEST_F(LetterListTest, EqualKeysKeepIndexOrder) {
    TestArea same{"1", "S", "Same", 0, {}};
    for (int i = 0; i < 6; ++i)
        same.letters.push_back({"X " + std::string(i % 2 ? "b" : "B"), "All",
                                i % 2 ? "re: topic" : "TOPIC", "", i, 0, false});
    testService().areas = {same};
    openService();
    LetterList& list = openArea(1);
    list.sort(SORT_BY_NUMBER);
    std::vector<int> expected = {0, 1, 2, 3, 4, 5};
    list.sort(SORT_BY_SUBJECT);
    EXPECT_EQ(orderOf(list), expected);
    list.sort(SORT_BY_LASTNAME);
    EXPECT_EQ(orderOf(list), expected);
}

TEST_F(LetterListTest, SortOrderFromOptionValues) {
    // A missing value and an unknown word both end in the order by subject. Case does not matter,
    // and "nr" is accepted for the order by number.
    EXPECT_EQ(sortOrderOf(nullptr), SORT_BY_SUBJECT);
    EXPECT_EQ(sortOrderOf("Subject"), SORT_BY_SUBJECT);
    EXPECT_EQ(sortOrderOf("Number"), SORT_BY_NUMBER);
    EXPECT_EQ(sortOrderOf("LastName"), SORT_BY_LASTNAME);
    EXPECT_EQ(sortOrderOf("nr"), SORT_BY_NUMBER);
    EXPECT_EQ(sortOrderOf("Date"), SORT_BY_DATE);
    EXPECT_EQ(sortOrderOf("THREAD"), SORT_BY_THREAD);
    EXPECT_EQ(sortOrderOf("Xyz"), SORT_BY_SUBJECT);
}

// A letter of a test area with its date and links.
TestLetter dated(std::string subject, std::string date, int number = 0, int replyTo = 0,
                 std::optional<std::string> references = std::nullopt) {
    // Sender and recipient are the same for each letter, so differences between them come from
    // subject, date and links. A replyTo of 0 and missing references leave the letter without a
    // link.
    TestLetter l{"Ann Author", "All", std::move(subject), "", number, 0, false};
    l.date = std::move(date);
    l.replyTo = replyTo;
    l.references = std::move(references);
    return l;
}

TEST_F(LetterListTest, DateOrderPutsUnreadableDatesFirstAndKeepsIndexTies) {
    TestArea area{"1", "D", "Dates", 0, {}};
    area.letters = {
        dated("zoned later", "Tue, 7 Jan 2003 06:53:25 -0800"),  // 14:53:25 UTC
        dated("qwk", "01-07-03 14:00"),
        dated("broken", "32-07-03 14:00"),
        dated("zoned earlier", "Tue, 7 Jan 2003 15:10:00 +0200"),  // 13:10 UTC
        dated("fido", "07 Jan 03  14:00:00"),                      // same time as qwk
        dated("empty", ""),
        dated("old", "Mon, 31 Dec 1979 23:59:59 GMT"),
    };
    testService().areas = {area};
    openService();
    LetterList& list = openArea(1);
    // Starts from another order, so the ties below cannot come out right merely because the
    // letters were left as loaded.
    list.sort(SORT_BY_SUBJECT);
    list.sort(SORT_BY_DATE);
    // The unreadable dates (2 and 5) lead by index, ahead even of 1979 (6). Then come 13:10 (3),
    // 14:00 twice (1 and 4) and 14:53:25 UTC (0): the zones must be applied, since by its local
    // clock 0 would come before 3.
    EXPECT_EQ(orderOf(list), (std::vector<int>{2, 5, 6, 3, 1, 4, 0}));
    EXPECT_TRUE(list.threadRows().empty());
}

// Each letter of the threaded list: its index, depth and branch.
std::vector<std::string> treeOf(const LetterList& list) {
    // Draws the list as text, so a test can compare order and nesting at once. Row r of the
    // threads describes the letter at place r, which is why one counter serves both.
    std::vector<std::string> lines;
    const std::vector<ThreadRow>& rows = list.threadRows();
    for (std::size_t r = 0; r < rows.size(); ++r)
        lines.push_back(treePrefix(rows, r, TreeStyle::Ascii, 8) +
                        std::string(list.header(static_cast<int>(r)).subject()));
    return lines;
}

TEST_F(LetterListTest, ThreadOrderLinksByReferencesAndReplyNumbers) {
    TestArea area{"1", "T", "Threads", 0, {}};
    // The last reference is the letter's own and the one before it names its parent: "second
    // answer" with "<a@x> <e@x>" hangs below the root. The QWK letters use numbers instead, where
    // 11 answers 10 and 12 answers a 99 that does not exist. The last two have no link and are
    // joined by subject, although the answer is stored ahead of its start.
    area.letters = {
        dated("root", "01 Jan 26  10:00:00", 1, 0, "<a@x>"),
        dated("Re: root", "01 Jan 26  11:00:00", 2, 0, "<a@x> <b@x>"),
        dated("orphan", "01 Jan 26  09:00:00", 3, 0, "<gone@x> <d@x>"),
        dated("Re: Re: root", "01 Jan 26  12:00:00", 4, 0, "<a@x> <b@x> <c@x>"),
        dated("second answer", "01 Jan 26  10:30:00", 5, 0, "<a@x> <e@x>"),
        dated("qwk start", "02 Jan 26  08:00:00", 10),
        dated("qwk answer", "02 Jan 26  09:00:00", 11, 10),
        dated("answer to a lost one", "01 Jan 26  08:00:00", 12, 99),
        dated("Re: lone subject", "03 Jan 26  08:00:00", 13),
        dated("lone subject", "01 Jan 26  07:00:00", 14),
    };
    testService().areas = {area};
    openService();
    LetterList& list = openArea(1);
    // The root's thread ranks by its answer at 12:00, behind the orphan of 09:00. "lone subject"
    // is the oldest letter here but comes last, because its answer is from January 3rd.
    list.sort(SORT_BY_THREAD);
    // Threads go by their newest letter; answers by date; a missing parent leaves a top row.
    EXPECT_EQ(treeOf(list), (std::vector<std::string>{
                                "answer to a lost one",
                                "orphan",
                                "root",
                                "|-second answer",
                                "`-Re: root",
                                "  `-Re: Re: root",
                                "qwk start",
                                "`-qwk answer",
                                "lone subject",
                                "`-Re: lone subject",
                            }));
    EXPECT_EQ(list.visibleCount(), 10);
    list.sort(SORT_BY_NUMBER);
    // Leaving thread order must drop the rows, since they would describe places that now hold
    // other letters.
    EXPECT_TRUE(list.threadRows().empty());
    EXPECT_EQ(orderOf(list), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

// Puts a personal area in front of the usual ones. The service's other areas move up by one, so
// echo is 1 and mail is 2 within the driver, and the personal area is 0.
class PersonalAreaTest : public ServiceTest {
  protected:
    PersonalAreaTest() {
        TestArea personal{"PERS", "PERSONAL", "Letters addressed to you", 0x91, {}};
        testService().areas.insert(testService().areas.begin(), personal);
        // Echo letters 1 and 4, mail letter 0 (driver-local areas 1 and 2).
        testService().personalLetters = {{1, 1}, {1, 4}, {2, 0}};
    }
    // Takes area numbers within the driver, while openArea() and areas() take global ones, which
    // are one higher. The personal area is thus 0 here and 1 there.
    ReadStatus& store() {
        return *mgr_->driverSet()->readStatusOf(mgr_->driverSet()->mainDriver());
    }
};

TEST_F(PersonalAreaTest, IsNeverSorted) {
    openService();
    LetterList& personal = openArea(1);
    EXPECT_EQ(personal.mode(), LETTERS_PERSONAL);
    personal.sort(SORT_BY_LASTNAME);
    // The order of the personalLetters entries is kept. The indexes are those of the letters in
    // their source areas, which is why 0 from the mail area stands last.
    EXPECT_EQ(orderOf(personal), (std::vector<int>{1, 4, 0}));
}

TEST_F(PersonalAreaTest, StatusChangesReachSourceAndCopy) {
    openService();
    EXPECT_EQ(areas().unreadCount(1), 3);  // the copies' own words start at 0
    LetterList& personal = openArea(1);
    // Place 1 of the personal area is the copy of echo letter 4, the pair {1, 4} above.
    personal.setCurrent(1);
    personal.markRead();
    EXPECT_TRUE(store().isRead(1, 4));  // source: echo letter 4
    EXPECT_TRUE(store().isRead(0, 1));  // the personal area's own word
    // Replaces the whole word and not just the read bit, and both places must receive it.
    personal.setStatusWord(STATUS_READ | STATUS_MARKED);
    EXPECT_EQ(store().statusWord(1, 4), STATUS_READ | STATUS_MARKED);
    EXPECT_EQ(store().statusWord(0, 1), STATUS_READ | STATUS_MARKED);
}

TEST_F(PersonalAreaTest, SyncCopiesSourceStatuses) {
    openService();
    // Writes straight into the source areas, past the list, so the personal copies know nothing of
    // it until they are synchronised.
    store().setStatusWord(1, 1, STATUS_READ | STATUS_PERSONAL);
    store().setStatusWord(2, 0, STATUS_READ | STATUS_REPLIED);
    areas().syncPersonalStatus();
    EXPECT_EQ(store().statusWord(0, 0), STATUS_READ | STATUS_PERSONAL);
    // Nothing was written to echo letter 4, so its copy receives the personal bit the source
    // already had. It is also the one letter still unread in the count below.
    EXPECT_EQ(store().statusWord(0, 1), STATUS_PERSONAL);
    EXPECT_EQ(store().statusWord(0, 2), STATUS_READ | STATUS_REPLIED);
    EXPECT_EQ(areas().unreadCount(1), 1);
    // A source letter read elsewhere clears from the personal copy at the next look.
    store().setRead(1, 1, false);
    LetterList& personal = openArea(1);
    personal.setCurrent(0);
    // The answer follows the source and not the copy's older word, and by then the stored word of
    // the copy has been corrected as well.
    EXPECT_FALSE(personal.isRead());
    EXPECT_FALSE(store().isRead(0, 0));
}

}  // namespace
}  // namespace tessa
