// The OMEN parsers on their own: system identifiers, header lines of letters, the newmsg scan,
// settings, reply records and selection files.
#include "drivers/omen/omen_packet.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "app/byte_order.h"

#include "drivers/omen/omen_reply_records.h"

#include "tests/support/omen_packet_builder.h"

namespace tessa::omen {
namespace {

using namespace std::string_literals;

// One file name and the identifier expected from it.
struct IdCase {
    const char* name;
    const char* file;
    const char* id;  // nullptr: refused
};

// The identifier is the two characters behind the word "system", which may be in either case,
// while their own case is kept. Further characters are ignored, so "system12345" gives "12". A dot
// in either place, or a name that ends too early, means there is no identifier.
const IdCase kIdCases[] = {
    {"Capitals", "SYSTEMAB.BBS", "AB"},   {"CaseKept", "systemXy.dat", "Xy"},
    {"NoExtension", "systemZZ", "ZZ"},    {"LongName", "system12345", "12"},
    {"TooShort", "systemA", nullptr},     {"DotFirst", "system.AB", nullptr},
    {"DotSecond", "systemA.BB", nullptr}, {"JustTheWord", "system", nullptr},
};

class SystemIdTest : public ::testing::TestWithParam<IdCase> {};

TEST_P(SystemIdTest, IdentifierFromTheSystemFileName) {
    std::optional<std::string> id = systemIdentifier(GetParam().file);
    if (GetParam().id)
        EXPECT_EQ(id.value_or("<none>"), GetParam().id);
    else
        EXPECT_FALSE(id) << *id;
}

INSTANTIATE_TEST_SUITE_P(Names, SystemIdTest, ::testing::ValuesIn(kIdCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The letters name area 3, the one area the test below passes to the scan. A letter of another
// area would be stepped over and fail the count.
struct HeaderCase {
    const char* name;
    std::string bytes;  // a whole letter
    int msgNumber;
    const char* date;
    int replyTo;
    bool isPrivate;
    bool received;
    const char* from;
    const char* to;
    const char* address;  // nullptr: none
    const char* subject;
};

// Byte 1 opens the header line, byte 2 ends the subject and starts the text, and byte 3 ends the
// text. In "Complete" the date is what stands before the first parenthesis, and 17 is the number
// in front of the slash. Without a parenthesis there is no date, even if the line holds other
// words. The address text keeps its closing parenthesis.
const HeaderCase kHeaderCases[] = {
    {"Complete",
     "\001#42 3:  01 Jan 98 12:00  (17/0) (PR)\r\nA => B From: (1:2/3)\r\nSubj: Hi\002x\003", 42,
     "01 Jan 98 12:00", 17, true, true, "A", "B", "1:2/3)", "Hi"},
    {"StatusReceivedOnly", "\001#1 3:  d  (0/0) (R)\r\nA => B\r\nSubj: S\002x\003", 1, "d", 0,
     false, true, "A", "B", nullptr, "S"},
    {"AddressKeywordIgnoresCase",
     "\001#1 3:  d  (5/0) ()\r\nA => B from: (2:3/4)\r\nSubj: S\002\003", 1, "d", 5, false, false,
     "A", "B", "2:3/4)", "S"},
    {"NoParentheses", "\001#7 3:  only a date\r\nA => B\r\nSubj: S\002\003", 7, "", 0, false, false,
     "A", "B", nullptr, "S"},
    {"ParenthesisRightBehindTheBlanks", "\001#7 3:  (9/0) (P)\r\nA => B\r\nSubj: S\002\003", 7, "",
     9, true, false, "A", "B", nullptr, "S"},
    {"NoArrow", "\001#7 3:  d  (0/0)\r\nJust a name\r\nSubj: S\002\003", 7, "d", 0, false, false,
     "Just a name", "", nullptr, "S"},
    {"HeaderLineAlone", "\001#8 3:", 8, "", 0, false, false, "", "", nullptr, ""},
    {"SubjectCutAt72",
     "\001#1 3:  d  (0/0)\r\nA => B\r\nSubj: " + std::string(80, 'x') + "\002\003", 1, "d", 0,
     false, false, "A", "B", nullptr,
     "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"},
};

class LetterHeaderTest : public ::testing::TestWithParam<HeaderCase> {};

// Runs both stages as one: scanNewmsg() finds where the letter lies, and parseLetter() reads the
// fields from the same bytes through that locator.
TEST_P(LetterHeaderTest, FieldsOfTheHeaderLines) {
    const HeaderCase& c = GetParam();
    std::vector<SystemArea> areas = {{3, 0x41, "A"}};
    std::vector<LetterLocator> letters = scanNewmsg(c.bytes, areas, "", "");
    // Fatal, because letters[0] is used next.
    ASSERT_EQ(letters.size(), 1u);
    LetterFields f = parseLetter(c.bytes, letters[0]);
    EXPECT_EQ(f.msgNumber, c.msgNumber);
    EXPECT_EQ(f.date, c.date);
    EXPECT_EQ(f.replyTo, c.replyTo);
    EXPECT_EQ(f.isPrivate, c.isPrivate);
    EXPECT_EQ(f.received, c.received);
    EXPECT_EQ(f.from, c.from);
    EXPECT_EQ(f.to, c.to);
    // Both sides use the same mark for a missing address, so absent matches only absent and an
    // empty address would still fail.
    EXPECT_EQ(f.address.value_or("<none>"), c.address ? c.address : "<none>");
    EXPECT_EQ(f.subject, c.subject);
}

INSTANTIATE_TEST_SUITE_P(Lines, LetterHeaderTest, ::testing::ValuesIn(kHeaderCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(NewmsgScanTest, UnknownAreasAreSteppedOverWithTheirTexts) {
    // The text of the letter to area 99 holds what looks like a header line of area 3.
    std::string bytes =
        "\001#1 99:  d  (0/0)\r\nA => Me\r\nSubj: S\002\r\n\001#2 3:  d  (0/0)\r\n\003\r\n"
        "\001#3 -1:  d  (0/0)\r\nA => ME\r\nSubj: T\002text\003\r\n"
        "\001#4 5:  d  (0/0)\r\nA => Me From: (1:2/3)\r\nSubj: U\002more\003";
    std::vector<SystemArea> areas = {{3, 0, "THREE"}, {5, 0, "FIVE"}};
    std::vector<LetterLocator> letters = scanNewmsg(bytes, areas, "me", "");
    ASSERT_EQ(letters.size(), 2u);
    // The locator holds the index into the areas, not the area number: area 3 is index 0 and area
    // 5 is index 1.
    EXPECT_EQ(letters[0].area, 0u);  // -1 names the first area
    EXPECT_TRUE(letters[0].personal);
    EXPECT_EQ(letterText(bytes, letters[0]), "text");
    EXPECT_EQ(letters[1].area, 1u);
    EXPECT_TRUE(letters[1].personal);
    EXPECT_EQ(letterText(bytes, letters[1]), "more");
}

TEST(NewmsgScanTest, TextsKeepNulAsBlankAndLoseCarriageReturns) {
    // The s suffix keeps the bytes behind the NUL in the string. The blank behind "c" and the
    // blank lines after it are dropped from the end of the text.
    std::string bytes = "\001#1 3:\r\nA => B\r\nSubj: S\002a\0b\r\nc \r\n\r\n  \003"s;
    std::vector<SystemArea> areas = {{3, 0, "THREE"}};
    std::vector<LetterLocator> letters = scanNewmsg(bytes, areas, "", "");
    ASSERT_EQ(letters.size(), 1u);
    EXPECT_EQ(letterText(bytes, letters[0]), "a b\nc");
}

TEST(InfoTest, SettingsLines) {
    // The keys are written in mixed case on purpose. The blank behind "SELECT:ON" is what keeps
    // that setting off.
    InfoSettings s = parseInfo("sysop:Jane Doe\r\nc_set:iso\r\nSELECT:ON \r\nOther\r\n");
    EXPECT_EQ(s.sysopName.value_or("<none>"), "Jane Doe");
    EXPECT_TRUE(s.latin1);
    EXPECT_FALSE(s.selectOn);  // the whole line must match
}

TEST(AreaDescriptionTest, TextAfterTheFirstColon) {
    // Three lines for four areas: a line without a colon and a missing line both give no
    // description, while "C:" gives an empty one. Later colons belong to the text.
    auto d = parseAreaDescriptions("A:First: one\r\nNoColon\r\nC:\r\n", 4);
    ASSERT_EQ(d.size(), 4u);
    EXPECT_EQ(d[0].value_or("<none>"), "First: one");
    EXPECT_FALSE(d[1]);
    EXPECT_EQ(d[2].value_or("<none>"), "");
    EXPECT_FALSE(d[3]);
}

TEST(SystemFileTest, AreasFromTheRecordsAndTheirNumbers) {
    test::OmenPacketBuilder p;
    // The number 0x1234 needs more than one byte, so it shows that both parts of an area number
    // are read and put together in the right order.
    p.areas = {{.number = 1, .flags = 0x51, .name = "NETMAIL"},
               {.number = 0x1234, .flags = 0x41, .name = "BIG"},
               {.number = 7, .flags = 0, .name = "SEVEN"}};
    std::string bytes = p.systemBytes();
    // The header takes 41 bytes and each area 20, so the 40 bytes at the end of the test are one
    // short of a header and are refused.
    ASSERT_EQ(bytes.size(), 41u + 3 * 20);
    std::optional<SystemFile> system = parseSystemFile(asBytes(bytes));
    ASSERT_TRUE(system);
    EXPECT_EQ(system->systemName, "Tessaron Test BBS");
    ASSERT_EQ(system->areas.size(), 3u);
    EXPECT_EQ(system->areas[1].number, 0x1234);
    EXPECT_EQ(system->areas[1].name, "BIG");
    EXPECT_EQ(system->areas[0].flags, 0x51);
    EXPECT_FALSE(parseSystemFile(asBytes(bytes.substr(0, 40))));
}

TEST(ReplyRecordTest, ReplyToSplitsIntoTwoWords) {
    ReplyRecord r;
    // 70000 is 1 * 65536 + 4464. The low word is at byte 3 and the high word at byte 144, far
    // apart in the record, so each is checked in its own place before the parser joins them again.
    r.replyTo = 70000;
    r.area = 300;
    // Longer than its field: the record keeps 35 of the 40 characters.
    r.to = std::string(40, 't');
    std::string bytes = encodeReplyRecord(r);
    ASSERT_EQ(bytes.size(), 150u);
    test::OmenTestReply seen = test::parseOmenReplyRecord(bytes);
    EXPECT_EQ(readU16LE(bytes, 3), 4464);
    EXPECT_EQ(readU16LE(bytes, 144), 1);
    EXPECT_EQ(seen.area, 300);
    EXPECT_EQ(seen.to, std::string(35, 't'));
    std::optional<ReplyRecord> back = parseReplyRecord(asBytes(bytes));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->replyTo, 70000u);
}

TEST(ReplyRecordTest, ReservedFlagBitsAndShortRecordsAreRefused) {
    // Each reserved bit is tried alone beside 0x01. The accepted 0x31 below is made of the other
    // three bits, 0x01, 0x10 and 0x20.
    for (int bit : {0x02, 0x04, 0x08, 0x40, 0x80}) {
        test::OmenTestReply r;
        r.flags = 1 | bit;
        EXPECT_FALSE(parseReplyRecord(asBytes(test::omenReplyRecord(r)))) << bit;
    }
    test::OmenTestReply ok;
    ok.flags = 0x31;
    EXPECT_TRUE(parseReplyRecord(asBytes(test::omenReplyRecord(ok))));
    // One byte less than the 150 of a record is enough to refuse it.
    EXPECT_FALSE(parseReplyRecord(asBytes(test::omenReplyRecord(ok).substr(0, 149))));
}

TEST(SelectionFileTest, NumbersOfTheLines) {
    // A leading blank is allowed, lines without a number are skipped, and the last number counts
    // even without a line end. Writing ends each line with CR LF, the last one included.
    EXPECT_EQ(parseSelectionFile("1\r\n 7\r\nabc\r\n\r\n300"), (std::vector<int>{1, 7, 300}));
    std::vector<std::string> numbers = {"1", "7"};
    EXPECT_EQ(selectionFileBytes(numbers), "1\r\n7\r\n");
}

}  // namespace
}  // namespace tessa::omen
