// The byte-level readers of SOUP packets: AREAS, COMMANDS, message files of every form, index
// lines, REPLIES, and reply message files.
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "app/options.h"

#include "drivers/soup/soup_areas.h"
#include "drivers/soup/soup_messages.h"
#include "drivers/soup/soup_reply_file.h"

namespace tessa::soup {
namespace {

// GoogleTest accepts only letters, digits and underscores in the name of a parameterised case, so
// each other character becomes an underscore: "bn is mail by its type b" turns into
// "bn_is_mail_by_its_type_b". Names must also be unique within a suite, so two descriptions may
// not differ in punctuation alone.
std::string caseName(std::string text) {
    for (char& c : text)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return text;
}

// One AREAS line and what the parser should make of it. When usable is false the line must give no
// entry, and messageType and isMail are then never compared.
struct AreasCase {
    const char* line;
    bool usable;
    char messageType;
    bool isMail;
    const char* why;
};

// The rows fix how the encoding field is read. It needs at least two characters, and the first is
// the message type. A third character of m or n settles mail or news, whatever the type: Bnm is
// mail although Bx is news, and bnn is news although bn is mail. Without such a third character
// the type decides, with b and M giving mail and u and B giving news.
const AreasCase kAreasCases[] = {
    {"0000000\tcomp.lang.c\tb", false, 0, false, "single character encoding is skipped"},
    {"0000000\tcomp.lang.c", false, 0, false, "two fields are skipped"},
    {"0000000\tcomp.lang.c\tun", true, 'u', false, "un is news"},
    {"0000000\tEmail\tbn", true, 'b', true, "bn is mail by its type b"},
    {"0000000\tEmail\tbnn", true, 'b', false, "bnn is news by its kind letter"},
    {"0000000\tEmail\tbx", true, 'b', true, "bx is mail by its type b"},
    {"0000000\tEmail\tMx", true, 'M', true, "Mx is mail by its type M"},
    {"0000000\tnews\tBnm", true, 'B', true, "Bnm is mail by its kind letter"},
    {"0000000\tnews\tBx", true, 'B', false, "Bx is news"},
    {"0000000\t\t\tbox\t\tunm", true, 'u', true, "runs of tabs are one separator"},
    {"0000000\tEmail\tun\tignored\tmore", true, 'u', false, "fields after the third are ignored"},
    {"0000000\tEmail\tu\r", false, 0, false, "a carriage return is no encoding character"},
};

class AreasLineTest : public testing::TestWithParam<AreasCase> {};

TEST_P(AreasLineTest, EncodingDecidesUseAndKind) {
    const AreasCase& c = GetParam();
    // A known good line goes in front, so that the line under test has an offset other than zero
    // and a skipped line shows up as a count of one instead of two.
    std::vector<AreasLine> areas = parseAreas(std::string("first\tline\tun\n") + c.line + "\n");
    ASSERT_EQ(areas.size(), c.usable ? 2u : 1u);
    if (!c.usable) return;
    EXPECT_EQ(areas[1].messageType, c.messageType);
    EXPECT_EQ(areas[1].isMail, c.isMail);
    // The offset is where the line starts in the file: "first", "line" and "un" with two tabs and
    // a newline make 5 + 1 + 4 + 1 + 2 + 1 = 14 bytes.
    EXPECT_EQ(areas[1].offset, 14u);
}

INSTANTIATE_TEST_SUITE_P(Lines, AreasLineTest, testing::ValuesIn(kAreasCases),
                         [](const auto& testInfo) { return caseName(testInfo.param.why); });

// The 300 character group name pushes the encoding past the reader's line limit. The input also
// ends in a lone 0x1A byte, the old DOS end-of-file mark, which must not produce an entry either.
TEST(AreasFile, LongLinesAreCutAndTheirRestSkipped) {
    std::string line = "0000000\t" + std::string(300, 'g') + "\tun";
    std::vector<AreasLine> areas = parseAreas(line + "\nsecond\tgroup\tbn\n\x1a");
    // The cut removes the encoding, so the long line is skipped; its rest is no line of its own.
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_EQ(areas[0].prefix, "second");
    EXPECT_EQ(areas[0].name, "group");
}

// An empty hostname here stands for no hostname at all, because the test turns a missing value
// into an empty string before it compares.
struct CommandsCase {
    const char* text;
    bool offlineConfig;
    const char* hostname;
    const char* why;
};

// Offline configuration is allowed until a supported line says otherwise. Such a line must name
// both subscribe and unsubscribe, in either order, and a later one replaces the verdict of an
// earlier one. In the last row a tab follows "supported", so the line is not recognised and the
// verdict stays true, while the carriage return is dropped from the hostname.
const CommandsCase kCommandsCases[] = {
    {"", true, "", "no lines allow offline configuration"},
    {"supported SUBSCRIBE Unsubscribe\n", true, "", "words are compared ignoring case"},
    {"supported subscribe\n", false, "", "subscribe alone is not enough"},
    {"Supported unsubscribe subscribe\nsupported post\n", false, "", "the last line decides"},
    {"hostname news.example.org\r\nsupported\tx\n", true, "news.example.org",
     "hostname is taken and a supported line needs a blank"},
};

class CommandsTest : public testing::TestWithParam<CommandsCase> {};

TEST_P(CommandsTest, SupportedAndHostname) {
    CommandsInfo info = parseCommands(GetParam().text);
    EXPECT_EQ(info.offlineConfig, GetParam().offlineConfig);
    EXPECT_EQ(info.hostname.value_or(""), GetParam().hostname);
}

INSTANTIATE_TEST_SUITE_P(Files, CommandsTest, testing::ValuesIn(kCommandsCases),
                         [](const auto& testInfo) { return caseName(testInfo.param.why); });

// Builds the four byte length field that precedes each letter in the binary forms, most
// significant byte first: 3 becomes 00 00 00 03.
std::string be32(std::uint32_t n) {
    std::string bytes;
    for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((n >> shift) & 0xFF);
    return bytes;
}

struct Span {
    std::uint64_t offset;
    std::uint64_t length;
};

// The bytes are a std::string and not a C string because the binary cases hold zero bytes, which
// would end a C string early.
struct ScanCase {
    const char* why;
    std::string bytes;
    char type;
    char index;
    std::vector<Span> letters;
};

// Offsets point at a letter's first byte, after its length field, rnews line or From line. In the
// first case the length takes bytes 0 to 3, "abc" lies at 4, the next length takes 7 to 10, and
// the empty letter lies at 11. For index type C the offset is the byte after the first tab of the
// line, or the end of the line if it has no tab: "nofield" starts at 18 and gives 25.
std::vector<ScanCase> scanCases() {
    return {
        {"binary letters of length 3 and 0",
         be32(3) + "abc" + be32(0),
         'b',
         'n',
         {{4, 3}, {11, 0}}},
        {"binary news ends in the middle of a length field",
         be32(2) + "ab" + std::string(2, '\0'),
         'B',
         'n',
         {{4, 2}}},
        {"binary length beyond the file is clamped", be32(0xFFFFFFF0u) + "xyz", 'b', 'n', {{4, 3}}},
        {"rnews count 0 is an ordinary line",
         "#! rnews 0\n#! rnews 2\nab#! rnews 1\nc",
         'u',
         'n',
         {{22, 2}, {35, 1}}},
        {"rnews negative count is an ordinary line",
         "#! rnews -5\nxx\n#! rnews 1\ny",
         'u',
         'n',
         {{26, 1}}},
        {"rnews huge count is clamped", "#! rnews 99999999999999999999\nabc", 'u', 'n', {{30, 3}}},
        {"rnews without digits is skipped", "#! rnews x\n#!rnews  3\nabc", 'u', 'n', {{22, 3}}},
        {"mailbox text before the first From line belongs to no letter",
         "junk\nFrom a\nA\nFrom b\nB\n",
         'm',
         'n',
         {{12, 2}, {21, 2}}},
        {"mailbox without any From line has no letters", "Subject: x\n\nbody\n", 'm', 'n', {}},
        {"mailbox From must start the line", "From a\nx From b\n>From c\n", 'm', 'n', {{7, 17}}},
        {"index type C gives letters of length 0",
         "12\tsub\tfrom\tdate\n\nnofield\n",
         'i',
         'C',
         {{3, 0}, {17, 0}, {25, 0}}},
        {"index type n gives no letters", "12\tsub\tfrom\tdate\n", 'i', 'n', {}},
        {"another message type gives no letters", "#! rnews 1\nx", 'z', 'n', {}},
    };
}

class ScanTest : public testing::TestWithParam<ScanCase> {};

TEST_P(ScanTest, LettersLieWhereExpected) {
    const ScanCase& c = GetParam();
    std::vector<Locator> found = scanMessageFile(c.bytes, c.type, c.index);
    // This must be an ASSERT, since the loop below indexes both lists by the size of one of them.
    ASSERT_EQ(found.size(), c.letters.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].offset, c.letters[i].offset) << i;
        EXPECT_EQ(found[i].length, c.letters[i].length) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, ScanTest, testing::ValuesIn(scanCases()),
                         [](const auto& testInfo) { return caseName(testInfo.param.why); });

// A scan over a large file says, now and then, before which position it reads no more: the
// positions grow, and blanking every byte before each one as it is said changes nothing the
// scan finds.
TEST(ScanProgress, NothingBeforeAPassedPositionIsReadAgain) {
    // The body ends in a newline so that in mailbox form the next From line starts a line of its
    // own. It is 12 + 3000 + 1 = 3013 bytes long and contains no line that could pass for a
    // separator.
    const std::string body = "Subject: s\n\n" + std::string(3000, 'x') + "\n";
    for (const char type : {'b', 'u', 'm'}) {
        SCOPED_TRACE(type);
        std::string file;
        for (int i = 0; i < 5000; ++i) {
            // The length is written by hand as four big-endian bytes, each cast keeping the low
            // eight bits: 3013 is 0x0BC5 and gives 00 00 0B C5.
            if (type == 'b') {
                const auto n = static_cast<std::uint32_t>(body.size());
                file += {static_cast<char>(n >> 24), static_cast<char>(n >> 16),
                         static_cast<char>(n >> 8), static_cast<char>(n)};
            } else if (type == 'u') {
                file += "#! rnews " + std::to_string(body.size()) + "\n";
            } else {
                file += "From someone Mon\n";
            }
            file += body;
        }
        // The reference result has to be taken first, because the second scan destroys the file as
        // it goes.
        const std::vector<Locator> clean = scanMessageFile(file, type, ' ');
        ASSERT_EQ(clean.size(), 5000u);
        std::vector<std::uint64_t> passed;
        const std::vector<Locator> blanked =
            scanMessageFile(file, type, ' ', [&](std::uint64_t pos) {
                EXPECT_LE(pos, file.size());
                passed.push_back(pos);
                // The fill overwrites bytes in place and leaves the size and the storage of the
                // string alone, so the running scan still looks at the same buffer. A scan that
                // went back would meet zeros where a length, an rnews line or a From line had
                // been, and its letters would differ from the reference.
                std::fill(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(pos), '\0');
                // True lets the scan go on; the next test returns false to end it.
                return true;
            });
        ASSERT_GE(passed.size(), 3u);  // about 15 MB in steps of a few megabytes
        // Equal neighbours fail too: each reported position must lie strictly beyond the one
        // before.
        for (std::size_t k = 1; k < passed.size(); ++k) EXPECT_GT(passed[k], passed[k - 1]);
        ASSERT_EQ(blanked.size(), clean.size());
        for (std::size_t i = 0; i < clean.size(); ++i) {
            EXPECT_EQ(blanked[i].offset, clean[i].offset) << i;
            EXPECT_EQ(blanked[i].length, clean[i].length) << i;
        }
    }
}

// A scan told to stop at the first position it passes ends there, with the letters before it.
TEST(ScanProgress, AScanStopsWhereItsCallerSaysSo) {
    const std::string letter = "From someone Mon\nSubject: s\n\n" + std::string(3000, 'x') + "\n";
    // Whole letters of 17 + 12 + 3001 = 3030 bytes are added until the file reaches 9 MiB, which
    // takes 3115 of them. That is large enough for the scan to report a position before its end.
    std::string file;
    while (file.size() < (9u << 20)) file += letter;
    std::uint64_t stoppedAt = 0;
    const std::vector<Locator> found = scanMessageFile(file, 'm', ' ', [&](std::uint64_t pos) {
        stoppedAt = pos;
        return false;
    });
    // Zero would mean that the callback was never called, and the checks below would then say
    // nothing about stopping.
    ASSERT_GT(stoppedAt, 0u);
    ASSERT_FALSE(found.empty());
    // The quotient is the number of letters in the file, so fewer found letters prove that the
    // scan broke off early.
    EXPECT_LT(found.size(), file.size() / letter.size());
    // A letter returned after a stop must be complete: its end may touch the reported position but
    // not pass it.
    EXPECT_LE(found.back().offset + found.back().length, stoppedAt);
}

// Header lines named From are left out, in any letter case and however many there are, while the
// address itself is compared with case. An empty address matches nothing, although an empty string
// could be found in any text.
TEST(PersonalTest, TheSendersLineDoesNotCountButAnyOtherLineDoes) {
    const std::string me = "me@example.org";
    EXPECT_FALSE(mentions("From: Me <me@example.org>\nSubject: hi\n\ntext\n", me));
    EXPECT_FALSE(mentions("FROM: me@example.org\nfrom: me@example.org\n\n", me));
    EXPECT_TRUE(mentions("From: me@example.org\nTo: me@example.org\n\n", me));
    EXPECT_TRUE(mentions("From: x\n\nwrite to me@example.org please", me));
    EXPECT_FALSE(mentions("From: x\n\nwrite to ME@EXAMPLE.ORG", me));
    EXPECT_FALSE(mentions("anything", ""));
}

TEST(IndexLine, FieldsWithAndWithoutIds) {
    IndexFields full = parseIndexLine("Subject\tA <a@b.c>\tMon, 1 Jan 2001\t<id@x>\t<r@x>", true);
    EXPECT_EQ(full.subject, "Subject");
    EXPECT_EQ(full.from, "A <a@b.c>");
    EXPECT_EQ(full.date, "Mon, 1 Jan 2001");
    EXPECT_EQ(full.messageId.value_or(""), "<id@x>");
    EXPECT_EQ(full.references.value_or(""), "<r@x>");
    // Two tabs in a row make an empty id field, which counts as no id, yet the field keeps its
    // place and the references after it are still found.
    IndexFields empty = parseIndexLine("S\tF\tD\t\t<r@x>", true);
    EXPECT_FALSE(empty.messageId);
    EXPECT_EQ(empty.references.value_or(""), "<r@x>");
    // With false as the second argument the fourth and fifth fields are ignored even though the
    // line has them.
    IndexFields shortIndex = parseIndexLine("S\tF\tD\t<id@x>\t<r@x>", false);
    EXPECT_FALSE(shortIndex.messageId);
    EXPECT_FALSE(shortIndex.references);
    EXPECT_EQ(parseIndexLine("only", true).from, "");
}

// Three of the seven lines drop out: "Mail" because the kind is compared with case, "xn" because x
// is no known type, and the line without an encoding. The trailing carriage return does no harm,
// and one encoding character is enough here, unlike in AREAS.
TEST(RepliesFile, KindAndEncodingDecideWhichLinesCount) {
    std::vector<RepliesLine> lines = parseRepliesFile(
        "R0000000\tmail\tbn\n"
        "R0000001\tnews\tBn\r\n"
        "R0000002\tMail\tbn\n"
        "R0000003\tnews\txn\n"
        "R0000004\tnews\n"
        "../evil\tnews\tu\n"
        "R0000005\tmail\tm\n");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].prefix, "R0000000");
    EXPECT_TRUE(lines[0].mail);
    EXPECT_EQ(lines[1].messageType, 'B');
    EXPECT_FALSE(lines[1].mail);
    // The reader hands the prefix over as written; the driver refuses names that are not plain.
    EXPECT_EQ(lines[2].prefix, "../evil");
    EXPECT_EQ(lines[3].messageType, 'm');
}

