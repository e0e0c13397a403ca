// The MIME walk: part structure and offsets, parameters, body decoding and hostile letters.
#include "text/mime_parts.h"

#include <gtest/gtest.h>
#include <string>

namespace tessa {
namespace {

// Runs parseMime over letters built as strings and compares the parts it finds with short
// outlines; headerParameter, headerField and decodeBody have tables of their own. The tree keeps
// its parts in one flat list, a container before its contents, and describes them by depth and by
// offsets into the letter. Looking at a body or a part header therefore needs the same letter that
// was parsed. The last tests press on nesting depth and on very long lines and bodies.
std::string caseName(const char* why) {
    std::string name;
    for (const char* p = why; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

// The parts as "depth:type[name]" joined by blanks, for compact comparison.
std::string outline(const MimeTree& tree) {
    std::string out;
    for (const MimePart& part : tree.parts) {
        if (!out.empty()) out += ' ';
        out += std::to_string(part.depth) + ":" + part.type;
        // The bracket appears only for a part with a name, so an outline also shows that the other
        // parts have none.
        if (!part.name.empty()) out += "[" + part.name + "]";
    }
    return out;
}

// Returns the raw, still encoded body as a view into letter, so the letter has to outlive the
// result. An offset past the end would make substr throw.
std::string_view body(std::string_view letter, const MimePart& part) {
    return letter.substr(part.bodyOffset, part.bodyLength);
}

TEST(MimeParts, NestedStructureWithOffsets) {
    // The letter mixes LF and CRLF line ends, writes types and encodings in mixed case and puts
    // blanks after one boundary line. The walk has to accept all of that, and must leave out the
    // envelope line, the preamble and the epilogue.
    const std::string letter =
        "From sender@example.org Mon Mar  2 09:15:00 2026\n"
        "Subject: nested\nContent-Type: Multipart/Mixed; boundary=\"outer\"\n\n"
        "preamble\n"
        "--outer\r\nContent-Type: multipart/alternative; boundary=inner\r\n\r\n"
        "--inner\r\nContent-Type: text/plain; charset=ISO-8859-1\r\n\r\nplain\r\n"
        "--inner\r\nContent-Type: text/html\r\n\r\n<p>html</p>\r\n"
        "--inner--\r\n"
        "--outer  \nContent-Type: application/octet-stream\nContent-Transfer-Encoding: BASE64\n"
        "Content-Disposition: ATTACHMENT; filename=data.bin\n\nAAEC\n"
        "--outer--\nepilogue\n";
    MimeTree tree = parseMime(letter);
    EXPECT_EQ(outline(tree),
              "0:multipart/mixed 1:multipart/alternative 2:text/plain 2:text/html "
              "1:application/octet-stream[data.bin]");
    // The checks below index up to parts[4], so a wrong count has to stop the test here.
    ASSERT_EQ(tree.parts.size(), 5u);
    EXPECT_EQ(tree.parts[0].headerOffset, letter.find("Subject"));
    // The line end before a boundary line belongs to the boundary, so the body is "plain" without
    // its CRLF.
    EXPECT_EQ(body(letter, tree.parts[2]), "plain");
    EXPECT_EQ(tree.parts[2].charset, "iso-8859-1");
    EXPECT_EQ(body(letter, tree.parts[3]), "<p>html</p>");
    EXPECT_EQ(body(letter, tree.parts[4]), "AAEC");
    EXPECT_EQ(tree.parts[4].encoding, TransferEncoding::Base64);
    EXPECT_EQ(tree.parts[4].disposition, "attachment");
    // "AAEC" decodes to the bytes 0, 1 and 2. The length 3 is needed because the first byte is
    // zero and a plain C string would end there.
    EXPECT_EQ(decodeBody(letter, tree.parts[4]), std::string("\0\1\2", 3));
    EXPECT_EQ(tree.parts[4].decodedSize, 3u);
    // Only parts that are not containers are numbered, in letter order across depths: the two
    // inner texts get 1 and 2, the attachment gets 3.
    EXPECT_EQ((std::vector<int>{tree.parts[2].number, tree.parts[3].number, tree.parts[4].number}),
              (std::vector<int>{1, 2, 3}));
    // children gives indexes of direct children only: the root lists 1 and 4, while 2 and 3 belong
    // to the inner multipart.
    EXPECT_EQ(tree.children(0), (std::vector<int>{1, 4}));
    EXPECT_EQ(tree.children(1), (std::vector<int>{2, 3}));
    EXPECT_FALSE(tree.parts[0].unclosed);
    // 13 is the length of "Content-Type:", so the part header has to begin at its first field and
    // not at the boundary line.
    EXPECT_EQ(partHeader(letter, tree.parts[4]).substr(0, 13), "Content-Type:");
}

// Inside a digest a part without a Content-Type counts as message/rfc822, and the letter in it
// becomes a part one level deeper. A type that is written out still wins, as the second part
// shows.
TEST(MimeParts, ForwardedLetterAndDigestDefault) {
    const std::string letter =
        "Content-Type: multipart/digest; boundary=d\n\n"
        "--d\n\nFrom: a@example.org\nSubject: one\n\nfirst\n"
        "--d\nContent-Type: text/plain\n\nnot a letter\n"
        "--d--\n";
    MimeTree tree = parseMime(letter);
    EXPECT_EQ(outline(tree), "0:multipart/digest 1:message/rfc822 2:text/plain 1:text/plain");
    ASSERT_EQ(tree.parts.size(), 4u);
    EXPECT_TRUE(tree.parts[1].container);
    EXPECT_EQ(headerField(partHeader(letter, tree.parts[2]), "subject"), "one");
    EXPECT_EQ(body(letter, tree.parts[2]), "first");
}

// One header value, the parameter asked for, and the value and charset expected back. An absent
// parameter and one without a value both give empty strings.
struct ParameterCase {
    const char* value;
    const char* name;
    const char* result;
    const char* charset;
    const char* why;
};

// Extended values have their percent escapes turned into bytes but are not converted: "F%FCr"
// keeps the byte FC, and the charset is reported beside it in lower case. Continuations are joined
// by their number, not by their place, so *1 "name.txt" written before *0 "a long " still gives "a
// long name.txt".
const ParameterCase kParameterCases[] = {
    {"text/plain; charset=\"UTF-8\"; format=flowed", "charset", "UTF-8", "", "quoted value"},
    {"text/plain;charset=us-ascii;format=flowed", "format", "flowed", "", "no blanks"},
    {"attachment; FileName=\"a \\\"b\\\".txt\"", "filename", "a \"b\".txt", "",
     "escaped quotes and any case"},
    {"attachment; filename*=UTF-8''%E2%82%AC%20rates.pdf", "filename", "\xE2\x82\xAC rates.pdf",
     "utf-8", "extended value"},
    {"attachment; filename*=iso-8859-1'de'F%FCr.txt; filename=plain.txt", "filename", "F\xFCr.txt",
     "iso-8859-1", "extended value wins over plain"},
    {"attachment; filename*1=\"name.txt\"; filename*0=\"a long \"", "filename", "a long name.txt",
     "", "continuations in any order"},
    {"attachment; filename*0*=utf-8''%C3%A9t%C3%A9; filename*1=\" 2026.txt\"", "filename",
     "\xC3\xA9t\xC3\xA9 2026.txt", "utf-8", "extended first continuation"},
    {"multipart/mixed; boundary=----=_Part_1", "boundary", "----=_Part_1", "",
     "unquoted value with equals signs"},
    {"text/plain; name", "name", "", "", "parameter without value"},
    {"text/plain; charset=\"unclosed", "charset", "unclosed", "", "unclosed quote"},
    {"text/plain", "charset", "", "", "absent"},
};

class ParameterTest : public testing::TestWithParam<ParameterCase> {};

TEST_P(ParameterTest, Reads) {
    // The preset shows that headerParameter overwrites charset every time, with an empty string
    // when the value names none.
    std::string charset = "stale";
    EXPECT_EQ(headerParameter(GetParam().value, GetParam().name, &charset), GetParam().result);
    EXPECT_EQ(charset, GetParam().charset);
}

INSTANTIATE_TEST_SUITE_P(Parameters, ParameterTest, testing::ValuesIn(kParameterCases),
                         [](const auto& testInfo) { return caseName(testInfo.param.why); });

TEST(MimeParts, HeaderFieldsUnfoldAndStopAtTheBody) {
    // The fold, a newline with a tab, has to come back as one blank. Of the two Content-Type
    // fields the first is taken, and the Content-Disposition after the empty line is body text
    // that must not be found.
    const std::string header =
        "Subject: first\nContent-Type: multipart/mixed;\n\tboundary=\"x\"\nX-Other: 1\n"
        "content-type: text/plain\n\nContent-Disposition: in the body\n";
    EXPECT_EQ(headerField(header, "Content-Type"), "multipart/mixed; boundary=\"x\"");
    EXPECT_EQ(headerField(header, "Content-Disposition"), "");
    EXPECT_EQ(headerField(header, "Missing"), "");
}

// Input and output are C strings, so a case with a zero byte in either would be cut short.
struct DecodeCase {
    TransferEncoding encoding;
    const char* input;
    const char* output;
    const char* why;
};

// Base64 yields only whole bytes: "SGVsbA" holds 36 bits and gives 4 bytes, and the fifth
// character of "SGVsb" adds 6 bits, too few for another. In quoted-printable, blanks before a line
// end vanish, also after a soft break's equals sign. "=ZZ" and "=4 " are not valid escapes and
// stay, but the last "=" of that input stands at its end and is dropped like a soft break.
const DecodeCase kDecodeCases[] = {
    {TransferEncoding::Base64, "SGVsbG8=\n", "Hello", "padded"},
    {TransferEncoding::Base64, "SGVs\r\nbG8h\r\n", "Hello!", "across lines"},
    {TransferEncoding::Base64, "SG*Vs#bG8", "Hello", "bytes outside the alphabet skipped"},
    {TransferEncoding::Base64, "SGVsbA", "Hell", "unpadded last pair"},
    {TransferEncoding::Base64, "SGVsb", "Hel", "lone last character gives nothing"},
    {TransferEncoding::QuotedPrintable, "caf=C3=A9 =3D ok", "caf\xC3\xA9 = ok", "escapes"},
    {TransferEncoding::QuotedPrintable, "soft=\nbreak=  \r\nhere\n", "softbreakhere\n",
     "soft breaks with and without padding"},
    {TransferEncoding::QuotedPrintable, "trail   \nend", "trail\nend", "padding before line end"},
    {TransferEncoding::QuotedPrintable, "=ZZ =4 =", "=ZZ =4 ", "broken escapes stay"},
    {TransferEncoding::QuotedPrintable, "a=0d=0Ab", "a\r\nb", "lower case hex"},
    {TransferEncoding::Identity, "as=3D is", "as=3D is", "identity"},
};

class DecodeTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, Decodes) {
    // The leading newline does two jobs. It moves the body to offset 1, so an ignored bodyOffset
    // shows up, and it ends the header line put in front further down. No empty line follows that
    // header, so the size check relies on the walk starting the body at the first line that is not
    // a field; no input in the table contains a colon.
    std::string letter = std::string("\n") + GetParam().input;
    MimePart part;
    part.encoding = GetParam().encoding;
    part.bodyOffset = 1;
    part.bodyLength = letter.size() - 1;
    EXPECT_EQ(decodeBody(letter, part), GetParam().output);
    // The size the walk reports is the size decoding gives.
    MimeTree tree =
        parseMime(std::string("Content-Transfer-Encoding: ") +
                  (GetParam().encoding == TransferEncoding::Base64            ? "base64"
                   : GetParam().encoding == TransferEncoding::QuotedPrintable ? "quoted-printable"
                                                                              : "8bit") +
                  letter);
    ASSERT_EQ(tree.parts.size(), 1u);
    EXPECT_EQ(tree.parts[0].decodedSize, std::string(GetParam().output).size());
}

INSTANTIATE_TEST_SUITE_P(Bodies, DecodeTest, testing::ValuesIn(kDecodeCases),
                         [](const auto& testInfo) { return caseName(testInfo.param.why); });

// A damaged letter with the outline still expected from it, in the notation that outline writes.
struct BrokenCase {
    const char* letter;
    const char* outline;
    const char* why;
};

// A boundary line may be followed only by blanks or by the closing "--", so "--bx" and "--b-" open
// nothing. Two boundary lines in a row enclose an empty text/plain part, which makes three
// children in the first case. An outer boundary ends whatever is open inside it. A type that
// cannot be read, such as "text" or "a/b/c", falls back to text/plain.
const BrokenCase kBrokenCases[] = {
    {"Content-Type: multipart/mixed; boundary=b\n\n--b\n\none\n--b\n--b\n\ntwo\n--b--\n",
     "0:multipart/mixed 1:text/plain 1:text/plain 1:text/plain", "boundary repeated"},
    {"Content-Type: multipart/mixed\n\n--b\n\none\n", "0:multipart/mixed",
     "multipart without boundary parameter"},
    {"Content-Type: multipart/mixed; boundary=b\n\n--bx\n--b-\n", "0:multipart/mixed",
     "lines that only begin with the boundary"},
    {"Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: multipart/mixed;"
     " boundary=b\n\ninner\n--b--\n",
     "0:multipart/mixed 1:multipart/mixed", "inner multipart reusing the outer boundary"},
    {"Content-Type: multipart/mixed; boundary=o\n\n--o\nContent-Type: multipart/mixed;"
     " boundary=i\n\n--i\n\nunclosed inner\n--o\n\nafter\n--o--\n",
     "0:multipart/mixed 1:multipart/mixed 2:text/plain 1:text/plain",
     "outer boundary ends an unclosed inner multipart"},
    {"Content-Type: text\n\nx", "0:text/plain", "type without subtype"},
    {"Content-Type: multipart/mixed; boundary=b\nContent-Transfer-Encoding: base64\n\n--b\n\nx\n",
     "0:multipart/mixed", "encoded multipart is not opened"},
    {"no header at all\n--b\n", "0:text/plain", "letter without header"},
    {"Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: ima\xc1ge/p\x01ng\n\nx\n"
     "--b\nContent-Type: a/b/c\n\ny\n--b--\n",
     "0:multipart/mixed 1:text/plain 1:text/plain", "type with bytes outside its token"},
};

class BrokenTest : public testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenTest, GivesWhatCanBeFound) {
    EXPECT_EQ(outline(parseMime(GetParam().letter)), GetParam().outline);
}

INSTANTIATE_TEST_SUITE_P(Broken, BrokenTest, testing::ValuesIn(kBrokenCases),
                         [](const auto& testInfo) { return caseName(testInfo.param.why); });

TEST(MimeParts, NeverClosedBoundaryMarksTheMultipart) {
    std::string letter = "Content-Type: multipart/mixed; boundary=b\n\n--b\n\nfirst\n--b\n\nlast";
    MimeTree tree = parseMime(letter);
    ASSERT_EQ(tree.parts.size(), 3u);
    // The flag sits on the multipart whose closing line is absent, not on the last part, whose
    // body simply runs to the end of the letter.
    EXPECT_TRUE(tree.parts[0].unclosed);
    EXPECT_EQ(body(letter, tree.parts[2]), "last");
}

TEST(MimeParts, NestingIsCutAtTheDepthLimit) {
    std::string letter = "Content-Type: multipart/mixed; boundary=b0\n\n";
    // Round i writes boundary line b<i> and a multipart that declares b<i+1>, so every level lies
    // in the one before. 1000 levels have to exceed MAX_MIME_DEPTH for the cut to happen.
    for (int i = 0; i < 1000; ++i)
        letter += "--b" + std::to_string(i) + "\nContent-Type: multipart/mixed; boundary=b" +
                  std::to_string(i + 1) + "\n\n";
    letter += "--b1000\n\ndeep\n";
    MimeTree tree = parseMime(letter);
    // There is one part per depth from 0 up to and including the limit, hence the + 1.
    ASSERT_EQ(tree.parts.size(), static_cast<std::size_t>(MAX_MIME_DEPTH) + 1);
    const MimePart& last = tree.parts.back();
    EXPECT_EQ(last.depth, MAX_MIME_DEPTH);
    // The part at the limit is kept but not opened. It therefore counts as an ordinary part, takes
    // the only number, and its body holds everything that was nested deeper.
    EXPECT_FALSE(last.container);
    EXPECT_EQ(last.number, 1);
    EXPECT_EQ(last.bodyOffset + last.bodyLength, letter.size());
}

TEST(MimeParts, HugeHeaderAndLinesStayReadable) {
    std::string letter = "Content-Type: multipart/mixed; boundary=b\n\n--b\nX-Junk: ";
    // A header line of one megabyte stands before the Content-Type, which must still be found
    // after it.
    letter.append(1 << 20, 'a');
    letter += "\nContent-Type: text/plain; charset=utf-8\n\nafter\n--b\n";
    letter += "Content-Type: application/octet-stream\nContent-Transfer-Encoding: base64\n\n";
    letter.append(10'000'000, 'A');
    letter += "\n--b--\n";
    MimeTree tree = parseMime(letter);
    ASSERT_EQ(tree.parts.size(), 3u);
    EXPECT_EQ(tree.parts[1].charset, "utf-8");
    EXPECT_EQ(body(letter, tree.parts[1]), "after");
    // Four base64 characters give three bytes, so 10,000,000 characters in one unbroken line
    // become 7,500,000 bytes.
    EXPECT_EQ(tree.parts[2].decodedSize, 7'500'000u);
    EXPECT_EQ(decodeBody(letter, tree.parts[2]).size(), 7'500'000u);
}

TEST(MimeParts, FiftyMegabyteBase64Part) {
    std::string line(76, 'A');
    line += '\n';
    std::string letter =
        "Content-Type: multipart/mixed; boundary=b\n\n--b\n\nhello\n--b\n"
        "Content-Transfer-Encoding: base64\n\n";
    // A line is 77 bytes with its newline, and 52,428,800 / 77 rounds down to 680,893 lines.
    const std::size_t lines = 50u * 1024 * 1024 / line.size();
    // Reserving the full size avoids repeated copying while the letter grows; the 16 spare bytes
    // leave room for the closing boundary line.
    letter.reserve(letter.size() + lines * line.size() + 16);
    for (std::size_t i = 0; i < lines; ++i) letter += line;
    letter += "--b--\n";
    MimeTree tree = parseMime(letter);
    ASSERT_EQ(tree.parts.size(), 3u);
    // The 76 characters of a line decode to 57 bytes and line ends add nothing, which makes
    // 38,810,901 bytes in all.
    EXPECT_EQ(tree.parts[2].decodedSize, lines * 57);
    EXPECT_EQ(body(letter, tree.parts[1]), "hello");
}

}  // namespace
}  // namespace tessa
