// Pure readers of Hudson records: headers, text blocks and the area configuration.
#include "drivers/hudson/hudson_base.h"

#include <gtest/gtest.h>

#include "core/letter_header.h"

#include "tests/support/hudson_base_builder.h"

namespace tessa::hudson {
namespace {

// Builds Hudson records, text blocks and configuration lines in memory and compares what the
// readers make of them. This helper views a string as the byte span the readers take and copies
// nothing, so the string must live as long as the span; the tests keep theirs in local variables.
// Some tests overwrite bytes at fixed offsets to get lengths that do not fit.
std::span<const std::byte> bytes(const std::string& s) {
    return {reinterpret_cast<const std::byte*>(s.data()), s.size()};
}

TEST(HudsonHeader, ReadsFieldsAndDate) {
    test::HudsonMessage m;
    m.number = 7;
    m.replyTo = 3;
    m.from = "Andy Tester";
    m.to = "Sysop";
    m.subject = "Hello";
    m.board = 12;
    std::string record = test::HudsonBaseBuilder::headerRecord(m, 4, 2);
    MsgHeader h = parseHeader(bytes(record));
    EXPECT_EQ(h.number, 7u);
    EXPECT_EQ(h.replyTo, 3u);
    EXPECT_EQ(h.startBlock, 4u);
    EXPECT_EQ(h.blockCount, 2u);
    EXPECT_EQ(h.board, 12u);
    EXPECT_EQ(h.from, "Andy Tester");
    EXPECT_EQ(h.to, "Sysop");
    EXPECT_EQ(h.subject, "Hello");
    EXPECT_EQ(h.date, "01-15-99  12:34");
}

// The date's length byte is at 33 and its room for 8 characters at 34 to 41, so the ninth falls on
// 42, the length byte of To. That byte is now the character '0', or 48, more than the 35
// characters To can hold, so To is read whole. The year 100 is shown as 00.
TEST(HudsonHeader, NineCharacterDateTakesTheToFieldWhole) {
    test::HudsonMessage m;
    m.to = std::string(35, 'T');
    std::string record = test::HudsonBaseBuilder::headerRecord(m, 0, 0);
    // "01-15-100": the ninth character lies in the To field's length byte.
    record[33] = 9;
    record.replace(34, 9, "01-15-100");
    MsgHeader h = parseHeader(bytes(record));
    EXPECT_EQ(h.date, "01-15-00  12:34");
    EXPECT_EQ(h.to.size(), 35u);
}

// The offsets follow from the rooms: the length byte at 78 and 35 characters lead to 114, and that
// length byte with 72 characters ends at 187, the size of the record.
TEST(HudsonHeader, LengthBytesBeyondTheirRoomAreCut) {
    std::string record(187, '\0');
    record[78] = static_cast<char>(200);  // whoFrom claims 200 characters in a room of 35
    record[114] = static_cast<char>(255);
    MsgHeader h = parseHeader(bytes(record));
    EXPECT_EQ(h.from.size(), 35u);
    EXPECT_EQ(h.subject.size(), 72u);
    // A record cut short reads as zeros instead of past its end.
    MsgHeader shortRecord = parseHeader(bytes(record).first(30));
    EXPECT_TRUE(shortRecord.from.empty());
}

TEST(HudsonAttributes, FollowTheMessageAndNetBits) {
    EXPECT_EQ(attributesOf(0x08 | 0x10, 0), ATTR_PRIVATE | ATTR_RECEIVED);
    EXPECT_EQ(attributesOf(0x40, 0), ATTR_LOCAL | ATTR_SENT);            // local only: sent
    EXPECT_EQ(attributesOf(0x40 | 0x20, 0), ATTR_LOCAL);                 // unmoved echomail
    EXPECT_EQ(attributesOf(0x40 | 0x04, 0x02), ATTR_LOCAL | ATTR_SENT);  // netmail, sent
    EXPECT_EQ(attributesOf(0, 0x01 | 0x04 | 0x08), ATTR_KILL_SENT | ATTR_FILE | ATTR_CRASH);
}

// Each block has 256 bytes, a length byte and up to 255 of text. The two texts are joined before
// mending: CR becomes a line end, LF is dropped, NUL becomes a blank, and blanks and line ends at
// the close are trimmed. So "ab\rc\nd" and "e\0f \r" give "ab\ncde f".
TEST(HudsonText, JoinsBlocksAndMendsLineEnds) {
    std::string blocks(512, '\0');
    blocks[0] = 6;
    blocks.replace(1, 6, "ab\rc\nd");
    blocks[256] = 5;
    blocks.replace(257, 5, std::string("e\0f \r", 5));
    EXPECT_EQ(blockText(bytes(blocks)), "ab\ncde f");
    // A block whose length byte runs past the data reads only what is there.
    std::string cut = blocks.substr(0, 4);
    EXPECT_EQ(blockText(bytes(cut)), "ab");
    EXPECT_EQ(blockText({}), "");
}

TEST(HudsonAreaConfig, ReadsAreasNetmailBoardsAndQuotes) {
    AreaConfig c = parseAreaConfig(
        "; a comment\n"
        "; Netmail: 1 2 300\n"
        "\n"
        "5 Local\n"
        "6 \"Fido \\\"Net\\\" Chat\" 2:240/5.1\r\n"
        "7\n"
        "201 Too high\n"
        "x Not a number\n"
        "8 " +
        std::string(60, 'D') + " 2:240/5\n");
    ASSERT_EQ(c.areas.size(), 4u);
    EXPECT_EQ(c.areas[0].board, 5);
    EXPECT_EQ(c.areas[0].description, "Local");
    EXPECT_FALSE(c.areas[0].address);
    EXPECT_EQ(c.areas[1].description, "Fido \"Net\" Chat");
    EXPECT_EQ(c.areas[1].address.value_or(""), "2:240/5.1");
    EXPECT_EQ(c.areas[2].description, "unavailable");
    EXPECT_EQ(c.areas[3].description.size(), 49u);
    // Boards count from 1 and the array from 0, so boards 1 and 2 are entries 0 and 1. The total
    // of 2 shows that 300 has marked nothing.
    EXPECT_TRUE(c.netmail[0]);
    EXPECT_TRUE(c.netmail[1]);
    EXPECT_EQ(std::count(c.netmail.begin(), c.netmail.end(), true), 2);
}

}  // namespace
}  // namespace tessa::hudson