TEST(RepliesFile, LinesNameMailAndNewsEncodings) {
    EXPECT_EQ(repliesLine(0, true), "R0000000\tmail\tbn\n");
    EXPECT_EQ(repliesLine(1, false), "R0000001\tnews\tBn\n");
}

// Gives each test its own options, with an address and quoted-printable bodies, and installs them
// for the length of the test. The object holds a pointer to its own member, so the destructor puts
// the previous options back before options_ is destroyed. Tests may change options_ later, since
// the installed pointer refers to that same object.
class ReplyMessageTest : public testing::Test {
  protected:
    ReplyMessageTest() {
        options_.set(Opt::BareEmailAddress, "me@example.org");
        options_.set(Opt::MIMEBody, "quoted-printable");
        previous_ = installOptions(&options_);
    }
    ~ReplyMessageTest() override { installOptions(previous_); }

    Options options_;
    Options* previous_ = nullptr;
};

TEST_F(ReplyMessageTest, LengthPrefixCountsHeaderAndTextBigEndian) {
    OutgoingReply reply{.mail = true,
                        .from = "Me <me@example.org>",
                        .to = "You",
                        .subject = "Hi",
                        .date = "Mon, 1 Jan 2001 00:00:00 +0000",
                        .references = "<a@b>",
                        .address = "you@example.com"};
    // A message with empty text measures the header: the size of this file less the four length
    // bytes.
    std::optional<std::string> probe = replyMessageFile(options_, reply, 0, "", false);
    ASSERT_TRUE(probe);
    // Pad the text so that header and text make exactly 1000 bytes.
    std::string text(1000 - (probe->size() - 4), 'x');
    std::optional<std::string> file = replyMessageFile(options_, reply, 0, text, false);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->size(), 1004u);
    // 1000 is 0x03E8, so the field is 00 00 03 E8, which leaves out its own four bytes. The
    // explicit length is needed because the literal starts with a zero byte.
    EXPECT_EQ(file->substr(0, 4), std::string("\0\0\x03\xE8", 4));
    EXPECT_NE(file->find("To: You <you@example.com>\n"), std::string::npos);
    EXPECT_NE(file->find("In-Reply-To: <a@b>\n"), std::string::npos);
    // Plain ASCII text goes out as 7bit even though the fixture asks for quoted-printable.
    EXPECT_NE(file->find("Content-Transfer-Encoding: 7bit\n"), std::string::npos);
}

