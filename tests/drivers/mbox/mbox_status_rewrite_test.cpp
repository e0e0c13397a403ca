// Planning the Status line rewrite: which letters change, where the lines go, what stays.
#include "drivers/mbox/mbox_status_rewrite.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/read_status.h"

#include "tests/support/mbox_builder.h"

namespace tessa::mbox {
namespace {

constexpr int R = STATUS_READ;
constexpr int A = STATUS_REPLIED;
// F is used as a mask: any of its bits in a wanted status, such as 0x200, is stored as the letter
// F in X-Status and reads back as the whole of F.
constexpr int F = STATUS_MARKED;

struct RewriteCase {
    const char* name;
    std::string before;
    // Entry i belongs to letter i of the split mailbox. The table may be shorter than the mailbox,
    // and letters past its end must stay as they are.
    std::vector<int> statuses;
    std::string after;
};

// A changed letter loses all its old status lines and gets a fresh pair just before the empty line
// that ends its header. Both values have a fixed width, with spaces for absent letters: unread
// gives "Status:  O" and no flags gives "X-Status:   ". Without an empty line the pair goes before
// the last header line, unless that line is itself a status line, in which case it goes at the
// end. A letter that is nothing but its From line gets no status.
const RewriteCase kRewriteCases[] = {
    {"NothingChanged", "From a\nStatus: RO\n\nx\n", {R}, "From a\nStatus: RO\n\nx\n"},
    {"OnlyMarkedBitsCompareAsOne", "From a\nX-Status: F\n\n", {0x200}, "From a\nX-Status: F\n\n"},
    {"PersonalBitIsNotStored", "From a\n\n", {4}, "From a\n\n"},
    {"ReadLetterGetsLines",
     "From a\nSubject: s\n\nbody\n",
     {R},
     "From a\nSubject: s\nStatus: RO\nX-Status:   \n\nbody\n"},
    {"OldLinesReplaced",
     "From a\nStatus: O\nSubject: s\nX-Status: A\n\nb\n",
     {R | A | F},
     "From a\nSubject: s\nStatus: RO\nX-Status: AF\n\nb\n"},
    {"UnreadUnflagged",
     "From a\nStatus: RO\nX-Status: AF\n\n",
     {0},
     "From a\nStatus:  O\nX-Status:   \n\n"},
    {"DuplicatesAllGo",
     "From a\nStatus: O\nStatus: O\nX-Status: \nX-Status: \n\n",
     {R},
     "From a\nStatus: RO\nX-Status:   \n\n"},
    {"ShrinksWhenOldLinesLonger",
     "From a\nStatus: RO and some old junk\n\n",
     {0},
     "From a\nStatus:  O\nX-Status:   \n\n"},
    {"BodyStatusLinesStay",
     "From a\n\nStatus: O\n",
     {R},
     "From a\nStatus: RO\nX-Status:   \n\nStatus: O\n"},
    {"NoEmptyLineGoesBeforeLastLine",
     "From a\nS: 1\nT: 2\n",
     {R},
     "From a\nS: 1\nStatus: RO\nX-Status:   \nT: 2\n"},
    {"NoEmptyLineLastLineIsStatus",
     "From a\nS: 1\nStatus: O\n",
     {R},
     "From a\nS: 1\nStatus: RO\nX-Status:   \n"},
    {"FromLineOnlyKeepsNoStatus",
     "From a\nFrom b\n\n",
     {R, R},
     "From a\nFrom b\nStatus: RO\nX-Status:   \n\n"},
    {"CrLfLetter",
     "From a\r\nStatus: O\r\n\r\nb\r\n",
     {R},
     "From a\r\nStatus: RO\r\nX-Status:   \r\n\r\nb\r\n"},
    {"CrOnlyLetter", "From a\rStatus: O\r\rb\r", {A}, "From a\rStatus:  O\rX-Status: A \r\rb\r"},
    // Dropping the Status line would turn "a\r" + "\nX" into one CR LF line end.
    {"CrOnlyStatusLineBeforeALineStartingWithLf",
     "From a\rStatus: O\r\nX: 1\r\rb\r",
     {R},
     "From a\rStatus: RO\rX-Status:   \r\nX: 1\r\rb\r"},
    {"OnlyChangedLettersTouched",
     "junk\nFrom a\nStatus: O\n\n1\n\nFrom b\nStatus: O\n\n2\n\nFrom c\nStatus: O\n\n3\n",
     {0, R, 0},
     "junk\nFrom a\nStatus: O\n\n1\n\nFrom b\nStatus: RO\nX-Status:   \n\n2\n\nFrom c\nStatus: "
     "O\n\n3\n"},
    {"LettersBeyondTableStay",
     "From a\n\nFrom b\n\n",
     {R},
     "From a\nStatus: RO\nX-Status:   \n\nFrom b\n\n"},
    {"LengthDelimitedBodyUntouched",
     "From a\nContent-Length: 7\n\nFrom x\n\nFrom b\n\n",
     {R, 0},
     "From a\nContent-Length: 7\nStatus: RO\nX-Status:   \n\nFrom x\n\nFrom b\n\n"},
};

class RewriteTest : public testing::TestWithParam<RewriteCase> {};

TEST_P(RewriteTest, ProducesExpectedContent) {
    const RewriteCase& c = GetParam();
    const MailboxIndex index = splitMailbox(c.before);
    const RewritePlan plan = planStatusRewrite(c.before, index, c.statuses);
    const std::string after = applyRewritePlan(c.before, plan);
    EXPECT_EQ(after, c.after);
    // The plan must report a change exactly when the bytes differ, so rewriting lines to the same
    // text may not count as one.
    EXPECT_EQ(plan.changed(), c.before != c.after);
    EXPECT_EQ(plan.newSize, after.size());
    // This also holds for a plan without changes. It has to stop the test here, because substr
    // throws when its start lies past the end of the string.
    ASSERT_LE(plan.firstChange, std::min(after.size(), c.before.size()));
    EXPECT_EQ(after.substr(0, plan.firstChange), c.before.substr(0, plan.firstChange));
    if (plan.changed()) {
        // Together with the equal prefix above, this shows that a difference really lies at or
        // after firstChange. It does not demand that the byte at firstChange itself differs.
        EXPECT_NE(after.substr(plan.firstChange), c.before.substr(plan.firstChange));
    }
    // The rewritten mailbox splits into the same letters with the statuses that were written.
    EXPECT_TRUE(verifyRewrite(index, after, c.statuses));
}

// GoogleTest builds the test names from these strings, so each name in the table must be unique
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Mailboxes, RewriteTest, testing::ValuesIn(kRewriteCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Drops every header Status and X-Status line, leaving what the rewrite must keep unchanged.
std::string withoutStatusLines(const std::string& text) {
    const MailboxIndex index = splitMailbox(text);
    std::string out;
    // Everything before cursor has been copied or deliberately skipped. In "From a\nStatus: O\nS:
    // 1\n\n" the status line runs from 7 to 17 with its line end: bytes 0 to 7 are copied, cursor
    // jumps to 17, and the rest follows after the loop.
    std::uint64_t cursor = 0;
    for (const MailboxLetter& l : index.letters) {
        // Only header lines are visited, so a line such as "Status: RO" in a body is kept and
        // still takes part in the comparison.
        forEachHeaderLine(
            text, index.lineEnd, l,
            [&](std::uint64_t start, std::uint64_t end, std::uint64_t next) {
                if (statusLineKind(std::string_view(text).substr(start, end - start))) {
                    out.append(text, cursor, start - cursor);
                    cursor = next;
                }
            });
    }
    // Copies what follows the last dropped line, or the whole text if no status line was found and
    // cursor is still 0.
    out.append(text, cursor, std::string::npos);
    return out;
}

TEST(RewriteRoundTrip, RandomStatusesChangeOnlyStatusLines) {
    // The seed is fixed so that a failing run can be repeated.
    std::mt19937 random(20240611);
    for (const std::string eol : {"\n", "\r\n", "\r"}) {
        test::MboxBuilder b(eol);
        // This text belongs to no letter. The count of 40 below shows that it is not taken for
        // one, and the comparison without status lines shows that it survives the rewrite.
        b.raw("stray text before the first letter" + eol);
        const char* statuses[] = {"", "O", "RO", "R"};
        const char* xStatuses[] = {"", "A", "F", "AF"};
        for (int i = 0; i < 40; ++i) {
            b.contentLength(i % 7 == 3);
            // The two indexes together go through all 16 pairs of old values every 16 letters;
            // letter 6, for instance, gets "RO" and "A". The body holds a From line and a Status
            // line, which must neither split the letter nor be rewritten.
            b.add("user" + std::to_string(i) + "@example.org", "subject " + std::to_string(i),
                  "line one\nFrom inside a body\nStatus: RO\nlast", statuses[i % 4],
                  xStatuses[(i / 4) % 4]);
        }
        const std::string before = b.text();
        const MailboxIndex index = splitMailbox(before);
        ASSERT_EQ(index.letters.size(), 40u);
        std::vector<int> wanted(40);
        for (int& s : wanted) s = static_cast<int>(random() % 4) | (random() % 2 ? 0x100 : 0);
        const std::string after =
            applyRewritePlan(before, planStatusRewrite(before, index, wanted));
        // Old and new status lines may differ in number, place and length, so they are removed
        // from both sides; all other bytes, line ends included, must match.
        EXPECT_EQ(withoutStatusLines(after), withoutStatusLines(before));
        const MailboxIndex reread = splitMailbox(after);
        ASSERT_EQ(reread.letters.size(), 40u);
        for (int i = 0; i < 40; ++i) {
            // What the file can hold is less than what was asked for: the read and replied bits
            // return unchanged, while any marked bit returns as the full mask F.
            const int expect = (wanted[i] & (R | A)) | ((wanted[i] & F) ? F : 0);
            EXPECT_EQ(reread.letters[i].status, expect) << "letter " << i;
        }
        // Saving the same statuses again changes nothing.
        EXPECT_FALSE(planStatusRewrite(after, reread, wanted).changed());
    }
}

struct PatchCase {
    const char* name;
    std::string before;
    std::vector<int> statuses;
    bool inPlace;  // the changes keep every letter's size and lines
};

// A changed letter can be patched only if its sole status lines are one Status and one X-Status
// line, side by side at the end of the header, and the new pair fits over them exactly. With LF
// the pair takes 11 + 13 = 24 bytes, while "Status: O" and "X-Status: A" take 10 + 12 = 22 and are
// refused. Letters that don't change are not held to this. The NUL case passes its length, 32,
// because a string built from the bare literal would end at the NUL.
const PatchCase kPatchCases[] = {
    {"LinesASaveWrote", "From a\nSubject: s\nStatus:  O\nX-Status:   \n\nb\n", {R | A | F}, true},
    {"EitherOrder", "From a\nX-Status: AF\nStatus: RO\n\nb\n", {0}, true},
    {"CrLf", "From a\r\nS: 1\r\nStatus:  O\r\nX-Status:   \r\n\r\nb\r\n", {R}, true},
    {"UnchangedLettersMayHaveAnyLines",
     "From a\nStatus: O\n\n1\n\nFrom b\nStatus: RO\nX-Status: A \n\n2\n",
     {0, A},
     true},
    {"NothingChanged", "From a\nStatus: O\n\n", {0}, true},
    {"NoStatusLines", "From a\nSubject: s\n\nb\n", {R}, false},
    {"StatusLineAlone", "From a\nStatus: RO\n\n", {0}, false},
    {"ShorterOldLines", "From a\nStatus: O\nX-Status: A\n\n", {R}, false},
    {"SameSizeButOtherLines", "From a\nStatus: RO and a note\nX-Status:\n\n", {0}, false},
    {"NotAtTheEndOfTheHeader", "From a\nStatus:  O\nX-Status:   \nSubject: s\n\n", {R}, false},
    {"ApartFromEachOther", "From a\nStatus:  O\nSubject: s\nX-Status:   \n\n", {R}, false},
    {"ThreeStatusLines", "From a\nX-Status:   \nStatus:  O\nX-Status:   \n\n", {R}, false},
    {"NoEmptyLine", "From a\nStatus:  O\nX-Status:   \n", {R}, false},
    {"NulInTheOldLines", std::string("From a\nStatus: \0O\nX-Status:   \n\n", 32), {R}, false},
    {"CrOnly", "From a\rStatus:  O\rX-Status:   \r\rb\r", {R}, false},
};

class PatchTest : public testing::TestWithParam<PatchCase> {};

// Patches give exactly the content of the full plan, and every letter keeps its place, its
// lines and its fields.
TEST_P(PatchTest, PatchesGiveTheContentOfTheFullPlan) {
    const PatchCase& c = GetParam();
    const MailboxIndex index = splitMailbox(c.before);
    // No value means that the changes can't be made in place, which differs from an empty list,
    // where nothing has to be written.
    const std::optional<std::vector<StatusPatch>> patches =
        planStatusPatches(c.before, index, c.statuses);
    ASSERT_EQ(patches.has_value(), c.inPlace);
    if (!patches) return;
    std::string patched = c.before;
    for (const StatusPatch& p : *patches) {
        // A patch overwrites as many bytes as it brings. Without this check, replace would shorten
        // the replaced range at the end of the string and the text would grow.
        ASSERT_LE(p.offset + p.text.size(), patched.size());
        patched.replace(p.offset, p.text.size(), p.text);
    }
    EXPECT_EQ(patched, applyRewritePlan(c.before, planStatusRewrite(c.before, index, c.statuses)));
    const MailboxIndex now = splitMailbox(patched);
    ASSERT_EQ(now.letters.size(), index.letters.size());
    for (std::size_t i = 0; i < now.letters.size(); ++i) {
        const MailboxLetter &a = index.letters[i], &b = now.letters[i];
        EXPECT_EQ(b.fromLineOffset, a.fromLineOffset);
        EXPECT_EQ(b.bodyOffset, a.bodyOffset);
        EXPECT_EQ(b.endOffset, a.endOffset);
        EXPECT_EQ(b.headerLines, a.headerLines);
        EXPECT_EQ(b.fieldsSkip, a.fieldsSkip);
        EXPECT_EQ(b.headerNul, a.headerNul);
        // Letters past the end of the table keep the status they had. For the others the wanted
        // value is first reduced to what the status lines can express.
        EXPECT_EQ(b.status, i < c.statuses.size() ? storedStatus(c.statuses[i]) : a.status);
    }
}

INSTANTIATE_TEST_SUITE_P(Mailboxes, PatchTest, testing::ValuesIn(kPatchCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Once a save wrote the status lines, any later statuses are saved by patches alone.
TEST(PatchRoundTrip, AfterOneSaveEveryChangeIsAPatch) {
    std::mt19937 random(7);
    test::MboxBuilder b;
    for (int i = 0; i < 60; ++i) {
        b.contentLength(i % 5 == 2);
        b.add("user" + std::to_string(i) + "@example.org", "subject " + std::to_string(i),
              "body\nFrom inside\nStatus: RO", i % 2 ? "O" : "", i % 3 ? "" : "A");
    }
    std::string text = b.text();
    // No letter is built with an R, so asking for R changes all 60 and the full rewrite gives each
    // one the fixed-width pair. A letter left unchanged here could keep shorter lines, and a later
    // round could not patch it.
    std::vector<int> wanted(60, R);
    MailboxIndex index = splitMailbox(text);
    text = applyRewritePlan(text, planStatusRewrite(text, index, wanted));
    for (int round = 0; round < 5; ++round) {
        index = splitMailbox(text);
        ASSERT_EQ(index.letters.size(), 60u);
        for (int& s : wanted) s = static_cast<int>(random() % 4) | (random() % 2 ? F : 0);
        const auto patches = planStatusPatches(text, index, wanted);
        ASSERT_TRUE(patches.has_value()) << "round " << round;
        std::string patched = text;
        // Each patch keeps the text's length, so the offsets of the remaining patches stay valid
        // while the earlier ones are applied.
        for (const StatusPatch& p : *patches) patched.replace(p.offset, p.text.size(), p.text);
        const std::string full = applyRewritePlan(text, planStatusRewrite(text, index, wanted));
        ASSERT_EQ(patched, full) << "round " << round;
        // The index is the one taken before the patches, since the check compares the new content
        // with the old letters.
        EXPECT_TRUE(verifyRewrite(index, patched, wanted));
        text = patched;
    }
}

TEST(VerifyRewrite, RefusesWhenAStaleLengthWouldMergeLetters) {
    // Letter a's Content-Length reaches past the end; once letter b's header grows by the two
    // status lines it lands exactly on letter c's "From " line.
    const std::string head = "From a\nContent-Length: ";
    const std::string rest = "\n\nx\n\nFrom b\n\ny\n\nFrom c\n\nz\n";
    const std::string grown = statusLines(R, "\n");
    std::string text;
    // The length is searched for because its own digits shift the body. The loop stops at 38: the
    // body starts at 27 and letter c at 41, the new pair adds 24, and 27 + 38 = 41 + 24 = 65. The
    // text is only 51 bytes long, so before the rewrite this length reaches past the end and is
    // not used.
    for (std::size_t length = 0; length < 100; ++length) {
        text = head + std::to_string(length) + rest;
        const std::size_t body = text.find("\n\n") + 2;
        if (body + length == text.find("From c") + grown.size()) break;
    }
    const MailboxIndex index = splitMailbox(text);
    ASSERT_EQ(index.letters.size(), 3u);
    EXPECT_FALSE(index.letters[0].lengthDelimited);
    const std::vector<int> statuses = {0, R, 0};
    const std::string after = applyRewritePlan(text, planStatusRewrite(text, index, statuses));
    // Letter a's length now ends exactly at letter c's From line, so it is accepted and letter b
    // becomes part of a's body.
    EXPECT_EQ(splitMailbox(after).letters.size(), 2u);
    EXPECT_FALSE(verifyRewrite(index, after, statuses));
    // Other statuses, other lengths: the same mailbox saves fine.
    const std::vector<int> others = {R, 0, R};
    EXPECT_TRUE(verifyRewrite(index, applyRewritePlan(text, planStatusRewrite(text, index, others)),
                              others));
}

TEST(VerifyRewrite, NoticesAWrongStatusOrBody) {
    const std::string text = "From a\n\nbody\n\nFrom b\n\nbody\n";
    const MailboxIndex index = splitMailbox(text);
    const std::vector<int> statuses = {R, 0};
    const std::string after = applyRewritePlan(text, planStatusRewrite(text, index, statuses));
    EXPECT_TRUE(verifyRewrite(index, after, statuses));
    EXPECT_FALSE(verifyRewrite(index, after, std::vector<int>{0, 0}));
    // Both statuses are right for the unchanged text, so only the longer last body can cause the
    // refusal.
    EXPECT_FALSE(verifyRewrite(index, text + "more\n", std::vector<int>{0, 0}));
    // The added line must be refused whether it counts as a third letter or as more of b's body.
    EXPECT_FALSE(verifyRewrite(index, text + "From c\n", std::vector<int>{0, 0}));
}

// Fixture mailboxes whose first four bytes choose the statuses, as the fuzz target reads them.
TEST(RewriteLineEnds, FoundInputsKeepTheirLineEndsAndLetters) {
    const std::filesystem::path dir =
        std::filesystem::path(TESSA_FIXTURES) / "mbox" / "rewrite-line-ends";
    for (const char* name : {"cr-status-before-lf-line", "cr-first-line-crlf-rest"}) {
        SCOPED_TRACE(name);
        // Binary mode matters because text mode on Windows would turn CR LF into LF, and the line
        // ends are what is tested. A file that can't be opened gives an empty input and fails the
        // size check below.
        std::ifstream in(dir / name, std::ios::binary);
        const std::string input{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
        ASSERT_GT(input.size(), 4u);
        const std::string text = input.substr(4);
        const MailboxIndex index = splitMailbox(text);
        ASSERT_FALSE(index.letters.empty());
        std::vector<int> statuses(index.letters.size());
        for (std::size_t i = 0; i < statuses.size(); ++i) {
            // Each of the four bytes serves four letters, two bits apiece: letter 6 uses byte 2
            // shifted by 2, and letter 16 starts again at byte 0. The cast keeps bytes above 0x7F
            // from becoming negative before the shift.
            const auto b = static_cast<unsigned char>(input[i % 4]) >> (i / 4 % 4 * 2);
            // The low two bits give read and replied. The mark comes from the next bit, inverted
            // for letters whose index has bit 2 set, such as 4 to 7.
            statuses[i] = (b & 0x3) | ((b ^ i) & 0x4 ? F : 0);
        }
        const std::string after = applyRewritePlan(text, planStatusRewrite(text, index, statuses));
        // Makes sure the input really leads to a rewrite; with unchanged text the checks below
        // would prove little.
        EXPECT_NE(after, text);
        EXPECT_EQ(detectLineEnd(after), index.lineEnd);
        EXPECT_TRUE(verifyRewrite(index, after, statuses));
        EXPECT_EQ(withoutStatusLines(after), withoutStatusLines(text));
    }
}

TEST(VerifyRewrite, RefusesContentWithOtherLineEnds) {
    const std::string text = "From a\rStatus: O\r\rx\r";
    const MailboxIndex index = splitMailbox(text);
    const std::vector<int> statuses = {R};
    EXPECT_TRUE(verifyRewrite(index, "From a\rStatus: RO\rX-Status:   \r\rx\r", statuses));
    // Same letters, statuses and sizes as the accepted content above, but with LF for CR: the line
    // end alone is enough for a refusal.
    EXPECT_FALSE(verifyRewrite(index, "From a\nStatus: RO\nX-Status:   \n\nx\n", statuses));
}

}  // namespace
}  // namespace tessa::mbox
