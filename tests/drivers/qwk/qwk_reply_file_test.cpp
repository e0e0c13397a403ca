// Tests of the reply message file: reading real and written files, and the block layout.
#include "drivers/qwk/qwk_reply_file.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

#include "drivers/qwk/qwk_records.h"

namespace tessa::qwk {
namespace {

// Reads raw bytes, since line ends in these files are 0xE3 and the block layout must not be
// translated. A file that cannot be opened gives an empty string.
std::string fixture(const std::string& path) {
    std::ifstream in(std::string(TESSA_FIXTURES) + "/qwk/" + path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ReplyFile, MagickaReplyPacketReads) {
    // The result tells an unreadable file from one without letters, so it is checked before it is
    // dereferenced, and the size before the letters are indexed.
    auto replies = parseReplyFile(fixture("magicka-reply/VERT.MSG"));
    ASSERT_TRUE(replies);
    ASSERT_EQ(replies->size(), 3u);
    const ReplyRecord& second = (*replies)[1];
    EXPECT_EQ(second.conference, 1001u);
    EXPECT_EQ(second.to, "Someone With A Rather Lo");  // cut at 24 by the producer
    EXPECT_EQ(second.from, "Andy Tester");
    EXPECT_EQ(second.subject, "A subject line that is c");
    EXPECT_EQ(second.date, "01-05-26 11:30");
    EXPECT_EQ(second.replyTo, 0);
    EXPECT_FALSE(second.isPrivate);
    // The 0xE3 line ends are read as line feeds and the last one is kept, while the blank padding
    // behind it goes. The bytes 82 and 8B pass through unconverted.
    EXPECT_EQ(second.text, "Long header fields force extended lines.\nCaf\x82 na\x8Bve.\n");
    EXPECT_EQ((*replies)[0].text, "First reply-packet letter.\nSecond line.\n\n--- Magicka BBS\n");
    EXPECT_EQ((*replies)[2].conference, 1002u);
}

// The plain letter the tests start from; each test overrides just the fields it is about. The
// conference has no default, because it is written in two places of the header.
ReplyFields fields(unsigned conference, std::string_view subject = "Subject") {
    ReplyFields f;
    f.conference = conference;
    f.date = "01-07-26 12:30";
    f.to = "Recipient";
    f.from = "Sender";
    f.subject = subject;
    return f;
}

TEST(ReplyFile, HeaderBlockLayout) {
    ReplyFields f = fields(1001);
    f.isPrivate = true;
    f.replyTo = 77;
    f.to = "A Recipient Whose Name Is Longer";
    std::string blocks = replyBlocks(f, "Hi\n");
    ASSERT_EQ(blocks.size(), 2 * BLOCK_SIZE);
    // The offsets add up to one block: status 1, conference as text 7, date 8, time 5, three names
    // of 25, twelve blanks, replied-to number 8, block count 6, the byte E1, the conference in two
    // bytes and three blanks make 128. The binary conference has its low byte first: 1001 is
    // 0x03E9, written E9 03. The longer recipient is cut at 25.
    std::string expected = "* 1001  01-07-2612:30" + std::string("A Recipient Whose Name Is") +
                           "Sender                   Subject                  " +
                           std::string(12, ' ') + "77      2     \xE1\xE9\x03   ";
    EXPECT_EQ(blocks.substr(0, BLOCK_SIZE), expected);
    EXPECT_EQ(blocks.substr(BLOCK_SIZE), "Hi\xE3 " + std::string(124, ' '));
}

// Hosts read the replied-to number from the field's first byte on, so it starts there.
TEST(ReplyFile, RepliedToNumberIsLeftJustified) {
    // The field has eight characters. Eight digits fill it with no blank left, and 0, which means
    // no replied-to letter, is written as blanks rather than as a digit.
    const struct {
        int replyTo;
        const char* field;
    } cases[] = {{77, "77      "}, {12345678, "12345678"}, {0, "        "}};
    for (const auto& c : cases) {
        ReplyFields f = fields(1);
        f.replyTo = c.replyTo;
        EXPECT_EQ(replyBlocks(f, "").substr(HDR_REPLY_TO, HDR_REPLY_TO_SIZE), c.field) << c.replyTo;
    }
}

// A final line feed becomes the closing 0xE3, and a text without one gets it added, so 128
// characters need 129 bytes and a second block. With 127 characters and a line feed the 128 bytes
// are full, and a second block of blanks still follows. An empty text has no text block and no
// line end.
TEST(ReplyFile, TextBlocks) {
    struct Case {
        const char* why;
        std::string text;
        std::size_t textBlocks;
        std::string tail;  // the last bytes that carry text, before the blank padding
    } cases[] = {
        {"100 characters, no final line feed", std::string(100, 'a'), 1,
         std::string(100, 'a') + "\xE3"},
        {"100 characters ending in a line feed", std::string(99, 'a') + "\n", 1,
         std::string(99, 'a') + "\xE3"},
        {"128 characters need a second block for the line end", std::string(128, 'a'), 2,
         std::string(128, 'a') + "\xE3"},
        {"127 characters and a line feed", std::string(127, 'a') + "\n", 2,
         std::string(127, 'a') + "\xE3"},
        {"empty text", "", 0, ""},
    };
    for (const Case& c : cases) {
        std::string blocks = replyBlocks(fields(1), c.text);
        ASSERT_EQ(blocks.size(), (c.textBlocks + 1) * BLOCK_SIZE) << c.why;
        // The count in the header includes the header block, hence one more than the text blocks.
        EXPECT_EQ(std::stoul(blocks.substr(HDR_BLOCKS, HDR_BLOCKS_SIZE)), c.textBlocks + 1)
            << c.why;
        std::string body = blocks.substr(BLOCK_SIZE);
        EXPECT_EQ(body.substr(0, c.tail.size()), c.tail) << c.why;
        // Searching from behind the tail proves that the rest of the last block is blank. For the
        // empty text the body is empty too, and the search finds nothing.
        EXPECT_EQ(body.find_first_not_of(' ', c.tail.size()), std::string::npos) << c.why;
    }
}

TEST(ReplyFile, WrittenFilesReadBack) {
    std::string data = replyBanner("MYBBS");
    ASSERT_EQ(data.size(), BLOCK_SIZE);
    EXPECT_EQ(data.substr(0, 6), "MYBBS ");
    // The forty lines make 1070 bytes and so span nine text blocks; a wrong block count would make
    // the reader miss the header of the next letter.
    std::string longText;
    for (int i = 0; i < 40; ++i)
        longText += "Line " + std::to_string(i) + " of a long reply \x82\xB0\n";
    data += replyBlocks(fields(3, "First"), longText);
    // 65535 is the largest number the two conference bytes can hold. The letter also has no text,
    // so the next header follows its own directly.
    data += replyBlocks(fields(65535, "Empty"), "");
    data += replyBlocks(fields(0, "Exact"), std::string(128, 'z'));
    auto replies = parseReplyFile(data);
    ASSERT_TRUE(replies);
    ASSERT_EQ(replies->size(), 3u);
    EXPECT_EQ((*replies)[0].text, longText);
    EXPECT_EQ((*replies)[0].conference, 3u);
    EXPECT_EQ((*replies)[0].date, "01-07-26 12:30");
    EXPECT_EQ((*replies)[1].subject, "Empty");
    EXPECT_EQ((*replies)[1].text, "");
    EXPECT_EQ((*replies)[1].conference, 65535u);
    EXPECT_EQ((*replies)[2].subject, "Exact");
    // The text was written without a final line feed and comes back with one, because the writer
    // closes the last line. This is the one place where the round trip is not exact.
    EXPECT_EQ((*replies)[2].text, std::string(128, 'z') + "\n");
}

TEST(ReplyFile, DamagedFiles) {
    std::string banner = replyBanner("X");
    std::string header = replyBlocks(fields(1), "");
    std::string zeroBlocks = header;
    zeroBlocks.replace(HDR_BLOCKS, HDR_BLOCKS_SIZE, "0     ");
    auto zero = parseReplyFile(banner + zeroBlocks + zeroBlocks);
    ASSERT_TRUE(zero);  // a count of 0 moves on by one block instead of looping
    EXPECT_EQ(zero->size(), 2u);

    std::string letters = header;
    letters.replace(HDR_BLOCKS, HDR_BLOCKS_SIZE, "abc   ");
    // A count that is no number drops that block alone; the reader moves on by 128 bytes and still
    // finds the intact header behind it.
    auto skipped = parseReplyFile(banner + letters + header);
    ASSERT_TRUE(skipped);
    EXPECT_EQ(skipped->size(), 1u);

    std::string longCount = header;
    longCount.replace(HDR_BLOCKS, HDR_BLOCKS_SIZE, "999999");
    // The count claims far more than the five bytes that follow, so the letter is kept with the
    // text that is there.
    auto cut = parseReplyFile(banner + longCount + "tail\xE3");
    ASSERT_TRUE(cut);
    ASSERT_EQ(cut->size(), 1u);
    EXPECT_EQ((*cut)[0].text, "tail\n");

    // 60 bytes are less than a header block, and with no whole letter before them the read fails.
    // A file that ends right after its banner is valid and gives an empty list.
    EXPECT_FALSE(parseReplyFile(banner + header.substr(0, 60)));
    auto onlyBanner = parseReplyFile(banner);
    ASSERT_TRUE(onlyBanner);
    EXPECT_TRUE(onlyBanner->empty());
}

TEST(ReplyFile, OldWritersWithoutConferenceField) {
    std::string header = replyBlocks(fields(0), "");
    header.replace(HDR_NUMBER, HDR_NUMBER_SIZE, "12     ");
    // Blanks the marker byte and both conference bytes. Read as a number, two blanks would be
    // 0x2020, conference 8224; the reader must take the 12 from the number field instead.
    header.replace(HDR_ACTIVE, 3, "   ");
    auto replies = parseReplyFile(replyBanner("X") + header);
    ASSERT_TRUE(replies);
    ASSERT_EQ(replies->size(), 1u);
    EXPECT_EQ((*replies)[0].conference, 12u);
}

}  // namespace
}  // namespace tessa::qwk
