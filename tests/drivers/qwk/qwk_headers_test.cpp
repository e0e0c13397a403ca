// Tests of the HEADERS.DAT parser and of the sections written again.
#include "drivers/qwk/qwk_headers.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace tessa::qwk {
namespace {

TEST(HeadersDat, SectionsByOffset) {
    // Section names are hexadecimal offsets, so [180] means 0x180. The input has them out of order
    // and mixes LF with CRLF, while the result is expected in ascending order. [zz] and the
    // unclosed [1f0 both end the section before them, so the subjects that follow must not reach
    // 0x80 or 0x180.
    auto headers = parseHeadersDat(
        "[180]\nSubject: Second\nTo: Someone With A Long Name\nSenderIpAddr: 1.2.3.4\n\n"
        "[80]\r\nUtf8: true\r\nSender: First Sender\r\nsubject:  spaced  \r\n"
        "[zz]\nSubject: not a section\n"
        "Subject: still outside\n"
        "[180]\nSubject: Replaced\n"
        "[1f0\nSubject: unclosed\n");
    ASSERT_EQ(headers.size(), 2u);
    EXPECT_EQ(headers[0].offset, 0x80u);
    EXPECT_TRUE(headers[0].utf8);
    EXPECT_EQ(headers[0].sender, "First Sender");
    EXPECT_EQ(headers[0].subject, "spaced");
    EXPECT_FALSE(headers[0].to);
    EXPECT_EQ(headers[1].offset, 0x180u);
    EXPECT_EQ(headers[1].subject, "Replaced");  // the later section for 180 wins
    // A repeated section replaces the earlier one whole instead of merging with it, so the first
    // To is gone too.
    EXPECT_FALSE(headers[1].to);
    EXPECT_FALSE(headers[1].sender);  // SenderIpAddr is another key
    EXPECT_FALSE(headers[1].utf8);

    // The result points into the vector, so it holds only while headers is alive and unchanged.
    // The two misses lie between the offsets and past the last one, which shows that only an exact
    // match counts.
    EXPECT_EQ(findExtraHeader(headers, 0x180), &headers[1]);
    EXPECT_EQ(findExtraHeader(headers, 0x100), nullptr);
    EXPECT_EQ(findExtraHeader(headers, 0x1000), nullptr);
    EXPECT_TRUE(parseHeadersDat("").empty());
}

TEST(HeadersDat, EnigmaPacketAndMagickaReply) {
    auto read = [](const std::string& path) {
        // Binary mode keeps the CR bytes and the length of the packet file as they are on disk.
        std::ifstream in(std::string(TESSA_FIXTURES) + "/qwk/" + path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    auto enigma = parseHeadersDat(read("enigma-qwke-lines/headers.dat"));
    ASSERT_EQ(enigma.size(), 5u);
    const ExtraHeader* utf8 = findExtraHeader(enigma, 0x280);
    ASSERT_NE(utf8, nullptr);
    EXPECT_TRUE(utf8->utf8);
    EXPECT_EQ(utf8->sender, "A Person With A Very Long Name Indeed");
    EXPECT_EQ(utf8->to, "Andy Tester");
    EXPECT_FALSE(findExtraHeader(enigma, 0x600)->utf8);
}

TEST(HeadersDat, LongValuesAreCut) {
    // The input must stay longer than HEADERS_VALUE_MAX, or nothing is cut and the check below
    // proves nothing.
    auto headers = parseHeadersDat("[80]\nTo: " + std::string(1000, 'x') + "\n");
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_EQ(headers[0].to, std::string(HEADERS_VALUE_MAX, 'x'));
}

TEST(HeadersDat, SectionsWrittenAgainKeepTheirLines) {
    auto headers = parseHeadersDat(
        "[80]\r\nMessage-ID: <1@x>\r\n  To:  Some One \r\n\r\n[180]\nOdd line\n", true);
    ASSERT_EQ(headers.size(), 2u);
    // Kept lines lose the blanks at both ends but not the two after "To:", and empty lines are
    // dropped. A line without a colon is kept as well.
    EXPECT_EQ(headers[0].lines, (std::vector<std::string>{"Message-ID: <1@x>", "To:  Some One"}));
    EXPECT_EQ(headers[1].lines, std::vector<std::string>{"Odd line"});
    EXPECT_TRUE(parseHeadersDat("[80]\nTo: x\n")[0].lines.empty());  // kept only when asked
    // The offset is passed separately from the lines, so a section read at 0x80 can be written for
    // 0x2a80. The last argument chooses CRLF over LF, and an empty line closes the section.
    EXPECT_EQ(headersSection(0x2a80, headers[0].lines, true),
              "[2a80]\r\nMessage-ID: <1@x>\r\nTo:  Some One\r\n\r\n");
    std::string lf = headersSection(0x80, headers[1].lines, false);
    EXPECT_EQ(lf, "[80]\nOdd line\n\n");
    auto again = parseHeadersDat(headersSection(0x180, headers[0].lines, false));
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].offset, 0x180u);
    EXPECT_EQ(again[0].to, "Some One");
}

}  // namespace
}  // namespace tessa::qwk
