// The display text of MIME letters: the fixture letters line by line, part lines and sizes.
#include "text/mime_display.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iconv.h>
#include <sstream>
#include <string>

namespace tessa {
namespace {

namespace fs = std::filesystem;

// Checks the text a reader sees for a MIME letter. The letter tests run parseMime first and then
// hand the tree, with the same letter bytes, to displayText, displaySegments or decodeBody.
// Fixture letters are compared whole with their display.txt, short inline letters with literals,
// and part lines and sizes with hand-filled parts. Charset and header-word conversion come in
// through DisplayHooks, so a test picks its own converter or leaves a hook unset.
std::string readFile(const fs::path& path) {
    // Binary mode keeps CRLF line ends and 8-bit bytes as they are on disk; a missing file ends up
    // as an empty string, not an error.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

fs::path mimeFixture(const std::string& name) {
    return fs::path(TESSA_FIXTURES) / "mime" / name;
}

// Converts BYTES in CHARSET to UTF-8 with iconv, as the charset module will; UTF-8, US-ASCII
// and undeclared text pass unchanged.
std::string toUtf8(std::string_view bytes, std::string_view charset) {
    // The names are compared as written in lower case, so the caller has to pass a lower-case
    // charset for this shortcut to apply.
    if (charset.empty() || charset == "utf-8" || charset == "us-ascii") return std::string(bytes);
    // iconv_open takes the target first and the source second. The copy into a string supplies the
    // terminating zero that a string_view need not have.
    iconv_t cd = iconv_open("UTF-8", std::string(charset).c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(bytes);
    // A character needs at most four bytes in UTF-8, so ten KOI8-R bytes get a buffer of 44. The
    // extra 4 keeps the buffer non-empty for empty input.
    std::string out(bytes.size() * 4 + 4, '\0');
    // iconv wants a pointer to a non-const char pointer; it moves that pointer along the input and
    // does not write to the bytes.
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char* at = out.data();
    std::size_t outLeft = out.size();
    iconv(cd, &in, &inLeft, &at, &outLeft);
    iconv_close(cd);
    // iconv lowers outLeft by what it wrote, so the difference is the used length: ten Cyrillic
    // letters leave 24 of 44 bytes, and the text is cut to 20.
    out.resize(out.size() - outLeft);
    return out;
}

DisplayHooks utf8Hooks() {
    DisplayHooks hooks;
    hooks.convert = toUtf8;
    return hooks;
}

// Each fixture folder holds letter.eml and display.txt, the lines a reader sees.
class FixtureDisplayTest : public testing::TestWithParam<const char*> {};

TEST_P(FixtureDisplayTest, ShowsTheExpectedLines) {
    std::string letter = readFile(mimeFixture(GetParam()) / "letter.eml");
    std::string expected = readFile(mimeFixture(GetParam()) / "display.txt");
    // An absent or empty fixture stops the test here; otherwise two empty texts could match and
    // pass.
    ASSERT_FALSE(letter.empty());
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(displayText(letter, parseMime(letter), utf8Hooks()), expected);
}

INSTANTIATE_TEST_SUITE_P(Letters, FixtureDisplayTest,
                         testing::Values("plain-attachment", "alternative", "html-only",
                                         "nested-forward", "signed", "digest", "koi8r-part",
                                         "base64-utf8", "news-alternative", "boundary-dash"),
                         [](const auto& testInfo) {
                             // gtest accepts only letters, digits and underscores in a parameter
                             // name, so "koi8r-part" becomes "koi8r_part".
                             std::string name = testInfo.param;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

TEST(MimeDisplay, DecodedAttachmentIsTheOriginalFile) {
    std::string letter = readFile(mimeFixture("plain-attachment") / "letter.eml");
    std::string original = readFile(mimeFixture("plain-attachment") / "report.pdf");
    MimeTree tree = parseMime(letter);
    // The pointer refers into tree.parts, so tree has to stay alive and unchanged until the last
    // use of pdf.
    const MimePart* pdf = nullptr;
    for (const MimePart& part : tree.parts)
        if (part.name == "report.pdf") pdf = &part;
    ASSERT_NE(pdf, nullptr);
    std::string decoded = decodeBody(letter, *pdf);
    EXPECT_EQ(decoded.size(), original.size());
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing two binary files; the size check
    // before it gives the readable hint.
    EXPECT_TRUE(decoded == original);
    // This size was filled in by parseMime, so it has to agree with decodeBody without the two
    // sharing a result.
    EXPECT_EQ(pdf->decodedSize, original.size());
}

TEST(MimeDisplay, SegmentsCarryTheirPartAndCharset) {
    std::string letter = readFile(mimeFixture("koi8r-part") / "letter.eml");
    std::vector<std::string> seen;
    DisplayHooks hooks;
    // The hook records the charset of each call and returns the bytes unconverted. It holds seen
    // by reference, so seen has to outlive the hook's last call.
    hooks.convert = [&](std::string_view bytes, std::string_view charset) {
        seen.emplace_back(charset);
        return std::string(bytes);
    };
    MimeTree tree = parseMime(letter);
    std::vector<DisplaySegment> segments = displaySegments(letter, tree, hooks);
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0].charset, "koi8-r");
    // A segment names its part by index into tree.parts, not by the part number that readers see.
    EXPECT_EQ(tree.parts[segments[0].part].type, "text/plain");
    // The whole vector is compared, so a second conversion of the same segment would fail the test
    // as well as a wrong charset.
    EXPECT_EQ(seen, std::vector<std::string>{"koi8-r"});
}

// One inline letter with its expected text. The description in why also becomes the test name, so
// it has to stay unique after its blanks turn into underscores.
struct LetterCase {
    const char* letter;
    const char* display;
    const char* why;
};

// The expected texts fix several rules. The image is number 2 because the html before it is number
// 1 and the containers take no number. Its size is the decoded one: the eight base64 characters
// "iVBORw0K" give 6 bytes. An empty line separates shown text from a part line, and text that
// lacks a final newline, such as "line two", gets one.
const LetterCase kLetterCases[] = {
    {"Content-Type: multipart/alternative; boundary=a\n\n--a\nContent-Type: text/html\n\n"
     "<p>only&nbsp;html</p>\n--a--\n",
     "only html\n", "alternative without plain text renders its html"},
    {"Content-Type: multipart/alternative; boundary=a\n\n--a\nContent-Type: multipart/related;"
     " boundary=r\n\n--r\nContent-Type: text/html\n\n<b>rich</b>\n--r\nContent-Type: image/png\n"
     "Content-Transfer-Encoding: base64\n\niVBORw0K\n--r--\n--a--\n",
     "rich\n\n[-- 2: image/png, 6 bytes --]\n", "alternative holding a related html part"},
    {"Content-Type: multipart/mixed; boundary=m\n\n--m\n\nbody\n--m\nContent-Type: text/plain\n"
     "Content-Disposition: attachment; filename=notes.txt\n\nsecret\n--m--\n",
     "body\n\n[-- 2: notes.txt, text/plain, 6 bytes --]\n", "text attachment listed not shown"},
    {"Content-Type: multipart/mixed; boundary=nowhere\n\nplain words\n", "plain words\n",
     "multipart without boundary lines shows its body"},
    {"Content-Type: multipart/mixed; boundary=m\n\n--m\n\nfirst\n--m\n\nsecond, never closed",
     "first\nsecond, never closed\n", "never closing boundary keeps the last part"},
    {"Subject: x\n\nline one\r\nline two", "line one\nline two\n",
     "crlf line ends become newlines"},
    {"Content-Type: message/rfc822\n\nFrom: =?utf-8?Q?J=C3=B6rg?= <j@example.org>\n"
     "Subject: hello\n\ninner text\n",
     "From: Jörg <j@example.org>\nSubject: hello\n\ninner text\n",
     "forwarded header words pass through the header hook"},
};

class LetterDisplayTest : public testing::TestWithParam<LetterCase> {};

TEST_P(LetterDisplayTest, Displays) {
    std::string_view letter = GetParam().letter;
    DisplayHooks hooks;
    // A stand-in for an encoded-word decoder, enough for the one word used above.
    hooks.header = [](std::string_view value) {
        std::string text(value);
        // 21 is the length of the encoded word from its opening =? to its closing ?=, so the
        // search text and the count have to change together.
        if (std::size_t at = text.find("=?utf-8?Q?J=C3=B6rg?="); at != std::string::npos)
            text.replace(at, 21, "Jörg");
        return text;
    };
    EXPECT_EQ(displayText(letter, parseMime(letter), hooks), GetParam().display);
}

INSTANTIATE_TEST_SUITE_P(Letters, LetterDisplayTest, testing::ValuesIn(kLetterCases),
                         [](const auto& testInfo) {
                             std::string name;
                             // std::isalnum is undefined for negative values other than EOF, hence
                             // the cast to unsigned char before the test.
                             for (const char* p = testInfo.param.why; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

TEST(MimeDisplay, SizesAndPartLines) {
    EXPECT_EQ(sizeText(0), "0 bytes");
    EXPECT_EQ(sizeText(1), "1 byte");
    EXPECT_EQ(sizeText(1023), "1023 bytes");
    EXPECT_EQ(sizeText(1024), "1 KB");
    // 122780 bytes are about 119.9 KB, so this expects rounding to the nearest whole number, where
    // cutting off would give 119.
    EXPECT_EQ(sizeText(120 * 1024 - 100), "120 KB");
    // 4404019 / 1048576 is just under 4.2, so megabytes are expected with one rounded decimal.
    EXPECT_EQ(sizeText(4404019), "4.2 MB");

    MimePart part;
    part.number = 2;
    part.type = "application/pdf";
    part.name = "report.pdf";
    part.decodedSize = 120 * 1024;
    EXPECT_EQ(partLine(part), "[-- 2: report.pdf, application/pdf, 120 KB --]\n");
    // Without a name the line must lose the comma after it too, and begin with the type.
    part.name.clear();
    EXPECT_EQ(partLine(part), "[-- 2: application/pdf, 120 KB --]\n");
    part.name = "\xE2\x82\xAC.pdf";
    part.nameCharset = "iso-8859-15";
    DisplayHooks hooks;
    // The hook ignores the bytes and returns the charset in angle brackets, which proves that the
    // name goes through convert together with nameCharset.
    hooks.convert = [](std::string_view, std::string_view charset) {
        return "<" + std::string(charset) + ">";
    };
    EXPECT_EQ(partLine(part, hooks), "[-- 2: <iso-8859-15>, application/pdf, 120 KB --]\n");
}

TEST(MimeDisplay, TooManyPartsSaysSo) {
    std::string letter = "Content-Type: multipart/mixed; boundary=m\n\n";
    // Ten parts more than the limit are written. The multipart itself counts as a part, so
    // MAX_MIME_PARTS - 1 of these bodies fit in the tree.
    for (std::size_t i = 0; i < MAX_MIME_PARTS + 10; ++i) letter += "--m\n\nx\n";
    MimeTree tree = parseMime(letter);
    EXPECT_TRUE(tree.truncated);
    EXPECT_EQ(tree.parts.size(), MAX_MIME_PARTS);
    std::string text = displayText(letter, tree);
    EXPECT_TRUE(text.ends_with("[-- further parts not shown --]\n"))
        << text.substr(text.size() - 80);
}

}  // namespace
}  // namespace tessa
