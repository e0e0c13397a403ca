// Tests of the messages.dat parsers: header fields, the walk, texts and extended lines.
#include "drivers/qwk/qwk_message.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

#include "drivers/qwk/qwk_records.h"

#include "tests/support/qwk_packet_builder.h"

namespace tessa::qwk {
namespace {

// Reads the file as raw bytes: binary mode stops line-end translation, which would shift block
// offsets. A file that cannot be opened gives an empty string and no error here; the
// substr(BLOCK_SIZE, ...) calls in the tests then throw std::out_of_range.
std::string fixture(const std::string& path) {
    std::ifstream in(std::string(TESSA_FIXTURES) + "/qwk/" + path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A header block with BLOCKS written into the block-count field.
std::string headerWithBlocks(const std::string& blocks, char status = ' ') {
    std::string block(BLOCK_SIZE, ' ');
    block[0] = status;
    // Replaces as many characters as BLOCKS has, so the block keeps its 128 bytes and a short
    // count such as "2" stays padded by the blanks already there. A count longer than the field
    // would overwrite the bytes behind it.
    block.replace(HDR_BLOCKS, blocks.size(), blocks);
    return block;
}

TEST(HeaderView, FieldsOfABuiltLetter) {
    test::QwkPacketBuilder packet;
    packet.conference(300, "Three hundred");
    packet.letter({.conference = 300,
                   .to = "Ann",
                   .from = "Bob Sender",
                   .subject = "Greetings",
                   .date = "12-31-99",
                   .time = "23:59",
                   .number = 4711,
                   .replyTo = 42,
                   .status = '*',
                   .text = "x"});
    // HeaderView is built over a string_view of this string, so the packet bytes are held in a
    // local that outlives the view.
    std::string data = packet.messagesDat();
    // The first block of messages.dat is the banner, so the first letter's header is the second
    // block, at offset 128.
    HeaderView h(std::string_view(data).substr(BLOCK_SIZE, BLOCK_SIZE));
    EXPECT_TRUE(h.isPrivate());
    EXPECT_FALSE(h.isEmpty());
    EXPECT_EQ(h.number(), 4711);
    EXPECT_EQ(h.date(), "12-31-99 23:59");
    EXPECT_EQ(h.to(), "Ann");
    EXPECT_EQ(h.from(), "Bob Sender");
    EXPECT_EQ(h.subject(), "Greetings");
    EXPECT_EQ(h.replyTo(), 42);
    // The count includes the header itself: one header block plus one block for the text "x" gives
    // 2.
    EXPECT_EQ(h.blocks(), 2);
    EXPECT_EQ(h.conference(), 300u);
}

TEST(HeaderView, RealProducerOddities) {
    std::string uqwk = fixture("uqwk-personal-only/messages.dat");
    HeaderView first(std::string_view(uqwk).substr(BLOCK_SIZE, BLOCK_SIZE));
    EXPECT_EQ(first.number(), 0);  // left-justified "0      "
    EXPECT_EQ(first.date(), "");   // blank date and time
    EXPECT_EQ(first.from(), "fmoreno@example.com");
    EXPECT_EQ(first.blocks(), 44);

    std::string enigma = fixture("enigma-qwke-lines/messages.dat");
    HeaderView e(std::string_view(enigma).substr(BLOCK_SIZE, BLOCK_SIZE));
    // Checks that the fixture really has the odd value in this byte; without it the isEmpty()
    // check below would prove nothing.
    EXPECT_EQ(static_cast<unsigned char>(enigma[BLOCK_SIZE + HDR_ACTIVE]), 0xFF);
    EXPECT_FALSE(e.isEmpty());  // only the status byte marks empty blocks
    EXPECT_EQ(e.conference(), 1000u);
    EXPECT_EQ(e.date(), "01-05-26 10:00");
}

// The count may stand at either end of its six characters, with blanks around it. A blank field, a
// digit followed by a letter and a minus sign give no value, which differs from a valid count of
// 0.
TEST(HeaderView, BlockCountField) {
    struct Case {
        const char* field;
        std::optional<long> blocks;
    } cases[] = {{"3     ", 3},
                 {"    12", 12},
                 {"0     ", 0},
                 {"      ", std::nullopt},
                 {"1x    ", std::nullopt},
                 {"-2    ", std::nullopt},
                 {"99999 ", 99999}};
    for (const Case& c : cases)
        EXPECT_EQ(HeaderView(headerWithBlocks(c.field)).blocks(), c.blocks) << c.field;
    // A block of NUL bytes has no digits in the field, so it must give no value rather than 0.
    std::string nul(BLOCK_SIZE, '\0');
    EXPECT_EQ(HeaderView(nul).blocks(), std::nullopt);
}

// The scan starts on the header at offset 128 behind the banner. With a count of 2 the next header
// lies at 128 + 2 * 128 = 384. Counts 0 and 1 both lead to 256, because a step that did not pass
// the header itself would loop forever. A count of 999999 over three bytes of text gives a text of
// 3, marked as cut, and a next offset of 128000000, far behind the data. Unusable headers are
// skipped by one block, and a rest shorter than a block ends the walk.
TEST(ScanAt, EveryStepMovesForwardAndStaysInsideTheData) {
    std::string banner(BLOCK_SIZE, ' ');
    struct Case {
        const char* why;
        std::string data;
        ScanStep::Kind kind;
        std::uint64_t textLength;
        bool cut;
        std::uint64_t next;
    } cases[] = {
        {"two blocks", banner + headerWithBlocks("2") + std::string(BLOCK_SIZE, 'x'),
         ScanStep::Letter, 128, false, 384},
        {"block count 0", banner + headerWithBlocks("0"), ScanStep::Letter, 0, false, 256},
        {"block count 1", banner + headerWithBlocks("1"), ScanStep::Letter, 0, false, 256},
        {"count past the end", banner + headerWithBlocks("999999") + "abc", ScanStep::Letter, 3,
         true, 256 + 999998ull * 128},
        {"non-digit count", banner + headerWithBlocks("abc"), ScanStep::Skip, 0, false, 256},
        {"status 0", banner + headerWithBlocks("2", '\0'), ScanStep::Skip, 0, false, 256},
        {"status 0xFF", banner + headerWithBlocks("2", '\xFF'), ScanStep::Skip, 0, false, 256},
        {"half a header", banner + std::string(100, ' '), ScanStep::End, 0, false, 0},
    };
    for (const Case& c : cases) {
        ScanStep step = scanAt(c.data, BLOCK_SIZE);
        EXPECT_EQ(step.kind, c.kind) << c.why;
        EXPECT_EQ(step.textLength, c.textLength) << c.why;
        EXPECT_EQ(step.cut, c.cut) << c.why;
        EXPECT_EQ(step.next, c.next) << c.why;
        // Only a letter has a text range to check; its end must not lie behind the data even when
        // the header's count says so.
        if (step.kind == ScanStep::Letter) {
            EXPECT_LE(step.textOffset + step.textLength, c.data.size()) << c.why;
        }
    }
    // A start offset far behind the data, as a cut letter hands on in its next field, must end the
    // walk instead of reading there.
    EXPECT_EQ(scanAt(banner, 1u << 30).kind, ScanStep::End);
}

// Trailing blanks and line ends are dropped, and NUL bytes become blanks. In UTF-8 text 0xE3 is a
// line end only when no full sequence follows: E3 81 AE stays one character, while E3 81 followed
// by "x" gives a line feed and leaves the 81. The strip flag removes 0x8D from byte text, but not
// where it is the second byte of a UTF-8 character (D1 8D).
TEST(DecodeText, LineEndsNulsAndSoftReturns) {
    struct Case {
        const char* why;
        std::string raw;
        bool strip;
        std::string text;
        bool utf8 = false;
    } cases[] = {
        {"0xE3 line ends", "one\xE3two\xE3\xE3   ", false, "one\ntwo"},
        {"CR LF pairs", "one\r\ntwo\r\n", false, "one\ntwo"},
        {"NUL padding", std::string("end\xE3") + std::string(20, '\0'), false, "end"},
        {"NUL inside", std::string("a\0b", 3), false, "a b"},
        {"soft CR kept",
         "a\x8D"
         "b",
         false,
         "a\x8D"
         "b"},
        {"soft CR stripped",
         "a\x8D"
         "b",
         true, "ab"},
        {"CP437 bytes pass", "\x82t\x82 \xB0\xB1", false, "\x82t\x82 \xB0\xB1"},
        {"blank text", "   \xE3  ", false, ""},
        // UTF-8: 0xE3 leads the Japanese syllables, 0x8D continues "\u044d"; an 0xE3 that
        // leads no sequence still ends a line.
        {"UTF-8 kept whole", "\u306e\u30c6\xE3\u044d\xE3\xE3", true, "\u306e\u30c6\n\u044d", true},
        {"UTF-8 line end before a continuation", "a\xE3\x81x", true, "a\n\x81x", true},
        {"UTF-8 line end at the end", "a\xE3\x81", false, "a\n\x81", true},
        {"CP437 read as bytes", "\u306e", true, "\n\x81\xAE", false},
    };
    for (const Case& c : cases) EXPECT_EQ(decodeText(c.raw, c.strip, c.utf8), c.text) << c.why;
}

// With no header passed, a line is accepted by its keyword alone. Keywords are case-sensitive, and
// the blank after the colon is optional. The subject of 90 characters is cut to 80. The empty line
// that ends the block counts as consumed but not in lines, so the rest starts at "Body", and a
// "To:" further down stays text.
TEST(ExtendedLines, AnnouncedQwkeTakesEveryLine) {
    std::string text =
        "To: A Recipient With A Very Long Name\nFrom:Someone\nSubject: " + std::string(90, 's') +
        "\n\nBody\nTo: not a header";
    ExtendedLines ext = readExtendedLines(text, nullptr);
    EXPECT_EQ(ext.to, "A Recipient With A Very Long Name");
    EXPECT_EQ(ext.from, "Someone");
    EXPECT_EQ(ext.subject, std::string(80, 's'));
    EXPECT_EQ(ext.lines, 3);
    EXPECT_EQ(text.substr(ext.consumed), "Body\nTo: not a header");

    ExtendedLines none = readExtendedLines("to: lower case\nBody", nullptr);
    EXPECT_EQ(none.lines, 0);
    EXPECT_EQ(none.consumed, 0u);
    ExtendedLines onlyLine = readExtendedLines("Subject: all", nullptr);
    EXPECT_EQ(onlyLine.subject, "all");
    // No line feed follows here, so consumed stops at the end of the text: 8 characters of
    // "Subject:", a blank and 3 of "all" make 12.
    EXPECT_EQ(onlyLine.consumed, 12u);
}

TEST(ExtendedLines, UnannouncedLinesMustContinueTheHeaderFields) {
    std::string enigma = fixture("enigma-qwke-lines/messages.dat");
    // 0x280 is 640, the start of block 5, where this letter's header lies. Its text follows at
    // 0x300 and is read as 0x180 bytes, which is three blocks.
    HeaderView h(std::string_view(enigma).substr(0x280, BLOCK_SIZE));
    std::string text = decodeText(std::string_view(enigma).substr(0x300, 0x180), false, false);
    // Passing the header turns on the stricter check: a value must begin with what the fixed field
    // holds and be too long for it.
    ExtendedLines ext = readExtendedLines(text, &h);
    EXPECT_EQ(ext.from, "A Person With A Very Long Name Indeed");
    EXPECT_EQ(ext.subject, "A subject line that is clearly longer than twenty-five characters");
    EXPECT_FALSE(ext.to);
    EXPECT_TRUE(text.substr(ext.consumed).starts_with("@MSGID: <17."));

    // A mail header that starts a text is no extended line unless it continues the field.
    std::string block(BLOCK_SIZE, ' ');
    // The value in the text contains this address but does not begin with it, so the line is an
    // ordinary mail header and must stay in the text.
    block.replace(HDR_FROM, 12, "joe@site.org");
    HeaderView other(block);
    ExtendedLines kept = readExtendedLines("From: Joe Bloggs <joe@site.org>\nHi", &other);
    EXPECT_EQ(kept.lines, 0);
    EXPECT_FALSE(kept.from);
    // Nor is a first line whose value would have fitted the field.
    block.replace(HDR_TO, 3, "All");
    // "All members" does continue "All", but its 11 characters would have fitted the 25 of the
    // field, so a writer had no need to move it into the text.
    HeaderView toAll(block);
    ExtendedLines fits = readExtendedLines("To: All members\nHi", &toAll);
    EXPECT_EQ(fits.lines, 0);
    EXPECT_FALSE(fits.to);
}

// A control line is an at sign, an upper-case word of more than one letter and a colon, and its at
// sign becomes 0x01. Marking stops at the first line that is neither a control line nor an
// extended line. Extended lines standing behind control lines are moved in front of them, because
// readExtendedLines reads from the very top. When the moved line was the last and had no line
// feed, the line feeds are rearranged so that the text still ends without one.
TEST(MarkControlLines, AtSignLinesAtTheTopBecomeKludgeLines) {
    struct Case {
        const char* why;
        std::string text;
        std::string marked;
    } cases[] = {
        {"control lines", "@MSGID: <1@x>\n@TZ: 1000\nBody", "\x01MSGID: <1@x>\n\x01TZ: 1000\nBody"},
        {"behind extended lines", "From: A Long Name\nSubject: S\n@MSGID: a\n@TZ: 1\nBody",
         "From: A Long Name\nSubject: S\n\x01MSGID: a\n\x01TZ: 1\nBody"},
        {"extended lines move first", "@VIA: 1:2/3\n@REPLY: b\nTo: Long Name\n\nBody",
         "To: Long Name\n\x01VIA: 1:2/3\n\x01REPLY: b\n\nBody"},
        {"the whole text", "@TZ: 1000", "\x01TZ: 1000"},
        {"an extended line ends the text", "@TZ: 1\nTo: X", "To: X\n\x01TZ: 1"},
        {"only at the top", "Body\n@MSGID: a\n", "Body\n@MSGID: a\n"},
        {"a lower-case word is text", "@john: see below\nBody", "@john: see below\nBody"},
        {"one letter is no control word", "@A: x\nBody", "@A: x\nBody"},
        {"no colon", "@MSGID <1@x>\nBody", "@MSGID <1@x>\nBody"},
        {"no control line", "To: Someone\nBody", "To: Someone\nBody"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        // markControlLines changes its argument in place, so it works on a copy and the table
        // entry stays as the input.
        std::string text = c.text;
        markControlLines(text);
        EXPECT_EQ(text, c.marked) << c.why;
    }
    // The extended lines are still read first.
    std::string text = "@VIA: 1:2/3\nSubject: " + std::string(30, 's') + "\n\nBody";
    markControlLines(text);
    // Reading stops at the 0x01 line. The empty line behind it does not directly follow the
    // extended lines, so it is not consumed and stays in the rest.
    ExtendedLines ext = readExtendedLines(text, nullptr);
    EXPECT_EQ(ext.subject, std::string(30, 's'));
    EXPECT_EQ(text.substr(ext.consumed), "\x01VIA: 1:2/3\n\nBody");
}

}  // namespace
}  // namespace tessa::qwk
