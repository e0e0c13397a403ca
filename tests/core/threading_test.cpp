// Threading: small letter sets drawn as trees, random sets checked for a sound order, and a
// reply chain too long for recursion.
#include "core/threading.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "core/letter_date.h"

namespace tessa {
namespace {

// A letter of a fixture: LABEL names it in the drawing.
struct Fixture {
    const char* label;
    // Empty texts and zero numbers mean that the letter has no such link, so a case fills in just
    // the kind of link it is about.
    const char* messageId = "";
    const char* references = "";
    const char* inReplyTo = "";
    // The cases are written by position: 1, 12, 10 is message 12 of area 1, answering message 10
    // of the same area.
    int area = 0, msgNumber = 0, replyTo = 0;
    const char* subject = "";
    // Small numbers are enough, since the dates serve to order letters and threads.
    std::int64_t date = 0;
};

struct ThreadCase {
    const char* name;
    std::vector<Fixture> letters;
    // One line per row: the branch and the label; "--" between threads.
    const char* drawing;
};

// Keeps the order of the fixtures, so the letter index in a row also finds the label in the
// fixture list.
std::vector<ThreadLetter> inputOf(const std::vector<Fixture>& fixtures) {
    std::vector<ThreadLetter> input;
    for (const Fixture& f : fixtures)
        input.push_back({f.messageId, f.references, f.inReplyTo, f.area, f.msgNumber, f.replyTo,
                         f.subject, f.date});
    return input;
}

// Threads the fixtures and writes one line per row, the tree prefix followed by the label. The
// limit of 30 levels is far above the depth of any case, so no branch is cut short.
std::string draw(const std::vector<Fixture>& fixtures, TreeStyle style = TreeStyle::Unicode) {
    const std::vector<ThreadLetter> input = inputOf(fixtures);
    const std::vector<ThreadRow> rows = threadLetters(input);
    std::string out;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // The separator goes in front of a row, and none follows the last one. A change of thread
        // number gives "--" on a line of its own; several top letters of one thread are divided by
        // a plain line break.
        if (r > 0) out += rows[r].thread != rows[r - 1].thread ? "\n--\n" : "\n";
        out += treePrefix(rows, r, style, 30) +
               fixtures[static_cast<std::size_t>(rows[r].letter)].label;
    }
    return out;
}

// GoogleTest finds this function through the namespace of ThreadCase, so it has to stay there. It
// makes a failing case show its name instead of the raw bytes of the struct.
void PrintTo(const ThreadCase& c, std::ostream* out) {
    *out << c.name;
}

// Two cases worked through. In SubjectJoinsAnswersWithoutLinks, "RE: re: modem help" and "Re:
// Modem help" both reduce to the subject of a and go below it by date, c (2) before b (3), while d
// has no "Re:" and starts its own thread. In HoldersOfTheSameSubjectStayApart the answers to gone1
// and gone2 form two threads although their subjects agree; f joins the one of b, whose newest
// date becomes 5, so the thread of d and e, with 4, is drawn first.
const ThreadCase kCases[] = {
    {"ReferencesMakeATree",
     {{"a", "<a@x>", "", "", 0, 0, 0, "Modems", 1},
      {"b", "<b@x>", "<a@x>", "", 0, 0, 0, "Re: Modems", 2},
      {"c", "<c@x>", "<a@x> <b@x>", "", 0, 0, 0, "Re: Modems", 3},
      {"d", "<d@x>", "<a@x>", "", 0, 0, 0, "Re: Modems", 4}},
     "a\n├─b\n│ └─c\n└─d"},
    {"InReplyToAlone",
     {{"a", "<a@x>", "", "", 0, 0, 0, "", 1}, {"b", "<b@x>", "", "<a@x>", 0, 0, 0, "", 2}},
     "a\n└─b"},
    {"InReplyToAfterReferences",
     {{"a", "<a@x>", "", "", 0, 0, 0, "", 1},
      {"b", "<b@x>", "", "", 0, 0, 0, "", 2},
      {"c", "<c@x>", "<a@x>", "Your letter <b@x> of today", 0, 0, 0, "", 3}},
     "a\n└─b\n  └─c"},
    {"FidonetIdentifiersWithoutBrackets",
     {{"a", "2:240/5 1a2b3c4d", "", "", 0, 0, 0, "", 1},
      {"b", "2:240/6 99aa00ff", "", " 2:240/5 1a2b3c4d ", 0, 0, 0, "", 2}},
     "a\n└─b"},
    {"MissingParentLeavesTheAnswerOnTop",
     {{"b", "<b@x>", "<gone@x>", "", 0, 0, 0, "Re: Lost", 2},
      {"c", "<c@x>", "<gone@x> <b@x>", "", 0, 0, 0, "Re: Lost", 3}},
     "b\n└─c"},
    {"MissingGrandparentSkipped",
     {{"a", "<a@x>", "", "", 0, 0, 0, "", 1}, {"c", "<c@x>", "<a@x> <gone@x>", "", 0, 0, 0, "", 3}},
     "a\n└─c"},
    {"AnswersOfAMissingLetterShareAThread",
     {{"b", "<b@x>", "<gone@x>", "", 0, 0, 0, "", 2},
      {"x", "<x@x>", "", "", 0, 0, 0, "", 3},
      {"c", "<c@x>", "<gone@x>", "", 0, 0, 0, "", 4}},
     "x\n--\nb\nc"},
    {"CycleIsCutAtTheEarliestLetter",
     {{"b", "<b@x>", "<a@x>", "", 0, 0, 0, "", 2}, {"a", "<a@x>", "<b@x>", "", 0, 0, 0, "", 1}},
     "a\n└─b"},
    {"CycleThroughAPlaceholder",
     {{"a", "<a@x>", "<gone@x> <b@x>", "", 0, 0, 0, "", 1},
      {"b", "<b@x>", "<a@x> <gone@x>", "", 0, 0, 0, "", 2}},
     "b\n└─a"},
    {"SelfReferenceIgnored",
     {{"a", "<a@x>", "<a@x>", "<a@x>", 0, 0, 0, "", 1},
      {"b", "<b@x>", "<a@x> <b@x>", "", 0, 0, 0, "", 2}},
     "a\n└─b"},
    {"OwnReferencesBeatInferredOnes",
     {{"a", "<a@x>", "", "", 0, 0, 0, "", 1},
      {"b", "<b@x>", "<gone@x>", "", 0, 0, 0, "", 2},
      {"c", "<c@x>", "<a@x> <b@x>", "", 0, 0, 0, "", 3}},
     "a\n--\nb\n└─c"},
    {"DuplicateIdentifierKeepsBothLetters",
     {{"a", "<same@x>", "", "", 0, 0, 0, "", 1},
      {"a2", "<same@x>", "", "", 0, 0, 0, "", 2},
      {"c", "<c@x>", "<same@x>", "", 0, 0, 0, "", 3}},
     "a2\n--\na\n└─c"},
    {"IdentifiersLinkAcrossAreas",
     {{"a", "<a@x>", "", "", 1, 7, 0, "", 1}, {"b", "<b@x>", "<a@x>", "", 2, 7, 0, "", 2}},
     "a\n└─b"},
    {"ReplyNumbersStayInTheirArea",
     {{"q10", "", "", "", 1, 10, 0, "Files", 1},
      {"q11", "", "", "", 2, 11, 10, "Files", 2},
      {"q12", "", "", "", 1, 12, 10, "Files", 3}},
     "q11\n--\nq10\n└─q12"},
    {"ReplyNumberChain",
     {{"n1", "", "", "", 1, 1, 0, "", 1},
      {"n3", "", "", "", 1, 3, 2, "", 3},
      {"n2", "", "", "", 1, 2, 1, "", 2},
      {"n4", "", "", "", 1, 4, 1, "", 4}},
     "n1\n├─n2\n│ └─n3\n└─n4"},
    {"ReplyNumberToAbsentLetter",
     {{"n1", "", "", "", 1, 1, 0, "", 1}, {"n5", "", "", "", 1, 5, 99, "", 5}},
     "n1\n--\nn5"},
    {"ReplyNumberToItselfAndACycle",
     {{"s", "", "", "", 1, 5, 5, "", 1},
      {"x", "", "", "", 1, 6, 7, "", 2},
      {"y", "", "", "", 1, 7, 6, "", 3}},
     "s\n--\nx\n└─y"},
    {"IdentifierWinsOverReplyNumber",
     {{"a", "<a@x>", "", "", 1, 1, 0, "", 1},
      {"b", "<b@x>", "", "", 1, 2, 0, "", 2},
      {"c", "<c@x>", "<b@x>", "", 1, 3, 1, "", 3}},
     "a\n--\nb\n└─c"},
    {"SubjectJoinsAnswersWithoutLinks",
     {{"a", "", "", "", 0, 0, 0, "Modem help", 1},
      {"b", "", "", "", 0, 0, 0, "Re: Modem help", 3},
      {"c", "", "", "", 0, 0, 0, "RE: re: modem help", 2},
      {"d", "", "", "", 0, 0, 0, "Modem help", 4}},
     "a\n├─c\n└─b\n--\nd"},
    {"SubjectJoinsALinkedThreadWithoutOriginal",
     {{"b", "<b@x>", "<gone@x>", "", 0, 0, 0, "Re: Lost", 2},
      {"c", "<c@x>", "", "", 0, 0, 0, "Re: Lost", 3}},
     "b\n└─c"},
    {"SubjectGroupsOrphanAnswers",
     {{"d", "", "", "", 0, 0, 0, "Re: Orphan", 5},
      {"x", "", "", "", 0, 0, 0, "Other", 6},
      {"e", "", "", "", 0, 0, 0, "Re[2]: orphan", 7}},
     "x\n--\nd\ne"},
    {"HoldersOfTheSameSubjectStayApart",
     {{"b", "<b@x>", "<gone1@x>", "", 0, 0, 0, "Topic", 1},
      {"c", "<c@x>", "<gone1@x>", "", 0, 0, 0, "Topic", 2},
      {"d", "<d@x>", "<gone2@x>", "", 0, 0, 0, "Topic", 3},
      {"e", "<e@x>", "<gone2@x>", "", 0, 0, 0, "Topic", 4},
      {"f", "", "", "", 0, 0, 0, "Re: Topic", 5}},
     "d\ne\n--\nb\nc\nf"},
    {"SubjectDoesNotMoveLinkedLetters",
     {{"a", "", "", "", 0, 0, 0, "Modems", 1},
      {"b", "<b@x>", "<gone@x>", "", 0, 0, 0, "Re: Modems", 2}},
     "a\n--\nb"},
    {"NoSubjectNoGrouping",
     {{"a", "", "", "", 0, 0, 0, "", 1}, {"b", "", "", "", 0, 0, 0, "Re: ", 2}},
     "a\n--\nb"},
    {"ThreadsByNewestLetter",
     {{"a", "<a@x>", "", "", 0, 0, 0, "", 1},
      {"a2", "<a2@x>", "<a@x>", "", 0, 0, 0, "", 10},
      {"b", "<b@x>", "", "", 0, 0, 0, "", 5}},
     "b\n--\na\n└─a2"},
    {"AnswersByDateNotInputOrder",
     {{"a", "<a@x>", "", "", 0, 0, 0, "", 1},
      {"late", "<l@x>", "<a@x>", "", 0, 0, 0, "", 9},
      {"early", "<e@x>", "<a@x>", "", 0, 0, 0, "", 3}},
     "a\n├─early\n└─late"},
    {"UnknownDatesComeFirst",
     {{"a", "<a@x>", "", "", 0, 0, 0, "", NO_DATE},
      {"b", "<b@x>", "", "", 0, 0, 0, "", 4},
      {"c", "<c@x>", "", "", 0, 0, 0, "", NO_DATE}},
     "a\n--\nc\n--\nb"},
};

class ThreadingTest : public ::testing::TestWithParam<ThreadCase> {};

// Threads are drawn by their newest letter, oldest first: in ThreadsByNewestLetter b (5) comes
// before a, because the answer a2 (10) makes the thread of a the newer one. A change to that order
// shows up in many drawings at once.
TEST_P(ThreadingTest, DrawsTheTree) {
    EXPECT_EQ(draw(GetParam().letters), GetParam().drawing);
}

// Uses the case name as the test name. GoogleTest requires these names to be unique and made of
// letters, digits and underscores, so a new case must keep to that.
INSTANTIATE_TEST_SUITE_P(Sets, ThreadingTest, ::testing::ValuesIn(kCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(Threading, AsciiBranches) {
    const std::vector<Fixture> letters = {{"a", "<a@x>", "", "", 0, 0, 0, "", 1},
                                          {"b", "<b@x>", "<a@x>", "", 0, 0, 0, "", 2},
                                          {"c", "<c@x>", "<a@x> <b@x>", "", 0, 0, 0, "", 3},
                                          {"d", "<d@x>", "<a@x>", "", 0, 0, 0, "", 4}};
    // A row with a later sibling gets "|-" and the last one "`-". The "| " before c carries the
    // line of b down to its sibling d.
    EXPECT_EQ(draw(letters, TreeStyle::Ascii), "a\n|-b\n| `-c\n`-d");
}

TEST(Threading, EmptyInput) {
    EXPECT_TRUE(threadLetters({}).empty());
}

// Checks what every threaded order must hold and fails with the broken rule.
void expectSoundOrder(const std::vector<ThreadLetter>& letters,
                      const std::vector<ThreadRow>& rows) {
    // The sizes must agree before anything else is looked at. A failed assertion returns from this
    // helper alone, so the callers have to ask HasFatalFailure themselves.
    ASSERT_EQ(rows.size(), letters.size());
    // Counts how often a letter appears. Together with the equal sizes, the final check for
    // exactly 1 rules out lost and doubled letters.
    std::vector<int> seen(letters.size(), 0);
    std::vector<std::int64_t> newest;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const ThreadRow& row = rows[r];
        // The range is checked before the index is used below.
        ASSERT_GE(row.letter, 0);
        ASSERT_LT(static_cast<std::size_t>(row.letter), letters.size());
        ++seen[static_cast<std::size_t>(row.letter)];
        const std::int64_t date = letters[static_cast<std::size_t>(row.letter)].date;
        if (r == 0) {
            ASSERT_EQ(row.thread, 0);
        } else {
            // Thread numbers start at 0 and rise by at most one from row to row, so the rows of a
            // thread stay together.
            ASSERT_TRUE(row.thread == rows[r - 1].thread || row.thread == rows[r - 1].thread + 1);
        }
        // True at the first row of a thread: thread 2 begins when newest holds the values of
        // threads 0 and 1. A thread whose letters all lack a date keeps NO_DATE.
        if (static_cast<std::size_t>(row.thread) == newest.size()) newest.push_back(NO_DATE);
        newest.back() = std::max(newest.back(), date);
        if (row.parent < 0) {
            // Not having a parent does not imply a new thread, since the answers to one missing
            // letter stand side by side at depth 0.
            ASSERT_EQ(row.depth, 0) << r;
        } else {
            // The parent is a row index, not a letter index. Demanding that it comes earlier also
            // makes a cycle impossible.
            ASSERT_LT(static_cast<std::size_t>(row.parent), r) << "parent after child";
            const ThreadRow& up = rows[static_cast<std::size_t>(row.parent)];
            ASSERT_EQ(row.depth, up.depth + 1);
            ASSERT_EQ(row.thread, up.thread);
            ASSERT_GT(up.subtreeEnd, static_cast<int>(r));
        }
        // subtreeEnd is the row after the last descendant, so a letter without answers has r + 1.
        // For a, b, c, d with depths 0, 1, 2, 1 the row of b is 1 and its end is 3.
        ASSERT_GT(row.subtreeEnd, static_cast<int>(r));
        ASSERT_LE(static_cast<std::size_t>(row.subtreeEnd), rows.size());
        for (int below = static_cast<int>(r) + 1; below < row.subtreeEnd; ++below) {
            ASSERT_GT(rows[static_cast<std::size_t>(below)].depth, row.depth);
        }
        // The rows up to the end are all deeper; this check adds that the row at the end is not,
        // so the subtree is neither too long nor too short.
        if (static_cast<std::size_t>(row.subtreeEnd) < rows.size()) {
            ASSERT_LE(rows[static_cast<std::size_t>(row.subtreeEnd)].depth, row.depth);
        }
        // The next answer to the same parent, if any: later by date and index, and the
        // last-sibling mark says whether there is one.
        if (row.parent >= 0) {
            // Rows are in depth-first order, so the next sibling can stand nowhere but where this
            // subtree ends.
            std::size_t next = static_cast<std::size_t>(row.subtreeEnd);
            const bool more = next < rows.size() && rows[next].parent == row.parent;
            ASSERT_EQ(row.lastSibling, !more) << r;
            if (more) {
                const std::int64_t nextDate =
                    letters[static_cast<std::size_t>(rows[next].letter)].date;
                // Siblings with equal dates keep their input order.
                ASSERT_TRUE(date < nextDate ||
                            (date == nextDate && row.letter < rows[next].letter));
            }
        }
    }
    for (int s : seen) ASSERT_EQ(s, 1);
    // Equal newest dates are allowed between neighbouring threads; the check asks that they never
    // fall.
    ASSERT_TRUE(std::is_sorted(newest.begin(), newest.end()));
}

// Random sets with shared and duplicate identifiers, references in any order (so cycles and
// self-references), reply numbers across two areas and repeated subjects.
TEST(Threading, RandomSetsGiveASoundOrder) {
    // A fixed seed repeats the same sets on every run. The numbers are reduced with % because the
    // standard fixes the output of mt19937 but not that of its distributions.
    std::mt19937 random(2718);
    const char* subjects[] = {"Help", "Re: Help", "re: help", "Files", "Re: Files", "", "Re: "};
    for (int round = 0; round < 400; ++round) {
        const int n = 1 + static_cast<int>(random() % 40);
        std::vector<std::string> ids, refs, replyIds;
        for (int i = 0; i < n; ++i) {
            // Up to 40 letters share 30 possible identifiers, so duplicates are common, and one
            // letter in five or so has none.
            ids.push_back(random() % 5 == 0 ? "" : "<" + std::to_string(random() % 30) + "@r>");
            std::string r;
            // Between none and three references, drawn from the same 30 identifiers, so they may
            // name the letter itself, a later one or one that no letter has.
            for (unsigned k = random() % 4; k > 0; --k)
                r += "<" + std::to_string(random() % 30) + "@r> ";
            refs.push_back(r);
            replyIds.push_back(random() % 6 == 0 ? "<" + std::to_string(random() % 30) + "@r>"
                                                 : "");
        }
        std::vector<ThreadLetter> letters;
        for (int i = 0; i < n; ++i) {
            ThreadLetter l;
            l.messageId = ids[static_cast<std::size_t>(i)];
            l.references = refs[static_cast<std::size_t>(i)];
            l.inReplyTo = replyIds[static_cast<std::size_t>(i)];
            l.area = static_cast<int>(random() % 2);
            l.msgNumber = static_cast<int>(random() % 20);
            l.replyTo = static_cast<int>(random() % 20);
            // The 7 is the length of subjects and has to change with it.
            l.subject = subjects[random() % 7];
            // Fifty possible dates for up to 40 letters make ties likely, which exercises the
            // order by input index.
            l.date = random() % 9 == 0 ? NO_DATE : static_cast<std::int64_t>(random() % 50);
            letters.push_back(l);
        }
        SCOPED_TRACE("round " + std::to_string(round));
        expectSoundOrder(letters, threadLetters(letters));
        // Without this the loop would go on after a failure and could report hundreds of broken
        // rounds.
        if (HasFatalFailure()) return;
    }
}

// Real mail: every letter lists all its ancestors, some of which are missing. Each letter
// must land below its nearest ancestor that is present, or on top without one.
TEST(Threading, RandomMailboxesPlaceEachLetterBelowItsNearestAncestor) {
    std::mt19937 random(31415);
    for (int round = 0; round < 200; ++round) {
        const int n = 2 + static_cast<int>(random() % 60);
        std::vector<std::vector<int>> ancestors(static_cast<std::size_t>(n));
        // Letter 0 stays a thread start, which also keeps the modulus below from being zero.
        for (int i = 1; i < n; ++i) {
            if (random() % 4 == 0) continue;
            // The parent has a smaller number than its answer, so these mailboxes have no cycles.
            const int parent = static_cast<int>(random() % static_cast<unsigned>(i));
            // Copies the parent's list and appends the parent, which leaves the oldest ancestor
            // first and the nearest last. If 5 answers 2 and 2 answers 0, the list of 5 is 0, 2.
            ancestors[static_cast<std::size_t>(i)] = ancestors[static_cast<std::size_t>(parent)];
            ancestors[static_cast<std::size_t>(i)].push_back(parent);
        }
        std::vector<bool> present(static_cast<std::size_t>(n));
        // Roughly one letter in five is missing. The others still name it in their references.
        for (int i = 0; i < n; ++i) present[static_cast<std::size_t>(i)] = random() % 5 != 0;
        std::vector<std::string> ids(static_cast<std::size_t>(n)),
            refs(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            ids[static_cast<std::size_t>(i)] = "<m" + std::to_string(i) + "@box>";
            for (int a : ancestors[static_cast<std::size_t>(i)])
                refs[static_cast<std::size_t>(i)] += "<m" + std::to_string(a) + "@box> ";
        }
        std::vector<ThreadLetter> letters;
        std::vector<int> number;  // input letter -> generated letter
        for (int i = 0; i < n; ++i) {
            if (!present[static_cast<std::size_t>(i)]) continue;
            ThreadLetter l;
            l.messageId = ids[static_cast<std::size_t>(i)];
            l.references = refs[static_cast<std::size_t>(i)];
            // The date has no relation to the ancestry, so an answer may be older than its parent
            // and must still be placed by its references.
            l.date = static_cast<std::int64_t>(random() % 1000);
            letters.push_back(l);
            number.push_back(i);
        }
        const std::vector<ThreadRow> rows = threadLetters(letters);
        SCOPED_TRACE("round " + std::to_string(round));
        expectSoundOrder(letters, rows);
        if (HasFatalFailure()) return;
        for (const ThreadRow& row : rows) {
            const int self = number[static_cast<std::size_t>(row.letter)];
            int expected = -1;
            // The last hit wins and is the nearest: with ancestors 0, 2, 5 and letter 5 missing, 2
            // is expected.
            for (int a : ancestors[static_cast<std::size_t>(self)])
                if (present[static_cast<std::size_t>(a)]) expected = a;
            // Goes from the parent's row to its input letter and from there to the generated
            // number, because missing letters shift the input indexes.
            const int got = row.parent < 0
                                ? -1
                                : number[static_cast<std::size_t>(
                                      rows[static_cast<std::size_t>(row.parent)].letter)];
            ASSERT_EQ(got, expected) << "letter m" << self;
        }
    }
}

// A reply chain as long as the biggest areas: built, ordered and drawn without recursion.
TEST(Threading, LongReplyChains) {
    constexpr int kChain = 300000;
    std::vector<std::string> ids(kChain);
    for (int i = 0; i < kChain; ++i)
        ids[static_cast<std::size_t>(i)] = "<" + std::to_string(i) + "@c>";
    // The same chain in two forms, one linked by identifiers and one by reply numbers, since these
    // links are resolved from different fields.
    std::vector<ThreadLetter> byReference(kChain), byNumber(kChain);
    for (int i = 0; i < kChain; ++i) {
        // Newest first in the input, so nothing relies on the input being in order.
        const int at = kChain - 1 - i;
        ThreadLetter& l = byReference[static_cast<std::size_t>(at)];
        l.messageId = ids[static_cast<std::size_t>(i)];
        if (i > 0) l.inReplyTo = ids[static_cast<std::size_t>(i - 1)];
        l.date = i;
        ThreadLetter& q = byNumber[static_cast<std::size_t>(at)];
        q.area = 3;
        // Letter i has number i + 1 and answers number i, the one before it. For the first letter
        // that gives 0, which means no parent.
        q.msgNumber = i + 1;
        q.replyTo = i;
        q.date = i;
    }
    for (const auto* letters : {&byReference, &byNumber}) {
        const std::vector<ThreadRow> rows = threadLetters(*letters);
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(kChain));
        for (std::size_t r = 0; r < rows.size(); ++r) {
            ASSERT_EQ(rows[r].depth, static_cast<int>(r));
            // The input runs from newest to oldest, so row 0 holds the last input letter.
            ASSERT_EQ(rows[r].letter, kChain - 1 - static_cast<int>(r));
        }
        EXPECT_EQ(rows[0].subtreeEnd, kChain);
        // The row is 299999 levels deep, but the limit of 3 keeps the last three levels, two
        // characters each. The outer two are blank because nothing in this chain has a later
        // sibling.
        EXPECT_EQ(treePrefix(rows, kChain - 1, TreeStyle::Ascii, 3), "    `-");
    }
}

}  // namespace
}  // namespace tessa
