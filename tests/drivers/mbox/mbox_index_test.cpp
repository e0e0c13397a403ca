// Splitting mailboxes into letters: separators, headers, status lines, Content-Length, line ends.
#include "drivers/mbox/mbox_index.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/read_status.h"

#include "drivers/mbox/mbox_driver.h"

#include "tests/support/mbox_builder.h"

namespace tessa::mbox {
namespace {

using std::string_literals::operator""s;

struct Expected {
    std::string fromLine;  // the "From " line with its line end
    std::string header;    // bytes from headerOffset to bodyOffset
    std::string body;      // bytes from bodyOffset to endOffset
    // STATUS_ flags joined by OR from Status and X-Status in the header; 0 when no flag letter
    // counts, as with "O" alone.
    int status;
    // Leaves out the closing empty line, but counts a last line without a line end: "U: 3" at the
    // end of the data gives 1.
    int headerLines;
    // True when Content-Length set the end of the body. A stale or unusable length falls back to
    // the scan for the next "From " line and expects false.
    bool lengthDelimited;
};

struct SplitCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters and digits.
    const char* name;
    std::string data;
    std::vector<Expected> letters;
};

// The Content-Length rows turn on single bytes. "From inside\n" is 12 bytes and "x\n" 2, so 14
// ends either right at the "From b" line or at the empty line before it; both are accepted, and
// that empty line stays in the body. 13 ends before the line end of "x", so the length is dropped,
// the scan takes over and "From inside" starts a letter of its own.
const SplitCase kSplitCases[] = {
    {"Empty", "", {}},
    {"NoFromLine", "Subject: x\n\nbody\n", {}},
    {"FromNeedsBlank", "From:someone\nFromage\n", {}},
    {"JunkBeforeFirstLetter",
     "junk line\nFrom a Mon\nSubject: s\n\nbody\n",
     {{"From a Mon\n", "Subject: s\n\n", "body\n", 0, 1, false}}},
    {"TwoLetters",
     "From a\nSubject: 1\n\nb1\n\nFrom b\nSubject: 2\n\nb2\n",
     {{"From a\n", "Subject: 1\n\n", "b1\n\n", 0, 1, false},
      {"From b\n", "Subject: 2\n\n", "b2\n", 0, 1, false}}},
    {"UnquotedFromInBodySplits",
     "From a\nS: 1\n\nx\nFrom here on\ny\n",
     {{"From a\n", "S: 1\n\n", "x\n", 0, 1, false}, {"From here on\n", "y\n", "", 0, 1, false}}},
    {"QuotedFromInBodyStays",
     "From a\nS: 1\n\nx\n>From here on\ny\n",
     {{"From a\n", "S: 1\n\n", "x\n>From here on\ny\n", 0, 1, false}}},
    {"FromLineRightAfterEmptyLine",
     "From a\nS: 1\n\nFrom b\n\nz\n",
     {{"From a\n", "S: 1\n\n", "", 0, 1, false}, {"From b\n", "\n", "z\n", 0, 0, false}}},
    {"NoEmptyLine",
     "From a\nS: 1\nT: 2\nFrom b\nU: 3",
     {{"From a\n", "S: 1\nT: 2\n", "", 0, 2, false}, {"From b\n", "U: 3", "", 0, 1, false}}},
    {"FromLineAtEndWithoutLineEnd", "From a", {{"From a", "", "", 0, 0, false}}},
    {"CrLf",
     "From a\r\nStatus: R\r\n\r\nb\r\n\r\nFrom b\r\n\r\nc\r\n",
     {{"From a\r\n", "Status: R\r\n\r\n", "b\r\n\r\n", STATUS_READ, 1, false},
      {"From b\r\n", "\r\n", "c\r\n", 0, 0, false}}},
    {"CrOnly",
     "From a\rStatus: RO\r\rb\r\rFrom b\rX-Status: A\r\rc\r",
     {{"From a\r", "Status: RO\r\r", "b\r\r", STATUS_READ, 1, false},
      {"From b\r", "X-Status: A\r\r", "c\r", STATUS_REPLIED, 1, false}}},
    {"StatusFlagsAddUp",
     "From a\nStatus: RO\nX-Status: AF\n\n",
     {{"From a\n", "Status: RO\nX-Status: AF\n\n", "", STATUS_READ | STATUS_REPLIED | STATUS_MARKED,
       2, false}}},
    {"KeywordInCapitalsAddsNoFlag",
     "From a\nSTATUS: O\nX-STATUS:\n\n",
     {{"From a\n", "STATUS: O\nX-STATUS:\n\n", "", 0, 2, false}}},
    {"StatusInBodyIgnored",
     "From a\nS: 1\n\nStatus: R\n",
     {{"From a\n", "S: 1\n\n", "Status: R\n", 0, 1, false}}},
    {"LowerCaseFlagsIgnored",
     "From a\nstatus: ro\nx-status: af\n\n",
     {{"From a\n", "status: ro\nx-status: af\n\n", "", 0, 2, false}}},
    {"ContentLengthKeepsUnquotedFrom",
     "From a\nContent-Length: 14\n\nFrom inside\nx\n\nFrom b\n\ny\n",
     {{"From a\n", "Content-Length: 14\n\n", "From inside\nx\n\n", 0, 1, true},
      {"From b\n", "\n", "y\n", 0, 0, false}}},
    {"ContentLengthLandsOnFromLine",
     "From a\nContent-Length: 14\n\nFrom inside\nx\nFrom b\n\ny\n",
     {{"From a\n", "Content-Length: 14\n\n", "From inside\nx\n", 0, 1, true},
      {"From b\n", "\n", "y\n", 0, 0, false}}},
    {"ContentLengthToEnd",
     "From a\nContent-Length:  6 \n\nFrom x",
     {{"From a\n", "Content-Length:  6 \n\n", "From x", 0, 1, true}}},
    {"ContentLengthOneShortIsStale",
     "From a\nContent-Length: 13\n\nFrom inside\nx\n\nFrom b\n\ny\n",
     {{"From a\n", "Content-Length: 13\n\n", "", 0, 1, false},
      {"From inside\n", "x\n\n", "", 0, 1, false},
      {"From b\n", "\n", "y\n", 0, 0, false}}},
    {"ContentLengthPastEndIgnored",
     "From a\nContent-Length: 99999999999999999999\n\nx\nFrom b\n",
     {{"From a\n", "Content-Length: 99999999999999999999\n\n", "x\n", 0, 1, false},
      {"From b\n", "", "", 0, 0, false}}},
    {"ContentLengthNotANumber",
     "From a\nContent-Length: 4x\n\nx\nFrom b\n",
     {{"From a\n", "Content-Length: 4x\n\n", "x\n", 0, 1, false},
      {"From b\n", "", "", 0, 0, false}}},
    {"NulBytes",
     "From a\nS\0: 1\n\n\0\0\nFrom b\n"s,
     {{"From a\n", "S\0: 1\n\n"s, "\0\0\n"s, 0, 1, false}, {"From b\n", "", "", 0, 0, false}}},
};

class SplitTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, FindsLettersAsExpected) {
    const SplitCase& c = GetParam();
    const std::string_view data = c.data;
    const MailboxIndex index = splitMailbox(data);
    ASSERT_EQ(index.letters.size(), c.letters.size());
    for (std::size_t i = 0; i < c.letters.size(); ++i) {
        SCOPED_TRACE("letter " + std::to_string(i));
        const MailboxLetter& l = index.letters[i];
        const Expected& e = c.letters[i];
        // The order is checked before anything is cut: with offsets out of order the unsigned
        // subtractions below would wrap, and a start past the end would make substr throw.
        ASSERT_LE(l.fromLineOffset, l.headerOffset);
        ASSERT_LE(l.headerOffset, l.bodyOffset);
        ASSERT_LE(l.bodyOffset, l.endOffset);
        ASSERT_LE(l.endOffset, data.size());
        EXPECT_EQ(data.substr(l.fromLineOffset, l.headerOffset - l.fromLineOffset), e.fromLine);
        EXPECT_EQ(data.substr(l.headerOffset, l.bodyOffset - l.headerOffset), e.header);
        EXPECT_EQ(data.substr(l.bodyOffset, l.endOffset - l.bodyOffset), e.body);
        EXPECT_EQ(l.status, e.status);
        EXPECT_EQ(l.headerLines, e.headerLines);
        EXPECT_EQ(l.lengthDelimited, e.lengthDelimited);
        // Letters leave no gap between them, and the last runs to the end of the data. Only text
        // before the first letter, such as "junk line", belongs to none.
        if (i + 1 < c.letters.size()) {
            EXPECT_EQ(l.endOffset, index.letters[i + 1].fromLineOffset);
        } else {
            EXPECT_EQ(l.endOffset, data.size());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Mailboxes, SplitTest, testing::ValuesIn(kSplitCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(DetectLineEnd, TellsCrOnlyFromCrLf) {
    EXPECT_EQ(detectLineEnd("a\nb\r"), '\n');
    // CRLF is reported as '\n', the byte that closes the line; the CR before it stays part of the
    // line.
    EXPECT_EQ(detectLineEnd("a\r\nb"), '\n');
    // One CR and one LF, like the first check but in the other order; both times the earlier one
    // is the answer.
    EXPECT_EQ(detectLineEnd("a\rb\nc"), '\r');
    EXPECT_EQ(detectLineEnd("abc\r"), '\r');
    EXPECT_EQ(detectLineEnd(""), '\n');
    // Decided by the line ends of the first bytes, not the first line's alone.
    EXPECT_EQ(detectLineEnd("From a\rStatus: O\r\nSubject: s\r\n\r\nbody\r\n"), '\n');
    EXPECT_EQ(detectLineEnd("From a\r\nb\rc\rd\r"), '\r');
}

TEST(SplitBuilt, LineEndStylesGiveTheSameLetters) {
    for (const std::string eol : {"\n", "\r\n", "\r"}) {
        SCOPED_TRACE(testing::PrintToString(eol));
        test::MboxBuilder b(eol);
        // This body starts with an unquoted "From " line and has no Content-Length to protect it,
        // so the count of four letters holds only if the builder quotes that line.
        b.add("a@example.org", "one", "From the start\n>From quoted\nend", "RO", "A");
        b.add("b@example.org", "two", "plain", "O", "");
        // The switch stays on: the fourth letter is added in a separate statement and is still
        // expected to be lengthDelimited. Here the length carries the split past "From unquoted".
        b.contentLength(true).add("c@example.org", "three", "From unquoted\nline");
        b.add("d@example.org", "four", "last");
        const MailboxIndex index = splitMailbox(b.text());
        ASSERT_EQ(index.letters.size(), 4u);
        EXPECT_EQ(index.letters[0].status, STATUS_READ | STATUS_REPLIED);
        EXPECT_EQ(index.letters[1].status, 0);
        EXPECT_TRUE(index.letters[2].lengthDelimited);
        EXPECT_TRUE(index.letters[3].lengthDelimited);
        const int headerLines[] = {5, 4, 4, 4};
        for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(index.letters[i].headerLines, headerLines[i]);
    }
}

// The body scan tests many positions at once; a "From " line must be found wherever it falls,
// near misses must not split, and the last bytes of the data are scanned too.
TEST(SplitScan, FindsTheNextFromLineAtEveryPosition) {
    for (const std::string eol : {"\n", "\r"}) {
        // With one-byte line ends, first is 39 + pad bytes long, so the second letter begins at
        // each offset from 39 to 78 in turn.
        for (std::size_t pad = 0; pad < 40; ++pad) {
            // From "From b" to the end there are 9 + tail bytes, 9 to 32, so the line is also met
            // close to the end, where a wide read may no longer fit.
            for (std::size_t tail = 0; tail < 24; ++tail) {
                SCOPED_TRACE(testing::Message() << "pad " << pad << " tail " << tail);
                // The near misses fail in different ways: "From" lacks the space, "Frog " differs
                // in its fourth letter, and "xFrom " and "FFrom " hold the right bytes one place
                // after the line start.
                const std::string first = "From a" + eol + "S: 1" + eol + eol +
                                          std::string(pad, 'x') + eol + "From" + eol + "Frog " +
                                          eol + "xFrom " + eol + "FFrom " + eol;
                const std::string data =
                    first + "From b" + eol + eol + std::string(tail, 'y') + eol;
                const MailboxIndex index = splitMailbox(data);
                ASSERT_EQ(index.letters.size(), 2u);
                EXPECT_EQ(index.letters[0].endOffset, first.size());
                EXPECT_EQ(index.letters[1].fromLineOffset, first.size());
            }
        }
    }
}

TEST(SplitScan, NotesWhereTheListedFieldsBegin) {
    // These 37 bytes hold no listed field, though two lines come close: the one starting with a
    // tab continues Received whatever it says, and X-From is another name.
    const std::string lines = "Received: x\n\tfrom: folded\nX-From: no\n";
    const std::string header = lines + "subject: s\n\tmore\nStatus: RO\nFrom: me\n\n";
    const std::string data = "From a\n" + header + "body\nFrom b\nX-Other: 1\n\nb\n";
    const MailboxIndex index = splitMailbox(data);
    ASSERT_EQ(index.letters.size(), 2u);
    EXPECT_EQ(index.letters[0].fieldsSkip, lines.size());
    EXPECT_EQ(index.letters[1].fieldsSkip, 0u);
    std::string skipped, whole;
    // Skipping is only a shortcut and must give the same result as collecting from the start.
    // Names match in any case, folded lines go with their field, and Status is left out.
    collectHeaderFields(header, '\n', skipped, index.letters[0].fieldsSkip);
    collectHeaderFields(header, '\n', whole);
    EXPECT_EQ(skipped, "subject: s\n\tmore\nFrom: me\n\n");
    EXPECT_EQ(skipped, whole);
}

TEST(SplitScan, NotesNulBytesInHeadersOnly) {
    // Without the s suffix a literal would be cut at its first NUL, and the bytes under test would
    // be lost.
    const std::string data = "From a\nSubject: s\n\nbody\0\n"s + "From b\nX-Junk: a\0b\n\nc\n"s +
                             "From c\nSubject: "s + std::string(40, 'x') + "\n\n\0"s;
    const MailboxIndex index = splitMailbox(data);
    ASSERT_EQ(index.letters.size(), 3u);
    EXPECT_FALSE(index.letters[0].headerNul);
    EXPECT_TRUE(index.letters[1].headerNul);
    // The NUL follows the empty line directly, so a scan that reads several bytes at once across
    // the end of the header must not count it.
    EXPECT_FALSE(index.letters[2].headerNul);
}

}  // namespace
}  // namespace tessa::mbox
