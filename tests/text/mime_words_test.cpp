// Header values of MIME parts as UTF-8: encoded words in their charsets, joined words, and the
// text between and around them.
#include "text/mime_words.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace tessa {
namespace {

struct WordCase {
    const char* name;
    std::string value;
    std::string utf8;
};

void PrintTo(const WordCase& c, std::ostream* out) {
    *out << c.name;
}

const WordCase kCases[] = {
    {"q_word_in_latin1", "=?ISO-8859-1?Q?J=F6rg_B?= <j@x>", "J\u00f6rg B <j@x>"},
    {"b_word_in_utf8", "=?utf-8?b?QmVyaWNodC5wZGY=?=", "Bericht.pdf"},
    {"blank_between_words_dropped", "=?UTF-8?Q?a?= =?UTF-8?Q?b?=", "ab"},
    {"text_around_words_kept", "Re: =?UTF-8?Q?caf=C3=A9?= talk", "Re: caf\u00e9 talk"},
    // "é" split between two words: its bytes are joined before they are converted.
    {"character_split_between_words", "=?UTF-8?B?Y2Fmww==?= =?UTF-8?B?qQ==?=", "caf\u00e9"},
    {"koi8r_word", "=?koi8-r?B?8NLJ18XU?=", "\u041f\u0440\u0438\u0432\u0435\u0442"},
    {"language_behind_a_star", "=?US-ASCII*EN?Q?Keith?=", "Keith"},
    {"unknown_charset_stays", "=?x-nothing-known?Q?abc?= d", "=?x-nothing-known?Q?abc?= d"},
    {"unclosed_word_stays", "=?UTF-8?Q?abc", "=?UTF-8?Q?abc"},
    {"plain_utf8_kept",
     "Gr\xc3\xbc\xc3\x9f"
     "e",
     "Gr\u00fc\u00dfe"},
    {"plain_latin1_bytes",
     "Gr\xfc\xdf"
     "e",
     "Gr\u00fc\u00dfe"},
    {"control_characters_become_blanks", "a=?UTF-8?Q?=0Ab?=\tc", "a b c"},
    {"broken_utf8_in_word", "=?UTF-8?Q?a=FFb?=", "a\ufffdb"},
};

class HeaderWordsTest : public testing::TestWithParam<WordCase> {};

TEST_P(HeaderWordsTest, DecodesToUtf8) {
    EXPECT_EQ(headerWordsUtf8(GetParam().value, true), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(Values, HeaderWordsTest, testing::ValuesIn(kCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
}  // namespace tessa
