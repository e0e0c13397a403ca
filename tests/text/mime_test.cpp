// RFC 2047 header-word decoding, address splitting and the e-mail address test.
#include "text/mime.h"

#include <gtest/gtest.h>
#include <string>

#include "text/utf8.h"

namespace tessa {
namespace {

// Checks header-word decoding, the splitting of an address field into name and address, and the
// test for an e-mail address, mostly through tables of exact results. decodeHeaderWords reads and
// updates a latin1 flag passed by reference, so a decoding case states it before and after the
// call. The flag decides how 8-bit bytes beside a word are read, and some charsets change it.
// splitAddress returns positions that are applied to the same text again.
struct DecodeCase {
    const char* name;
    const char* input;
    const char* output;
    bool latin1Before;
    bool latin1After;
};

// The examples of RFC 2047 section 8, as unfolded header fields. The ISO-8859-2 words go
// through iconv, as the RFC's results need.
const DecodeCase kRfcExamples[] = {
    {"single", "(=?ISO-8859-1?Q?a?=)", "(a)", false, true},
    {"word_then_text", "(=?ISO-8859-1?Q?a?= b)", "(a b)", false, true},
    {"two_words", "(=?ISO-8859-1?Q?a?= =?ISO-8859-1?Q?b?=)", "(ab)", false, true},
    {"two_blanks", "(=?ISO-8859-1?Q?a?=  =?ISO-8859-1?Q?b?=)", "(ab)", false, true},
    {"tab_between", "(=?ISO-8859-1?Q?a?=\t=?ISO-8859-1?Q?b?=)", "(ab)", false, true},
    {"underscore", "(=?ISO-8859-1?Q?a_b?=)", "(a b)", false, true},
    {"other_charset", "(=?ISO-8859-1?Q?a?= =?ISO-8859-2?Q?_b?=)", "(a b)", false, true},
    {"from", "=?US-ASCII?Q?Keith_Moore?= <moore@cs.utk.edu>", "Keith Moore <moore@cs.utk.edu>",
     true, false},
    {"to", "=?ISO-8859-1?Q?Keld_J=F8rn_Simonsen?= <keld@dkuug.dk>",
     "Keld J\u00f8rn Simonsen <keld@dkuug.dk>", false, true},
    {"cc", "=?ISO-8859-1?Q?Andr=E9?= Pirard <PIRARD@vm1.ulg.ac.be>",
     "Andr\u00e9 Pirard <PIRARD@vm1.ulg.ac.be>", false, true},
    {"subject_b",
     "=?ISO-8859-1?B?SWYgeW91IGNhbiByZWFkIHRoaXMgeW8=?= "
     "=?ISO-8859-2?B?dSB1bmRlcnN0YW5kIHRoZSBleGFtcGxlLg==?=",
     "If you can read this you understand the example.", false, true},
    {"olle", "=?ISO-8859-1?Q?Olle_J=E4rvinen?= <ojarnef@admin.kth.se>",
     "Olle J\u00e4rvinen <ojarnef@admin.kth.se>", false, true},
};

// Some results need a trace. An escape takes the two characters after "=" and reads them as far as
// they are hex digits: "=4x" gives the byte 4 and the x is gone, while "=zz" gives zero, which is
// dropped. ISO-8859-1, ISO-8859-15 and UTF-8 words set latin1, IBM437 and US-ASCII words clear it,
// and the other charsets here leave it alone. An ISO-8859-1 word may run to the end of the field,
// but an ISO-8859-2 word without its closing mark stays as written.
const DecodeCase kCases[] = {
    {"plain_text", "Hello, world", "Hello, world", true, true},
    {"lower_case_q", "=?iso-8859-1?q?caf=e9?=", "caf\u00e9", false, true},
    {"lower_case_b", "=?utf-8?b?w6TDtsO8?=", "\u00e4\u00f6\u00fc", false, true},
    {"utf8_umlauts", "=?UTF-8?Q?Gr=C3=BC=C3=9Fe?= aus =?UTF-8?Q?K=C3=B6ln?=",
     "Gr\u00fc\u00dfe aus K\u00f6ln", false, true},
    {"utf8_euro", "=?UTF-8?Q?=E2=82=AC?=", "\u20ac", false, true},
    {"ibm437_clears", "=?IBM437?Q?=81ber?=", "\u00fcber", true, false},
    {"iso_8859_15_is_its_own_entry", "=?ISO-8859-15?Q?=A4?=", "\u20ac", false, true},
    // Every script, and text outside the words in the set LATIN1 names.
    {"utf8_b_emoji_and_cjk", "=?UTF-8?B?8J+YgCDml6XmnKzoqp4=?=", "\U0001F600 \u65e5\u672c\u8a9e",
     false, true},
    {"utf8_combining_accent", "=?UTF-8?Q?e=CC=81?=", "e\u0301", false, true},
    {"greek_iso_8859_7", "=?ISO-8859-7?Q?=E1=EB=F6=E1?=", "\u03b1\u03bb\u03c6\u03b1", true, true},
    {"cyrillic_cp866", "=?CP866?Q?=8F=E0=A8=A2=A5=E2?=", "\u041f\u0440\u0438\u0432\u0435\u0442",
     false, false},
    {"japanese_iso_2022_jp", "=?ISO-2022-JP?B?GyRCRnxLXDhsGyhC?=", "\u65e5\u672c\u8a9e", true,
     true},
    {"korean_alias", "=?ks_c_5601-1987?B?x9Gx27mu?=", "\ud55c\uae00\ubb38", true, true},
    {"utf8_character_split_between_words", "=?UTF-8?Q?=D0?= =?UTF-8?Q?=96?=", "\u0416", true, true},
    {"broken_utf8_in_word_is_substituted",
     "=?UTF-8?Q?a=C3=28=ED=A0=80b?=", "a\uFFFD(\uFFFD\uFFFD\uFFFDb", false, true},
    {"latin1_bytes_beside_a_word", "M\xFCller =?UTF-8?Q?=C3=A9?=", "M\u00fcller \u00e9", true,
     true},
    {"ibm_bytes_beside_a_word", "M\x81ller =?UTF-8?Q?=C3=A9?=", "M\u00fcller \u00e9", false, true},
    {"utf8_beside_a_word_stays",
     "\u041c\u0438\u0440 =?ISO-8859-1?Q?=E9?=", "\u041c\u0438\u0440 \u00e9", false, true},
    {"escaped_equals", "=?ISO-8859-1?Q?1+1=3D2?=", "1+1=2", false, true},
    {"zero_and_bad_escapes_vanish", "=?ISO-8859-1?Q?a=00b=zzc?=", "abc", false, true},
    {"escape_read_as_far_as_digits_go", "=?ISO-8859-1?Q?a=4x?=", "a\x04", false, true},
    {"equals_at_end_of_input", "=?ISO-8859-1?Q?ab=", "ab", false, true},
    {"one_digit_at_end_of_input", "=?ISO-8859-1?Q?ab=4", "ab\x04", false, true},
    {"no_closing_mark", "=?ISO-8859-1?Q?caf=E9 au lait", "caf\u00e9 au lait", false, true},
    {"b_partial_group", "=?ISO-8859-1?B?SGVsbG8?=", "Hello", false, true},
    {"b_padding_and_junk_skipped", "=?ISO-8859-1?B?S!G*V=sbG8=?=", "Hello", false, true},
    {"b_zero_byte_dropped", "=?ISO-8859-1?B?AEE=?=", "A", false, true},
    {"b_padding_before_closing_mark", "=?ISO-8859-1?B?SGk=?= there", "Hi there", false, true},
    {"word_then_blank_then_text", "=?ISO-8859-1?Q?a?= b", "a b", false, true},
    {"text_between_words_kept", "=?ISO-8859-1?Q?a?= - =?ISO-8859-1?Q?b?=", "a - b", false, true},
    {"plain_closing_mark", "What?= no", "What?= no", false, false},
    {"unknown_charset_left_as_written", "=?X-NOSUCH-9?Q?abc?= x", "=?X-NOSUCH-9?Q?abc?= x", true,
     true},
    {"unknown_word_between_words_kept", "=?ISO-8859-1?Q?a?= =?X-NOSUCH-9?Q?b?= =?ISO-8859-1?Q?c?=",
     "a =?X-NOSUCH-9?Q?b?= c", false, true},
    {"incomplete_form", "=?ISO-8859-1?", "=?ISO-8859-1?", false, false},
    {"not_q_or_b", "=?ISO-8859-1?X?abc?=", "=?ISO-8859-1?X?abc?=", false, false},
    {"koi8r_cyrillic", "=?KOI8-R?Q?=F0=D2=C9=D7=C5=D4?=", "\u041f\u0440\u0438\u0432\u0435\u0442",
     true, true},
    {"koi8r_ascii_converts", "=?KOI8-R?Q?privet?=", "privet", true, true},
    {"iconv_windows_1250", "=?windows-1250?Q?M=FCller_=9A?=", "M\u00fcller \u0161", true, true},
    {"iconv_keeps_the_console_set", "=?windows-1250?Q?M=FCller?=", "M\u00fcller", false, false},
    {"iconv_language_suffix", "=?ISO-8859-2*pl?Q?=F3?=", "\u00f3", true, true},
    {"iconv_word_needs_closing", "=?ISO-8859-2?Q?abc", "=?ISO-8859-2?Q?abc", true, true},
    {"iconv_broken_utf16", "=?UTF-16BE?B?AA==?=", "=?UTF-16BE?B?AA==?=", true, true},
};

class DecodeHeaderWords : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeHeaderWords, Decodes) {
    const DecodeCase& c = GetParam();
    // The decoder changes the flag it is given, so it works on a copy and the table stays
    // constant.
    bool latin1 = c.latin1Before;
    // Starting from false matters: a field without a decoded word has to leave utf8 false for the
    // comparison below to hold.
    bool utf8 = false;
    std::string out = decodeHeaderWords(c.input, latin1, &utf8);
    EXPECT_EQ(out, c.output);
    EXPECT_EQ(latin1, c.latin1After);
    // A field with a decoded word is UTF-8; one without is returned as it came.
    EXPECT_EQ(utf8, out != c.input);
    // Validity is checked only for decoded fields, because an untouched field is returned with
    // whatever bytes it had.
    if (utf8) {
        EXPECT_TRUE(isValidUtf8(out));
    }
}

INSTANTIATE_TEST_SUITE_P(Rfc2047Examples, DecodeHeaderWords, testing::ValuesIn(kRfcExamples),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });
// Both tables feed the same test body. The prefix separates them, so a case name has to be unique
// only within its own table.
INSTANTIATE_TEST_SUITE_P(Cases, DecodeHeaderWords, testing::ValuesIn(kCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(DecodeHeaderWordsLimits, TenThousandAdjacentWordsJoin) {
    std::string input;
    // A blank follows each word. Blanks between two words are dropped, but the last has no word
    // after it and stays, which explains the single blank at the end of the result.
    for (int i = 0; i < 10000; ++i) input += "=?ISO-8859-1?Q?x?= ";
    bool latin1 = false;
    EXPECT_EQ(decodeHeaderWords(input, latin1), std::string(10000, 'x') + " ");
}

TEST(DecodeHeaderWordsLimits, TenThousandUnclosedForeignWordsStayAsWritten) {
    std::string input;
    // These 170,000 bytes hold 10,000 openings and no closing mark. Searching to the end from each
    // opening would still give the right result, so such a slowdown shows only in the running
    // time.
    for (int i = 0; i < 10000; ++i) input += "=?ISO-8859-2?Q?x ";
    bool latin1 = true;
    EXPECT_EQ(decodeHeaderWords(input, latin1), input);
}

TEST(DecodeHeaderWordsLimits, MegabyteLine) {
    std::string input = "=?ISO-8859-1?Q?";
    // Each three-character escape becomes one character of two UTF-8 bytes, so 1,050,000 input
    // bytes shrink to 700,000 before the tail.
    for (int i = 0; i < 350000; ++i) input += "=E9";
    input += "?= tail";
    bool latin1 = false;
    std::string out = decodeHeaderWords(input, latin1);
    std::string accents;
    for (int i = 0; i < 350000; ++i) accents += "\u00e9";
    EXPECT_EQ(out, accents + " tail");
}

TEST(DecodeHeaderWordsLimits, EmptyInput) {
    bool latin1 = true;
    EXPECT_EQ(decodeHeaderWords("", latin1), "");
    // With nothing to decode, the flag must keep the value it came with.
    EXPECT_TRUE(latin1);
}

// A field with the name and the address expected from it; an empty string means that part is
// absent.
struct SplitCase {
    const char* name;
    const char* text;
    const char* displayName;
    const char* address;
};

const SplitCase kSplitCases[] = {
    {"quoted_name_angle", "\"Jane Doe\" <jane@example.org>", "Jane Doe", "jane@example.org"},
    {"name_angle", "Jane Doe <jane@example.org>", "Jane Doe", "jane@example.org"},
    {"address_then_comment", "jane@example.org (Jane Doe)", "Jane Doe", "jane@example.org"},
    {"bare_address", "jane@example.org", "", "jane@example.org"},
    {"name_alone", "Jane Doe", "Jane Doe", ""},
    {"unclosed_angle", "Jane <jane@example.org", "Jane", "jane@example.org"},
    {"unclosed_paren", "jane@example.org (Jane", "Jane", "jane@example.org"},
    {"angle_first", "<jane@example.org>", "", "jane@example.org"},
    {"paren_first", "(Jane)", "Jane", ""},
    {"lone_quote", "\" <x@y.z>", "", "x@y.z"},
    {"empty", "", "", ""},
};

class SplitAddress : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitAddress, Splits) {
    const SplitCase& c = GetParam();
    std::string_view text(c.text);
    // The result holds starts and lengths and no text of its own, so name and address have to be
    // given the same text that was split.
    AddressParts parts = splitAddress(text);
    EXPECT_EQ(parts.name(text), c.displayName);
    EXPECT_EQ(parts.address(text), c.address);
    // The bounds matter for an absent part too: a start beyond the end is out of range for substr
    // even when the length is zero.
    EXPECT_LE(parts.nameStart + parts.nameLength, text.size());
    EXPECT_LE(parts.addressStart + parts.addressLength, text.size());
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitAddress, testing::ValuesIn(kSplitCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(LooksLikeEmail, Cases) {
    struct Case {
        const char* text;
        bool ok;
    };
    const Case cases[] = {
        {"jane@example.org", true},
        {"a@b.c", true},
        {"@example.org", false},
        {"jane@@example.org", false},
        {"a@b@c.d", false},
        {"jane@example", false},
        {"jane@.org", false},
        {"jane@example.", false},
        {"j.a.ne@example", false},
        {"j.ane@ex.ample", true},
        {"", false},
    };
    // All cases share one test, so the text is added to the message to tell which of them failed.
    for (const Case& c : cases) EXPECT_EQ(looksLikeEmail(c.text), c.ok) << c.text;
}

}  // namespace
}  // namespace tessa
