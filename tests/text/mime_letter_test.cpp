// The Internet letter inside a driver's letter text: which header is taken, where the body
// starts, and which letters are left to be shown as plain text.
#include "text/mime_letter.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace tessa {
namespace {

// Checks how mimeLetter finds an Internet letter inside a longer text and rebuilds it for the MIME
// walk. Header lines may stand plain or behind a \x01 byte; the expected letters lack that byte
// and the "From a@b" envelope line, and have an empty line before the body. Texts without a usable
// header, or with nothing but plain text to show, must give no result.
struct LetterCase {
    const char* name;
    std::string text;
    bool mime;
    std::string letter;  // the letter handed to the MIME walk
};

// gtest finds this overload by the argument type and prints the case name instead of the raw bytes
// of the struct.
void PrintTo(const LetterCase& c, std::ostream* out) {
    *out << c.name;
}

// These strings have to stand before kCases, because objects in one source file are initialised in
// order and the table is built from them.
const std::string kMultipart = "Content-Type: multipart/mixed; boundary=\"b\"\n";
const std::string kParts = "--b\n\nhello\n--b--\n";

// A literal is split after \x01 where the next letter is a hex digit: "\x01From" would read F as
// part of the escape, while "\x01MSGID" is fine.
const LetterCase kCases[] = {
    {"kludge_header_with_empty_kludge_line",
     "\x01"
     "From: a@b\n\x01" +
         kMultipart + "\x01\n" + kParts,
     true, "From: a@b\n" + kMultipart + "\n" + kParts},
    {"continued_content_type_kludge",
     "\x01"
     "Content-Type: multipart/mixed;\n\x01 boundary=b\n\x01\n" +
         kParts,
     true, "Content-Type: multipart/mixed;\n boundary=b\n\n" + kParts},
    {"envelope_line_among_the_kludges",
     "\x01"
     "From a@b  Tue Jan  7 12:09:16 2003\n\x01" +
         kMultipart + "\x01\n" + kParts,
     true, kMultipart + "\n" + kParts},
    {"plain_header_after_envelope_line",
     "From a@b  Tue Jan  7 12:09:16 2003\nFrom: a@b\n" + kMultipart + "\n" + kParts, true,
     "From: a@b\n" + kMultipart + "\n" + kParts},
    {"plain_header_behind_control_kludges",
     "\x01MSGID: 1\nSubject: x\nContent-Transfer-Encoding: base64\n\naGVsbG8=\n", true,
     "Subject: x\nContent-Transfer-Encoding: base64\n\naGVsbG8=\n"},
    {"fidonet_kludges_without_empty_line",
     "\x01PID: x\n\x01"
     "Content-Type: text/html\nbody <b>x</b>\n",
     true, "PID: x\nContent-Type: text/html\n\nbody <b>x</b>\n"},
    {"attachment_as_the_whole_letter",
     "\x01"
     "Content-Type: application/pdf\n\x01\n%PDF",
     true, "Content-Type: application/pdf\n\n%PDF"},
    {"plain_text_letter",
     "\x01"
     "From: a@b\n\x01"
     "Content-Type: text/plain; charset=utf-8\n\x01\nhi",
     false, ""},
    {"no_header", "Dear all,\nContent-Type: multipart/mixed; boundary=b\n", false, ""},
    {"body_that_only_looks_like_a_header",
     "Hello: there\nContent-Type: multipart/mixed; boundary=b\nno empty line follows", false, ""},
    {"eight_bit_transfer_encoding",
     "\x01"
     "Content-Transfer-Encoding: 8bit\n\x01\ncaf\xe9",
     false, ""},
};

class MimeLetterTest : public testing::TestWithParam<LetterCase> {};

TEST_P(MimeLetterTest, FindsTheLetter) {
    const LetterCase& c = GetParam();
    const std::optional<MimeLetter> found = mimeLetter(c.text);
    ASSERT_EQ(found.has_value(), c.mime);
    // The ASSERT has already matched the outcome with c.mime, so an empty result here is an
    // expected one and there is no letter to compare.
    if (!found) return;
    EXPECT_EQ(found->letter, c.letter);
    // The body is the same in both; what stands before it in the text is its header.
    EXPECT_EQ(c.text.substr(found->front), c.letter.substr(c.letter.find("\n\n") + 2));
}

INSTANTIATE_TEST_SUITE_P(Texts, MimeLetterTest, testing::ValuesIn(kCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
}  // namespace tessa
