// The text the viewer shows for a letter as drivers hand it over: the fixture letters with
// their header as kludge lines or as plain lines, each part in its own charset, forwarded
// headers and file names decoded, raw text with kludges shown, byte terminals.
#include "ui/letter_body.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>

#include "core/letter_header.h"

#include "ui/display_text.h"
#include "ui/interface.h"
#include "ui/memory_screen.h"

namespace tessa {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// LETTER with CR LF line ends made LF, as the mailbox and SOUP drivers read it.
std::string withoutCr(std::string letter) {
    std::string out;
    for (std::size_t i = 0; i < letter.size(); ++i)
        if (!(letter[i] == '\r' && i + 1 < letter.size() && letter[i + 1] == '\n'))
            out += letter[i];
    return out;
}

// LETTER as the mailbox and SOUP drivers hand it over: every header line and the empty line
// behind them kludge lines.
std::string asKludgeHeader(const std::string& letter) {
    const std::size_t end = letter.find("\n\n");
    std::string out = "\x01";
    for (char c : letter.substr(0, end + 1)) {
        out += c;
        if (c == '\n') out += '\x01';
    }
    return out + "\n" + letter.substr(end + 2);
}

// The text without its leading kludge lines, which the viewer hides.
std::string withoutKludges(std::string_view text) {
    while (!text.empty() && text[0] == '\x01') {
        const std::size_t end = text.find('\n');
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return std::string(text);
}

class LetterBodyTest : public testing::Test {
  protected:
    explicit LetterBodyTest(bool utf8 = true) : previous_(installOptions(&store_)) {
        screen_.setUtf8(utf8);
        ui_ = std::make_unique<Interface>(store_, nullptr);
    }
    ~LetterBodyTest() override {
        ui_.reset();
        installOptions(previous_);
    }

    static LetterHeader header(bool latin1 = true) {
        return LetterHeader(nullptr, 0, "a", "b", "c", "", 1, 0, 0, 0, latin1, nullptr,
                            std::nullopt, std::nullopt, std::nullopt, nullptr);
    }

    MemoryScreen screen_;
    Options store_;
    Options* previous_;
    std::unique_ptr<Interface> ui_;
};

// Each fixture folder holds letter.eml and display.txt, the lines a reader sees.
class FixtureBodyTest : public LetterBodyTest, public testing::WithParamInterface<const char*> {
  protected:
    std::string letter() const {
        return withoutCr(readFile(fs::path(TESSA_FIXTURES) / "mime" / GetParam() / "letter.eml"));
    }
    std::string expected() const {
        return readFile(fs::path(TESSA_FIXTURES) / "mime" / GetParam() / "display.txt");
    }
};

TEST_P(FixtureBodyTest, HeaderAsKludgeLines) {
    ASSERT_TRUE(utf8Display());
    const std::string shown = letterDisplayBody(header(), asKludgeHeader(letter()), false);
    EXPECT_EQ(withoutKludges(shown), expected());
}

// A QWK door that writes the header into the body: the header lines stay in front as text.
TEST_P(FixtureBodyTest, HeaderAsPlainLines) {
    const std::string text = letter();
    const std::string front = text.substr(0, text.find("\n\n") + 2);
    EXPECT_EQ(letterDisplayBody(header(), text, false),
              displayText(front, TextEncoding::console(true)) + expected());
}

TEST_P(FixtureBodyTest, KludgeDisplayShowsTheRawLetter) {
    const std::string text = asKludgeHeader(letter());
    EXPECT_EQ(letterDisplayBody(header(), text, true),
              displayText(text, TextEncoding::console(true)));
}

INSTANTIATE_TEST_SUITE_P(Letters, FixtureBodyTest,
                         testing::Values("plain-attachment", "alternative", "html-only",
                                         "nested-forward", "signed", "digest", "koi8r-part",
                                         "base64-utf8", "news-alternative", "boundary-dash"),
                         [](const auto& testInfo) {
                             std::string name = testInfo.param;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

struct BodyCase {
    const char* name;
    std::string text;   // as the driver hands it over
    std::string shown;  // without the leading kludge lines
};

void PrintTo(const BodyCase& c, std::ostream* out) {
    *out << c.name;
}

const BodyCase kBodyCases[] = {
    // The driver no longer decodes a single-part quoted-printable letter; the view does.
    {"single_part_quoted_printable",
     "\x01"
     "Content-Type: text/plain; charset=ISO-8859-1\n\x01"
     "Content-Transfer-Encoding: quoted-printable\n\x01\nMeet at the caf=E9=\n tonight.",
     "Meet at the caf\u00e9 tonight.\n"},
    {"base64_text_with_nul_byte",
     "\x01"
     "Content-Transfer-Encoding: base64\n\x01\nYQBiCg==\n",
     "a b\n"},
    {"forwarded_header_words",
     "\x01"
     "Content-Type: message/rfc822\n\x01\nFrom: =?ISO-8859-1?Q?J=F6rg?= <j@x.de>\n"
     "Subject: =?UTF-8?B?R3LDvMOfZQ==?=\n\ninner text\n",
     "From: J\u00f6rg <j@x.de>\nSubject: Gr\u00fc\u00dfe\n\ninner text\n"},
    {"encoded_attachment_name",
     "\x01"
     "Content-Type: multipart/mixed; boundary=b\n\x01\n--b\n\nSee the file.\n--b\n"
     "Content-Type: application/pdf; name=\"=?UTF-8?Q?Bericht_M=C3=A4rz.pdf?=\"\n"
     "Content-Transfer-Encoding: base64\n\nJVBERg==\n--b--\n",
     "See the file.\n\n[-- 2: Bericht M\u00e4rz.pdf, application/pdf, 4 bytes --]\n"},
    {"rfc2231_name_in_its_charset",
     "\x01"
     "Content-Type: multipart/mixed; boundary=b\n\x01\n--b\n\nx\n--b\n"
     "Content-Type: text/plain\nContent-Disposition: attachment;\n"
     " filename*=iso-8859-1''caf%E9.txt\n\nabc\n--b--\n",
     "x\n\n[-- 2: caf\u00e9.txt, text/plain, 3 bytes --]\n"},
    {"undeclared_utf8_part",
     "\x01"
     "Content-Type: multipart/mixed; boundary=b\n\x01\n--b\n\ncaf\xc3\xa9\n--b--\n",
     "caf\u00e9\n"},
    {"undeclared_latin1_part",
     "\x01"
     "Content-Type: multipart/mixed; boundary=b\n\x01\n--b\n\ncaf\xe9\n--b--\n",
     "caf\u00e9\n"},
};

class BodyCaseTest : public LetterBodyTest, public testing::WithParamInterface<BodyCase> {};

TEST_P(BodyCaseTest, Shows) {
    EXPECT_EQ(withoutKludges(letterDisplayBody(header(), GetParam().text, false)),
              GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Letters, BodyCaseTest, testing::ValuesIn(kBodyCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(LetterBodyTest, OtherLettersAreTheirText) {
    for (const std::string text : {"plain text\n", "\x01MSGID: 1\nHello\n",
                                   "\x01"
                                   "Content-Type: text/plain\n\x01\nHi =E9\n"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(letterDisplayBody(header(), text, false),
                  displayText(text, TextEncoding::console(true)));
    }
}

class ByteTerminalBodyTest : public LetterBodyTest {
  protected:
    ByteTerminalBodyTest() : LetterBodyTest(false) {}
};

// Without UTF-8 every part comes in the console set of the letter, as other letters do.
TEST_F(ByteTerminalBodyTest, PartsComeInTheConsoleSet) {
    ASSERT_FALSE(utf8Display());
    const std::string text =
        "\x01"
        "Content-Type: multipart/mixed; boundary=b\n\x01\n--b\n"
        "Content-Type: text/plain; charset=utf-8\n\ncaf\xc3\xa9 \xe2\x82\xac\n--b\n"
        "Content-Type: text/plain; charset=koi8-r\n\n\xf0\xd2\xc9\n--b--\n";
    EXPECT_EQ(withoutKludges(letterDisplayBody(header(true), text, false)),
              displayText("caf\xe9 EUR\nPri\n", true));
}

}  // namespace
}  // namespace tessa