TEST_F(ReplyMessageTest, EightBitTextIsQuotedPrintableOnlyWhenAsked) {
    // The literals are split before the e because a hex escape takes every hex digit that follows,
    // so \xDFe would be read as one number too large for a char.
    OutgoingReply reply{.mail = false,
                        .from = "me@example.org",
                        .to = "de.test",
                        .subject =
                            "Gr\xFC\xDF"
                            "e",
                        .date = "d",
                        .references = {},
                        .address = {}};
    std::optional<std::string> qp = replyMessageFile(options_, reply, 1,
                                                     "Gr\xFC\xDF"
                                                     "e\n",
                                                     true);
    ASSERT_TRUE(qp);
    EXPECT_NE(qp->find("Newsgroups: de.test\n"), std::string::npos);
    EXPECT_NE(qp->find("Content-Transfer-Encoding: quoted-printable\n"), std::string::npos);
    // The two newlines in front tie the match to the start of the text, right after the empty line
    // that ends the header.
    EXPECT_NE(qp->find("\n\nGr=FC=DFe\n"), std::string::npos);
    options_.set(Opt::MIMEBody, "8bit");
    std::optional<std::string> raw = replyMessageFile(options_, reply, 1,
                                                      "Gr\xFC\xDF"
                                                      "e\n",
                                                      false);
    ASSERT_TRUE(raw);
    EXPECT_NE(raw->find("Content-Transfer-Encoding: 8bit\n"), std::string::npos);
    EXPECT_NE(raw->find("\n\nGr\xFC\xDF"
                        "e\n"),
              std::string::npos);
}

