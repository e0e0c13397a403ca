// Splitting a mailbox in parts on several threads gives the letters of the serial split, with
// the cuts between the parts anywhere: inside lines, on "From " lines, inside bodies that a
// Content-Length keeps whole, inside a letter longer than a part.
#include "drivers/mbox/mbox_parallel_split.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "drivers/mbox/mbox_index.h"

#include "tests/support/mbox_builder.h"

namespace tessa::mbox {
namespace {

using std::string_literals::operator""s;

void expectSameLetter(const MailboxLetter& got, const MailboxLetter& want) {
    EXPECT_EQ(got.fromLineOffset, want.fromLineOffset);
    EXPECT_EQ(got.headerOffset, want.headerOffset);
    EXPECT_EQ(got.bodyOffset, want.bodyOffset);
    EXPECT_EQ(got.endOffset, want.endOffset);
    EXPECT_EQ(got.status, want.status);
    EXPECT_EQ(got.headerLines, want.headerLines);
    EXPECT_EQ(got.hasEmptyLine, want.hasEmptyLine);
    EXPECT_EQ(got.lengthDelimited, want.lengthDelimited);
    EXPECT_EQ(got.headerNul, want.headerNul);
    EXPECT_EQ(got.fieldsSkip, want.fieldsSkip);
}

// The letters each part's read calls saw, by part (the last for the calling thread's).
struct SeenLetters {
    explicit SeenLetters(std::size_t parts) : byPart(parts + 1) {}
    PartHooks hooks() {
        PartHooks h;
        h.read = [this](unsigned part, const MailboxLetter& letter, char) {
            byPart.at(part).push_back(letter);
        };
        return h;
    }
    std::vector<std::vector<MailboxLetter>> byPart;
};

// Splits DATA at CUTS and checks letter by letter against the serial split, the runs against
// what the read calls saw. Returns whether the calling thread had to read letters itself.
bool expectSerialSplit(std::string_view data, const std::vector<std::uint64_t>& cuts,
                       const MailboxIndex& serial) {
    SCOPED_TRACE(testing::Message() << "cuts " << testing::PrintToString(cuts));
    SeenLetters seen(cuts.size() + 1);
    const PartHooks hooks = seen.hooks();
    const PartSplit split = splitMailboxInParts(data, cuts, hooks);
    EXPECT_FALSE(split.stopped);
    EXPECT_EQ(split.index.lineEnd, serial.lineEnd);
    EXPECT_EQ(split.index.quotesFrom, serial.quotesFrom);
    EXPECT_EQ(split.index.letters.size(), serial.letters.size());
    if (split.index.letters.size() != serial.letters.size()) return false;
    for (std::size_t i = 0; i < serial.letters.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "letter " << i);
        expectSameLetter(split.index.letters[i], serial.letters[i]);
    }
    std::size_t at = 0;
    bool joinedHere = false;
    for (const PartRun& run : split.runs) {
        EXPECT_GT(run.count, 0u);
        const std::vector<MailboxLetter>& reads = seen.byPart.at(run.part);
        EXPECT_LE(run.first + run.count, reads.size());
        if (run.first + run.count > reads.size()) return joinedHere;
        for (std::size_t i = 0; i < run.count && at < serial.letters.size(); ++i, ++at) {
            SCOPED_TRACE(testing::Message() << "run of part " << run.part << ", letter " << at);
            expectSameLetter(reads[run.first + i], serial.letters[at]);
        }
        joinedHere = joinedHere || run.part == cuts.size() + 1;
    }
    EXPECT_EQ(at, serial.letters.size());
    return joinedHere;
}

// Splits DATA in PARTS parts, the cuts a fixed distance apart and shifted together so that the
// first cut falls on every byte and the others on every byte of their reach. Returns whether any
// split had to join parts by reading.
bool expectSerialSplitAtEveryCut(std::string_view data, unsigned parts) {
    const MailboxIndex serial = splitMailbox(data);
    if (parts == 1) return expectSerialSplit(data, {}, serial);
    const std::uint64_t step = std::max<std::uint64_t>((data.size() + parts - 2) / (parts - 1), 1);
    bool joinedHere = false;
    for (std::uint64_t shift = 0; shift < step; ++shift) {
        std::vector<std::uint64_t> cuts;
        for (unsigned k = 1; k < parts; ++k)
            cuts.push_back(std::min<std::uint64_t>(shift + (k - 1) * step, data.size()));
        joinedHere = expectSerialSplit(data, cuts, serial) || joinedHere;
        if (testing::Test::HasFailure()) break;
    }
    return joinedHere;
}

std::string tinyLetters() {
    std::string text;
    for (int i = 0; i < 40; ++i) {
        text += i % 3 == 0 ? "From a\n\n" : "From b\nS: " + std::to_string(i) + "\n\nx\n";
    }
    return text;
}

// A letter kept whole by its Content-Length whose body holds a "From " line starting a letter
// whose own Content-Length runs on over the next letter: a part starting inside the body steps
// over the real boundary and meets the serial split only one letter later.
std::string lengthDelimitedFromLines() {
    const std::string next = "From b\n\nbbbbbbbb\n";
    const std::string rest = "xx\n";
    const std::string body =
        "From inner\nContent-Length: " + std::to_string(rest.size() + next.size()) + "\n\n" + rest;
    std::string text = "From a\nContent-Length: " + std::to_string(body.size()) + "\n\n" + body;
    text += next + "From c\n\nc1\n";
    text += "From d\nContent-Length: 13\n\nFrom e\nFrom \nFrom f\n\nf\n";
    return text;
}

struct Fixture {
    const char* name;
    std::string data;
};

std::vector<Fixture> hostileMailboxes() {
    std::vector<Fixture> f;
    f.push_back({"ManyTinyLetters", tinyLetters()});
    f.push_back({"LetterLongerThanAPart", "From a\nS: 1\n\n" + std::string(300, 'x') +
                                              "\nFrom b\n\n" + std::string(250, 'y') +
                                              "\nFrom c\n\nz\n"});
    f.push_back({"FromLinesAndNearMisses",
                 "junk\nFrom\nFrom a\n\n>From q\nxFrom y\nFrom b\nFrom c\n\nFromage\nFrom "
                 "\n\nFrom d"});
    f.push_back({"LengthDelimitedFromLines", lengthDelimitedFromLines()});
    f.push_back({"StaleContentLength",
                 "From a\nContent-Length: 5\n\nFrom x\nFrom b\nContent-Length: 3\n\nabc\n\nFrom "
                 "c\n\n"});
    f.push_back({"QuotedLengthDelimited",
                 "From a\nContent-Length: 17\n\n>From x\n>>From y\nFrom b\nContent-Length: "
                 "8\n\n>From z\n\nFrom c\n\n>From w\n"});
    f.push_back({"NulBytes", "From a\nS\0: 1\n\n\0\nFrom b\n\0\0\n\nFrom \0\n"s});
    for (const std::string eol : {"\r\n", "\r"}) {
        test::MboxBuilder b(eol);
        b.add("a@example.org", "one", "From the start\n>From quoted\nend", "RO", "A");
        b.contentLength(true).add("c@example.org", "two", "From unquoted\nFrom again\nline");
        b.contentLength(false).add("d@example.org", "three", "x");
        b.raw(eol + "From e" + eol + eol + "tail");
        f.push_back({eol == "\r" ? "CrOnly" : "CrLf", b.text()});
    }
    return f;
}

class PartSplitTest : public testing::TestWithParam<Fixture> {};

TEST_P(PartSplitTest, GivesTheSerialLettersWhereverThePartsAreCut) {
    const Fixture& f = GetParam();
    ASSERT_GT(splitMailbox(f.data).letters.size(), 1u);
    for (const unsigned parts : {1u, 2u, 3u, 8u}) {
        SCOPED_TRACE(testing::Message() << parts << " parts");
        expectSerialSplitAtEveryCut(f.data, parts);
        if (HasFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Mailboxes, PartSplitTest, testing::ValuesIn(hostileMailboxes()),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(PartSplit, JoinsPartsThatStepOverTheSerialBoundary) {
    // Some cut puts a part's start inside the length-delimited body, where its letters jump
    // over the serial split's next letter; the calling thread reads that letter itself.
    EXPECT_TRUE(expectSerialSplitAtEveryCut(lengthDelimitedFromLines(), 2));
    // A mailbox without Content-Length needs no such reading: every "From " line starts a
    // letter, wherever a part begins.
    EXPECT_FALSE(expectSerialSplitAtEveryCut(tinyLetters(), 3));
}

TEST(PartSplit, FixturesSplitAsMeant) {
    // The fixtures hold what their names say: letters kept whole that quote, and not.
    for (const Fixture& f : hostileMailboxes()) {
        const MailboxIndex index = splitMailbox(f.data);
        const bool delimited =
            std::any_of(index.letters.begin(), index.letters.end(),
                        [](const MailboxLetter& l) { return l.lengthDelimited; });
        SCOPED_TRACE(f.name);
        if (std::string_view(f.name) == "QuotedLengthDelimited") {
            EXPECT_TRUE(delimited);
            EXPECT_TRUE(index.quotesFrom);
        }
        if (std::string_view(f.name) == "LengthDelimitedFromLines") {
            EXPECT_TRUE(delimited);
            EXPECT_FALSE(index.quotesFrom);
        }
    }
}

TEST(PartSplit, CutsOutsideTheDataAndEmptyPartsReadNothingTwice) {
    const std::string data = tinyLetters();
    const MailboxIndex serial = splitMailbox(data);
    expectSerialSplit(data, {0, 0, 5, 5, 7}, serial);
    expectSerialSplit(data, {data.size(), data.size() + 100}, serial);
    expectSerialSplit("", {0}, splitMailbox(""));
}

// Letters of 112 bytes, 20 MB of them.
std::string largeMailbox() {
    const std::string letter =
        "From ann@example.org Mon Jan  1 00:00:00 2024\nFrom: Ann <ann@example.org>\n"
        "Subject: Repeated letter\n\nBody line.\n\n";
    std::string text;
    while (text.size() < (20u << 20)) text += letter;
    return text;
}

TEST(PartSplit, ProgressCountsAllPartsAndStopsThemAll) {
    const std::string data = largeMailbox();
    const MailboxIndex serial = splitMailbox(data);
    const std::vector<std::uint64_t> cuts = equalCuts(data.size(), 8);
    struct Report {
        std::uint64_t done, letters;
    };
    std::vector<Report> reports;
    PartHooks hooks;
    hooks.progress = [&reports](std::uint64_t done, std::uint64_t letters) {
        reports.push_back({done, letters});
        return true;
    };
    // Each part lets go of its own range, a piece at a time, and of all of it in the end.
    std::mutex passedLock;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> passed;
    hooks.passed = [&](std::uint64_t from, std::uint64_t to) {
        const std::lock_guard<std::mutex> hold(passedLock);
        passed.emplace_back(from, to);
    };
    const PartSplit whole = splitMailboxInParts(data, cuts, hooks);
    EXPECT_FALSE(whole.stopped);
    ASSERT_EQ(whole.index.letters.size(), serial.letters.size());
    std::sort(passed.begin(), passed.end());
    EXPECT_GT(passed.size(), 8u);
    std::uint64_t covered = 0;
    for (const auto& [from, to] : passed) {
        EXPECT_EQ(from, covered);
        EXPECT_LE(from, to);
        covered = to;
    }
    EXPECT_EQ(covered, data.size());
    hooks.passed = nullptr;
    // At most one report per step of a few megabytes passed, and one when all is split.
    ASSERT_FALSE(reports.empty());
    EXPECT_LE(reports.size(), 6u);
    for (std::size_t i = 0; i < reports.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_LE(reports[i].done, data.size());
        if (i > 0) {
            EXPECT_GT(reports[i].done, reports[i - 1].done);
        }
        if (i > 0 && i + 1 < reports.size()) {
            EXPECT_GT(reports[i].done / (4u << 20), reports[i - 1].done / (4u << 20));
        }
        // Each part has read about one letter per 112 bytes it passed.
        EXPECT_NEAR(static_cast<double>(reports[i].letters),
                    static_cast<double>(reports[i].done) / 112, 16.0);
    }
    EXPECT_EQ(reports.back().done, data.size());

    // The first part is the largest: the first report, and the stop, come while it is read.
    hooks.progress = [](std::uint64_t, std::uint64_t) { return false; };
    const std::uint64_t mb = 1u << 20;
    const std::vector<std::uint64_t> late = {16 * mb, 17 * mb, 18 * mb, 19 * mb};
    const PartSplit stopped = splitMailboxInParts(data, late, hooks);
    EXPECT_TRUE(stopped.stopped);
    EXPECT_LT(stopped.index.letters.size(), serial.letters.size());
    for (std::size_t i = 0; i < stopped.index.letters.size(); ++i) {
        SCOPED_TRACE(i);
        expectSameLetter(stopped.index.letters[i], serial.letters[i]);
        if (HasFailure()) break;
    }
}

TEST(PartSplit, PartsForASizeFollowTheThreadSetting) {
    setSplitThreads(3);
    EXPECT_EQ(splitThreads(), 3u);
    EXPECT_EQ(splitPartsFor(0), 1u);
    EXPECT_EQ(splitPartsFor(SPLIT_PART_MIN_BYTES * 2), 2u);
    EXPECT_EQ(splitPartsFor(SPLIT_PART_MIN_BYTES * 50), 3u);
    setSplitThreads(0);
    EXPECT_GE(splitThreads(), 1u);
    EXPECT_LE(splitThreads(), 8u);
    const std::vector<std::uint64_t> cuts = equalCuts(10, 3);
    EXPECT_EQ(cuts, (std::vector<std::uint64_t>{3, 6}));
    EXPECT_TRUE(equalCuts(10, 1).empty());
}

}  // namespace
}  // namespace tessa::mbox
