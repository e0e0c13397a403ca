// The Hippo parsers on their own: dates, area flag words, keyword lines, the data file's
// blocks with lying line counts, and reply files.
#include "drivers/hippo/hippo_packet.h"

#include <gtest/gtest.h>
#include <string>

#include "core/area_header.h"

namespace tessa::hippo {
namespace {

// Gives the Hippo parsers short strings and compares what they return, without a packet or a mail
// manager. Two tables drive the date and the flag words; the other tests pass whole blocks. A
// letter is read in steps: parseDataFile finds where it lies, parseLetter reads its header, and
// letterText its text, each working on the same data string, which therefore has to stay unchanged
// in between.
struct DateCase {
    const char* name;
    const char* value;
    const char* text;
};

// The first 14 characters decide: if all are digits they are read as year, month, day and time,
// and whatever follows is ignored. Twelve digits, or a letter in the fourteenth place, give the
// value back unchanged.
const DateCase kDateCases[] = {
    {"Full", "19970315142501", "15.03.1997 14:25:01"},
    {"TrailingText", "19970315142501 UTC", "15.03.1997 14:25:01"},
    {"Short", "199703151425", "199703151425"},
    {"NotDigits", "1997031514250x", "1997031514250x"},
    {"Empty", "", ""},
};

class HippoDateTest : public ::testing::TestWithParam<DateCase> {};

TEST_P(HippoDateTest, DateText) {
    EXPECT_EQ(hippoDate(GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Dates, HippoDateTest, ::testing::ValuesIn(kDateCases),
                         [](const auto& test) { return std::string(test.param.name); });

struct FlagCase {
    const char* name;
    const char* status;
    const char* access;
    int flags;
};

// The words work independently of each other and of their case. Mail gives netmail and private
// together, inet gives Internet, Must gives fixed, and Member gives active. Read-only follows from
// a missing Write, so "Read,Member" yields read-only and active.
const FlagCase kFlagCases[] = {
    {"Echo", "", "Read,Write,Member", AREA_ACTIVE},
    {"Netmail", "Net,Mail", "Read,Write", AREA_NETMAIL | AREA_PRIVATE},
    {"Email", "INET,MAIL", "read,write,member",
     AREA_INTERNET | AREA_NETMAIL | AREA_PRIVATE | AREA_ACTIVE},
    {"News", "inet", "Read,Write", AREA_INTERNET},
    {"PrivateEcho", "Private", "Read,Write", AREA_PRIVATE},
    {"MandatoryReadOnly", "Must", "Read,Member", AREA_FIXED | AREA_READONLY | AREA_ACTIVE},
};

class HippoFlagTest : public ::testing::TestWithParam<FlagCase> {};

// Checks the words twice, through the two word functions and through a complete Info block, so
// that both ways agree. The Status line is left out where the case has no status.
TEST_P(HippoFlagTest, FlagsOfTheDescriptionLines) {
    const FlagCase& c = GetParam();
    EXPECT_EQ(statusWordFlags(c.status) | accessWordFlags(c.access), c.flags);
    // The same words read from an Info block.
    std::string data = std::string("Command: Info\nArea: A\n") +
                       (*c.status ? "Status: " + std::string(c.status) + "\n" : "") +
                       "Access: " + c.access + "\nLines: 0\n";
    HippoIndex index = parseDataFile(data, "", "");
    ASSERT_EQ(index.areas.size(), 1u);
    EXPECT_EQ(index.areas[0].flags, c.flags);
}

INSTANTIATE_TEST_SUITE_P(Words, HippoFlagTest, ::testing::ValuesIn(kFlagCases),
                         [](const auto& test) { return std::string(test.param.name); });

// The limit covers the whole line, keyword included: "Subject: " takes 9 of the 255 characters, so
// 246 of the 300 remain. The keyword is matched without regard to case, and a line shorter than
// the keyword gives no value.
TEST(HippoLineTest, KeywordLinesAreUsedUpTo255Characters) {
    std::string line = "Subject: " + std::string(300, 's');
    std::optional<std::string_view> value = keywordValue(line, "subject: ");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->size(), 255u - 9u);
    EXPECT_FALSE(keywordValue("Subj", "Subject: "));
}

// The count is too large for a 32-bit number, so it must neither wrap round nor lead past the
// data. Reading stops after the two lines that exist, and their CR LF ends become a single line
// feed between them.
TEST(HippoDataTest, ALyingLineCountEndsAtTheEndOfTheFile) {
    std::string data =
        "Command: Message\r\nArea: A\r\nSubject: S\r\nLines: 99999999999\r\nonly\r\ntwo\r\n";
    HippoIndex index = parseDataFile(data, "", "");
    ASSERT_EQ(index.areas.size(), 1u);
    ASSERT_EQ(index.areas[0].letters.size(), 1u);
    HippoLetter letter = parseLetter(data, index.areas[0].letters[0]);
    EXPECT_EQ(letter.subject, "S");
    EXPECT_EQ(letterText(data, letter), "only\ntwo");
}

// "System:" closes the description of A, so the "Status: inet" after it adds nothing and A keeps
// only the fixed flag. B is read-only because its access lacks Write. Of the two addresses the
// first one counts, cut at the blank.
TEST(HippoDataTest, TheAreaDescriptionEndsAtTheFirstOtherLine) {
    std::string data =
        "Command: Info\nArea: A\nStatus: Must\nSystem: Sys\nStatus: inet\nArea: B\n"
        "Access: Read\nAddress: 1:2/3.4 rest\nAddress: 5:6/7\nLines: 0\n";
    HippoIndex index = parseDataFile(data, "", "");
    ASSERT_EQ(index.areas.size(), 2u);
    EXPECT_EQ(index.areas[0].flags, AREA_FIXED);
    EXPECT_EQ(index.systemName, "Sys");
    EXPECT_EQ(index.areas[1].flags, AREA_READONLY);
    EXPECT_EQ(index.address.value_or(""), "1:2/3.4");
    EXPECT_TRUE(index.infoSeen);
}

// Line counts decide what is text. The post takes two lines, so its "Command: Join" starts no
// block; the join takes one, so "Area: D" is not subscribed to. That leaves B, C and E, the last
// from a block which ends with the file and has no Lines at all.
TEST(HippoReplyFileTest, PostsAndSubscriptions) {
    std::optional<HippoReplyFile> file = parseReplyFile(
        "Command: post\r\nArea: A\r\nStatus: Private\r\nReply: 7\r\nDestination: 1:2/3\r\n"
        "Lines: 2\r\nCommand: Join\r\nsecond\r\n"
        "Command: Join\r\nArea: B\r\nArea: C\r\nLines: 1\r\nArea: D\r\n"
        "Command: Resign\r\nArea: E\r\n");
    ASSERT_TRUE(file);
    ASSERT_EQ(file->posts.size(), 1u);
    const HippoPost& p = file->posts[0];
    EXPECT_EQ(p.area, "A");
    EXPECT_TRUE(p.isPrivate);
    EXPECT_EQ(p.replyTo, 7);
    EXPECT_EQ(p.destination.value_or(""), "1:2/3");
    EXPECT_EQ(p.subject, "<none>");
    EXPECT_EQ(p.to, "ALL");
    EXPECT_EQ(p.text, "Command: Join\nsecond\n");
    ASSERT_EQ(file->subscriptions.size(), 3u);
    EXPECT_EQ(file->subscriptions[0].area, "B");
    EXPECT_EQ(file->subscriptions[1].area, "C");
    EXPECT_TRUE(file->subscriptions[1].join);
    EXPECT_EQ(file->subscriptions[2].area, "E");
    EXPECT_FALSE(file->subscriptions[2].join);
    // A post without an area gives no result for the whole file, the rule by which a reply packet
    // fails to open.
    EXPECT_FALSE(parseReplyFile("Command: Post\r\nSubject: S\r\nLines: 0\r\n"));
}

}  // namespace
}  // namespace tessa::hippo
