// UTF-8 header words and the MIME lines of outgoing letters.
#include "text/mime_writer.h"

#include <gtest/gtest.h>
#include <string>

namespace tessa {
namespace {

// Runs each table row through encodeUtf8Words as a test of its own and compares the whole field. A
// long text is checked in two ways: decodedRun reads its characters back, and a loop then walks
// the folded lines to check the length and the frame of each word. The header lines and charset
// names of a body are compared with literal strings. The tests share no state, so they can run in
// any order.
struct WordsCase {
    const char* input;
    const char* output;
    const char* why;
};

// Inside an encoded word each byte above ASCII becomes "=" and two hex digits, and a blank becomes
// "_": "ö" is the bytes C3 B6 and is written "=C3=B6". The same characters outside a word stay
// bare, as the row with "a_b=c?" shows.
const WordsCase kWordsCases[] = {
    {"Re: Hello there", "Re: Hello there", "ASCII stays as it is"},
    {"J\xC3\xB6rg M\xC3\xBCller", "=?UTF-8?Q?J=C3=B6rg_M=C3=BCller?=",
     "neighbouring words make one run, their blank inside"},
    {"Re: Gr\xC3\xBC\xC3\x9F" "e \xE2\x80\x94 ok", "Re: =?UTF-8?Q?Gr=C3=BC=C3=9Fe_=E2=80=94?= ok",
     "plain words around the run stay plain"},
    {"J\xC3\xB6rg <j@example.org>", "=?UTF-8?Q?J=C3=B6rg?= <j@example.org>",
     "the address stays outside"},
    {"\"M\xC3\xBCller, J\xC3\xB6rg\" <j@example.org>",
     "=?UTF-8?Q?M=C3=BCller=2C_J=C3=B6rg?= <j@example.org>", "a quoted name loses its quotes"},
    {"j@example.org (J\xC3\xB6rg)", "j@example.org (=?UTF-8?Q?J=C3=B6rg?=)",
     "a comment keeps its parentheses"},
    {"j\xC3\xB6rg@example.org", "j\xC3\xB6rg@example.org", "an address is never encoded"},
    {"a_b=c? \xC3\xA4", "a_b=c? =?UTF-8?Q?=C3=A4?=", "specials are escaped inside words only"},
    {"bad \xC3 x", "bad =?UTF-8?Q?=EF=BF=BD?= x", "broken UTF-8 becomes the replacement character"},
};

class WordsTest : public testing::TestWithParam<WordsCase> {};

TEST_P(WordsTest, EncodesWhatNeedsIt) {
    EXPECT_EQ(encodeUtf8Words(GetParam().input), GetParam().output);
}

INSTANTIATE_TEST_SUITE_P(Words, WordsTest, testing::ValuesIn(kWordsCases),
                         [](const testing::TestParamInfo<WordsCase>& testInfo) {
                             // The sentence in `why` doubles as the test's name. GoogleTest takes
                             // only letters, digits and underscores there and needs distinct
                             // names, so two rows must not differ in punctuation alone. "the
                             // address stays outside" becomes "the_address_stays_outside".
                             std::string name;
                             for (const char* p = testInfo.param.why; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// The characters of an encoded run, read back from its Q words.
std::string decodedRun(const std::string& field) {
    std::string out;
    std::size_t pos = 0;
    while ((pos = field.find("=?UTF-8?Q?", pos)) != std::string::npos) {
        // Steps over the ten characters of the opening "=?UTF-8?Q?", so that the search for the
        // closing "?=" cannot hit the opening itself.
        pos += 10;
        const std::size_t end = field.find("?=", pos);
        for (std::size_t i = pos; i < end; ++i) {
            if (field[i] == '_') {
                out += ' ';
            } else if (field[i] == '=') {
                // For "=C3" the two digits give 0xC3. Adding 2 here and 1 in the loop header moves
                // past all three characters.
                out += static_cast<char>(std::stoi(field.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                out += field[i];
            }
        }
        // Whatever stands between two words, such as the line end and blank of a fold, is skipped
        // and does not get into the result.
        pos = end + 2;
    }
    return out;
}

TEST(MimeWriterTest, LongTextsFoldIntoWordsOfWholeCharacters) {
    // Forty times "日本ж" (three, three and two bytes): no word boundary matches a character's.
    std::string text;
    // Eight bytes a round make 320 bytes, or 960 characters once escaped. A word of 75 characters
    // has 63 left inside its frame, room for 21 escaped bytes, so several words are needed.
    for (int i = 0; i < 40; ++i) text += "\xE6\x97\xA5\xE6\x9C\xAC\xD0\xB6";
    const std::string field = encodeUtf8Words(text);
    EXPECT_EQ(decodedRun(field), text);
    std::size_t start = 0, words = 0;
    // The step of 2 passes the line end and the blank of the fold. After the last word `end` is
    // the field's size, so `start` lands behind it and the loop stops.
    for (std::size_t end; start < field.size(); start = end + 2) {
        end = field.find("\n ", start);
        if (end == std::string::npos) end = field.size();
        const std::string word = field.substr(start, end - start);
        // RFC 2047 allows an encoded word 75 characters, its frame included.
        EXPECT_LE(word.size(), 75u) << word;
        EXPECT_TRUE(word.starts_with("=?UTF-8?Q?") && word.ends_with("?=")) << word;
        ++words;
    }
    EXPECT_GT(words, 1u);
}

TEST(MimeWriterTest, BodyLinesAndCharsetNames) {
    EXPECT_EQ(mimeBodyLines("UTF-8", true, "quoted-printable"),
              "MIME-Version: 1.0\nContent-Transfer-Encoding: quoted-printable\n"
              "Content-Type: text/plain; charset=UTF-8\n");
    EXPECT_EQ(mimeBodyLines("UTF-8", true, ""),
              "MIME-Version: 1.0\nContent-Transfer-Encoding: 8bit\n"
              "Content-Type: text/plain; charset=UTF-8\n");
    // With false as second argument the expected encoding is 7bit, whatever the third one says.
    // With true, below, a line end in the third argument turns into a blank, so its text cannot
    // start a header line of its own.
    EXPECT_EQ(mimeBodyLines("ISO-8859-1", false, "8bit\nX-Evil: 1"),
              "MIME-Version: 1.0\nContent-Transfer-Encoding: 7bit\n"
              "Content-Type: text/plain; charset=ISO-8859-1\n");
    EXPECT_EQ(mimeBodyLines("UTF-8", true, "8bit\nX-Evil: 1"),
              "MIME-Version: 1.0\nContent-Transfer-Encoding: 8bit X-Evil: 1\n"
              "Content-Type: text/plain; charset=UTF-8\n");
    EXPECT_EQ(mimeCharsetName(TextEncoding::utf8(true)), "UTF-8");
    EXPECT_EQ(mimeCharsetName(TextEncoding::console(true)), "ISO-8859-1");
    EXPECT_EQ(mimeCharsetName(TextEncoding::console(false)), "IBM437");
    EXPECT_EQ(mimeCharsetName(TextEncoding::other("KOI8-R", false)), "KOI8-R");
}

}  // namespace
}  // namespace tessa
