// The encoding of a letter's text, decided from its kludges and its bytes.
#include "text/letter_charset.h"

#include <gtest/gtest.h>
#include <string>

namespace tessa {
namespace {

struct TextEncodingCase {
    const char* name;
    std::string text;
    // Without a declaration, UTF-8 in the body is recognized just for Internet letters; a
    // Content-Type kludge without a charset also makes a letter count as one.
    bool internet;
    TextEncoding expected;
};

// Valid UTF-8 with two-byte and three-byte sequences. It must stay above the table, which copies
// it during static initialization: within one source file, such objects are built in order of
// definition.
const std::string kUtf8Body =
    "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 \xe2\x80\x94 \xe6\x97\xa5";

// A Content-Type kludge beats CHRS even when it comes second. A declared but unknown charset gives
// the console set, though the body is valid UTF-8. The broken case holds a lead byte with no
// follower, an encoded surrogate and a sequence cut off at the end. Literals break after \x01
// where a letter such as C follows, since the hex escape would swallow it.
const TextEncodingCase kTextEncodingCases[] = {
    {"ContentTypeKludgeUtf8",
     "Hi\n\x01"
     "CONTENT-TYPE: text/plain; charset=UTF-8\nBody",
     false, TextEncoding::utf8(false)},
    {"QuotedLowerCaseName",
     "\x01"
     "Content-Type: text/plain; charset=\"utf-8\"\n",
     false, TextEncoding::utf8(false)},
    {"ContentTypeLatin1",
     "Hi\n\x01"
     "CONTENT-TYPE: text/plain; charset=ISO-8859-1\n",
     false, TextEncoding::console(true)},
    {"ContentTypeContinuedOnTheNextKludgeLine",
     "\x01"
     "Content-Type: text/plain;\n\x01\tcharset=koi8-r\n\x01\nBody",
     true, TextEncoding::other("KOI8-R", false)},
    {"ContentTypeInPlainLinesIsText", "Hi\nContent-Type: text/plain; charset=UTF-8\n", false,
     TextEncoding::console(false)},
    {"UnknownCharsetFallsBackToTheConsoleSet",
     "\x01"
     "Content-Type: text/plain; charset=x-no-such-set\n\x01\n" +
         kUtf8Body,
     true, TextEncoding::console(false)},
    {"ContentTypeWithoutCharsetIsInternet",
     "\x01"
     "Content-Type: multipart/mixed; boundary=x\n\x01\n" +
         kUtf8Body,
     false, TextEncoding::utf8(false)},
    {"ChrsUtf8",
     "\x01"
     "CHRS: UTF-8 4\n" +
         kUtf8Body,
     false, TextEncoding::utf8(false)},
    {"ChrsCp866",
     "\x01"
     "CHRS: CP866 2\n\x8f\xe0\xa8\xa2\xa5\xe2",
     false, TextEncoding::other("CP866", false)},
    {"ChrsLatin2",
     "\x01"
     "CHRS: LATIN-2 2\nx",
     false, TextEncoding::other("ISO-8859-2", false)},
    {"ChrsFidoAlt",
     "\x01"
     "CHRS: +7_FIDO 2\nx",
     false, TextEncoding::other("CP866", false)},
    {"ChrsLatin1",
     "\x01"
     "CHRS: LATIN-1 2\nx",
     false, TextEncoding::console(true)},
    {"CharsetKludgeIbmPc",
     "\x01"
     "CHARSET: IBMPC 2\nx",
     false, TextEncoding::console(false)},
    {"ChrsLowerCaseKey",
     "\x01"
     "chrs: utf-8 4\nx",
     false, TextEncoding::utf8(false)},
    {"ChrsUnknown",
     "\x01"
     "CHRS: KLINGON 2\n" +
         kUtf8Body,
     true, TextEncoding::console(false)},
    {"ContentTypeBeforeChrs",
     "\x01"
     "CHRS: LATIN-1 2\n\x01"
     "Content-Type: text/plain; charset=utf-8\n",
     false, TextEncoding::utf8(false)},
    {"UndeclaredUtf8InInternetLetter", "Body " + kUtf8Body, true, TextEncoding::utf8(false)},
    {"UndeclaredUtf8OutsideInternetStaysConsole", "Body " + kUtf8Body, false,
     TextEncoding::console(false)},
    {"UndeclaredBrokenUtf8StaysConsole", "caf\xc3 \xed\xa0\x80 cut \xe2\x80", true,
     TextEncoding::console(false)},
    {"UndeclaredAsciiStaysConsole", "plain", true, TextEncoding::console(false)},
};

class LetterTextEncoding : public testing::TestWithParam<TextEncodingCase> {};

TEST_P(LetterTextEncoding, IsDecidedFromKludgesAndText) {
    const TextEncodingCase& c = GetParam();
    // The third argument is false, so a console(true) result can come just from a declaration of
    // Latin-1 in the text.
    EXPECT_EQ(letterTextEncoding(c.text, '\x01', false, c.internet), c.expected);
}

// GoogleTest wants these names unique, so a new case needs a name of its own, without blanks or
// signs.
INSTANTIATE_TEST_SUITE_P(Cases, LetterTextEncoding, testing::ValuesIn(kTextEncodingCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(LetterTextEncodingLimits, LongContinuedKludgeAndKludgeMarker) {
    std::string text =
        "\x01"
        "Content-Type: text/plain;";
    // Each round adds 13 characters, 260000 in all, so the charset ends up far behind the start of
    // the value.
    for (int i = 0; i < 20000; ++i) text += "\n\x01 x=yyyyyyyy";
    text += "\n\x01 charset=utf-8\nBody";
    // The joined value is bounded; the charset behind the bound is not read.
    EXPECT_EQ(letterTextEncoding(text, '\x01', true, false), TextEncoding::console(true));
    // The marker is whatever the second argument says: with \x02 passed, a line starting with \x02
    // is a kludge.
    EXPECT_EQ(letterTextEncoding("\x02"
                                 "CHRS: UTF-8 4\n",
                                 '\x02', true, false),
              TextEncoding::utf8(true));
    // An empty text and a lone marker have no key to read; the result is the console set with the
    // flag from the third argument.
    EXPECT_EQ(letterTextEncoding("", '\x01', true, true), TextEncoding::console(true));
    EXPECT_EQ(letterTextEncoding("\x01", '\x01', true, true), TextEncoding::console(true));
}

}  // namespace
}  // namespace tessa