TEST_F(ReplyMessageTest, WithoutAnAddressNoMessageIsMade) {
    // A null value clears the address that the fixture set; the result is then an empty optional
    // and not a message with a gap in it.
    options_.set(Opt::BareEmailAddress, nullptr);
    OutgoingReply reply{.mail = false,
                        .from = "x",
                        .to = "a.b",
                        .subject = "s",
                        .date = "d",
                        .references = {},
                        .address = {}};
    EXPECT_FALSE(replyMessageFile(options_, reply, 0, "text", false));
}

TEST_F(ReplyMessageTest, MessagesReadBackAsTheyWereWritten) {
    OutgoingReply mail{.mail = true,
                       .from = "Me <me@example.org>",
                       .to = "You",
                       .subject = "Re: x",
                       .date = "Mon, 1 Jan 2001 00:00:00 +0000",
                       .references = "<a@b>",
                       .address = "you@example.com"};
    // The text holds an eight-bit byte and a literal equals sign. Quoted-printable uses that sign
    // as its escape, so it must itself be encoded to survive the round trip.
    std::optional<std::string> file = replyMessageFile(options_, mail, 0, "caf\xE9 =\n", true);
    ASSERT_TRUE(file);
    // The parser takes the message without its four byte length. The view points into *file, which
    // stays alive through the call.
    IncomingReply back = parseReplyMessage(std::string_view(*file).substr(4), true, true);
    EXPECT_EQ(back.from, "Me <me@example.org>");
    EXPECT_EQ(back.to, "You");
    EXPECT_EQ(back.address.value_or(""), "you@example.com");
    EXPECT_EQ(back.subject, "Re: x");
    EXPECT_EQ(back.references.value_or(""), "<a@b>");
    EXPECT_FALSE(back.newsgroups);
    EXPECT_EQ(back.text, "caf\xE9 =\n");

    IncomingReply news = parseReplyMessage(
        "From: me@example.org\nNewsgroups: a.b,c.d\nReferences: <r@x>\n\nbody", false, true);
    // A bare address comes back in angle brackets.
    EXPECT_EQ(news.from, "<me@example.org>");
    EXPECT_EQ(news.newsgroups.value_or("-"), "a.b,c.d");
    EXPECT_EQ(news.references.value_or(""), "<r@x>");
    EXPECT_EQ(news.text, "body");
    // News without a Newsgroups line yields an empty string that is present, whereas mail yields
    // no value at all. The "-" fallback keeps the two apart.
    EXPECT_EQ(parseReplyMessage("Subject: s\n\n", false, true).newsgroups.value_or("-"), "");
}

}  // namespace
}  // namespace tessa::soup
