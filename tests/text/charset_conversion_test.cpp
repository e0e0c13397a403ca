// Charset names of MIME and CHRS kludges, and conversions between letter encodings and UTF-8.
#include "text/charset_conversion.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "text/utf8.h"

namespace tessa {

// Checks how charset names are resolved to a TextEncoding and how text is converted from and to
// that encoding. A MIME or CHRS name goes through its lookup, and the encoding found there drives
// a TextDecoder on sample bytes, so a name counts as known here only if its conversion works too.
// The other tests cover fallbacks, undeclared text, bytes that cannot be decoded and characters
// that the target set lacks. Encoding reports such characters as a list of Replacement entries,
// and this printer makes them readable in failure messages. It stands outside the unnamed
// namespace because googletest finds it by argument-dependent lookup in the namespace of
// Replacement.
void PrintTo(const Replacement& r, std::ostream* os) {
    *os << r.original << "->" << r.replacement << " x" << r.count;
}

namespace {

using Kind = TextEncoding::Kind;
// A std::string, so that the tables can join it to literals with +. It must stay above the tables
// that use it, because objects in one source file are initialized in the order of their
// definitions.
const std::string R(REPLACEMENT_UTF8);

enum class Source { Mime, Chrs };

// A name, what it stands for, and a sample of bytes in it with their characters.
struct NameCase {
    const char* name;
    Source source;
    std::string value;
    // The caller's default set, which a known name can override: "US-ASCII" with true still gives
    // console(false), and "latin1" with false gives console(true). For UTF-8 the default is
    // carried along in the encoding's latin1 flag.
    bool defaultLatin1;
    TextEncoding encoding;
    // May be empty where a row is about the name alone; decoding then has to give an empty text.
    std::string bytes;
    std::string utf8;
};

const NameCase kNameCases[] = {
    {"mime_utf8", Source::Mime, "utf-8", false, TextEncoding::utf8(false), "\xD0\x96", "Ж"},
    {"mime_utf8_quoted", Source::Mime, " \"UTF-8\" ", true, TextEncoding::utf8(true), "", ""},
    {"mime_latin1", Source::Mime, "iso-8859-1", false, TextEncoding::console(true), "\xFC", "ü"},
    {"mime_latin1_alias", Source::Mime, "latin1", false, TextEncoding::console(true), "", ""},
    {"mime_ascii_is_ibm", Source::Mime, "US-ASCII", true, TextEncoding::console(false), "", ""},
    {"mime_cp437", Source::Mime, "x-cp437", true, TextEncoding::console(false), "\x81\xC4", "ü─"},
    {"mime_latin9", Source::Mime, "ISO-8859-15", false, TextEncoding::other("ISO-8859-15", true),
     "\xA4", "€"},
    {"mime_windows_1252", Source::Mime, "windows-1252", false,
     TextEncoding::other("WINDOWS-1252", true), "\x80\x93", "€“"},
    {"mime_koi8r", Source::Mime, "koi8-r", false, TextEncoding::other("KOI8-R", false),
     "\xF0\xD2\xC9\xD7\xC5\xD4", "Привет"},
    {"mime_greek", Source::Mime, "ISO-8859-7", true, TextEncoding::other("ISO-8859-7", true),
     "\xE1\xE2\xE3", "αβγ"},
    {"mime_shift_jis", Source::Mime, "Shift_JIS", false, TextEncoding::other("SHIFT_JIS", false),
     "\x93\xFA\x96\x7B", "日本"},
    {"mime_korean_alias", Source::Mime, "ks_c_5601-1987", false,
     TextEncoding::other("CP949", false), "\xC7\xD1", "한"},
    {"mime_sjis_alias", Source::Mime, "x-sjis", false, TextEncoding::other("SHIFT_JIS", false),
     "\x93\xFA", "日"},
    {"chrs_utf8", Source::Chrs, "UTF-8 4", false, TextEncoding::utf8(false), "\xCE\xA9", "Ω"},
    {"chrs_cp866", Source::Chrs, "CP866 2", false, TextEncoding::other("CP866", false),
     "\x8F\xE0\xA8\xA2\xA5\xE2", "Привет"},
    {"chrs_latin2", Source::Chrs, "LATIN-2 2", false, TextEncoding::other("ISO-8859-2", false),
     "\xB3\xF3", "łó"},
    {"chrs_ibmpc", Source::Chrs, "IBMPC 2", true, TextEncoding::console(false), "\x94", "ö"},
    {"chrs_cp437", Source::Chrs, "CP437", true, TextEncoding::console(false), "", ""},
    {"chrs_latin1", Source::Chrs, "LATIN-1 2", false, TextEncoding::console(true), "\xE9", "é"},
    {"chrs_russian_fido", Source::Chrs, "+7_FIDO 2", false, TextEncoding::other("CP866", false),
     "\xA6", "ж"},
    {"chrs_koi8r", Source::Chrs, "koi8-r 2", false, TextEncoding::other("KOI8-R", false), "\xD6",
     "ж"},
    {"chrs_cp1251_through_iconv", Source::Chrs, "CP1251 2\r", false,
     TextEncoding::other("CP1251", false), "\xE6", "ж"},
    {"chrs_national_seven_bit", Source::Chrs, "GERMAN 1", false,
     TextEncoding::other("ISO646-DE", false), "[\\]", "ÄÖÜ"},
};

class CharsetNames : public testing::TestWithParam<NameCase> {};

TEST_P(CharsetNames, NameTheEncodingThatConverts) {
    const NameCase& c = GetParam();
    const CharsetLookup found = c.source == Source::Mime ? mimeCharset(c.value, c.defaultLatin1)
                                                         : chrsCharset(c.value, c.defaultLatin1);
    EXPECT_TRUE(found.known) << found.report;
    EXPECT_TRUE(found.report.empty());
    // The fields are compared one by one, so a failure shows which of them differs.
    EXPECT_EQ(found.encoding.kind, c.encoding.kind);
    EXPECT_EQ(found.encoding.latin1, c.encoding.latin1);
    EXPECT_EQ(found.encoding.charset, c.encoding.charset);
    // Decodes with the encoding that was found, not with the expected one, which proves that the
    // charset name it holds can be used for a conversion.
    const DecodedText decoded = TextDecoder(found.encoding).decode(c.bytes);
    EXPECT_EQ(decoded.utf8, c.utf8);
    EXPECT_EQ(decoded.substitutes, 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, CharsetNames, testing::ValuesIn(kNameCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// A plain TEST may share the name CharsetNames with the fixture above, because the parameterized
// suite is registered under its prefix as Cases/CharsetNames.
TEST(CharsetNames, UnknownNamesFallBackWithAReport) {
    const std::string tooLong(60, 'X');
    // An iconv suffix such as //TRANSLIT must not pass as part of a name. The name with the bytes
    // 01 and FF and the one of 60 characters put the report's text and length to the test.
    const char* names[] = {"x-nosuch-9", "",         "UTF-8//TRANSLIT", "unknown-8bit",
                           "a b",        "\x01\xFF", tooLong.c_str()};
    for (const char* name : names) {
        // Both defaults are tried, since an unknown name has to fall back to the set that the
        // caller passed.
        for (const bool latin1 : {false, true}) {
            const CharsetLookup found = mimeCharset(name, latin1);
            EXPECT_FALSE(found.known) << name;
            EXPECT_EQ(found.encoding, TextEncoding::console(latin1)) << name;
            EXPECT_FALSE(found.report.empty()) << name;
            EXPECT_LE(found.report.size(), 79u) << found.report;
            // A name with broken bytes may not carry them into the report.
            EXPECT_TRUE(isValidUtf8(found.report)) << found.report;
        }
    }
    // The level number is left out of the quoted name, and ISO-8859-1 appears in the report
    // because the default passed here is true.
    const CharsetLookup dutch = chrsCharset("DUTCH 1", true);
    EXPECT_FALSE(dutch.known);
    EXPECT_EQ(dutch.report, "Unknown character set \"DUTCH\"; shown as ISO-8859-1.");
}

TEST(ContentTypeCharset, FindsTheParameter) {
    // A charset inside another parameter's quoted value does not count: the row with big5 in the
    // name parameter gives "utf-8". An unclosed quote runs to the end of the value. A missing
    // parameter and an empty one both give an empty string, so the result does not tell them
    // apart.
    const std::pair<const char*, const char*> cases[] = {
        {"text/plain; charset=\"koi8-r\"", "koi8-r"},
        {"text/plain;charset=UTF-8", "UTF-8"},
        {"text/plain; format=flowed; charset=iso-8859-2; delsp=yes", "iso-8859-2"},
        {"text/plain; name=\"x; charset=big5\"; charset=utf-8", "utf-8"},
        {"text/plain; xcharset=big5", ""},
        {"text/plain; CHARSET = utf-8 (comment)", "utf-8"},
        {"text/plain", ""},
        {"text/plain; charset=\"unclosed", "unclosed"},
        {"text/plain; charset=", ""},
        {"", ""},
    };
    for (const auto& [value, charset] : cases)
        EXPECT_EQ(contentTypeCharset(value), charset) << value;
}

TEST(UndeclaredInternetText, IsUtf8OnlyWhenValidWithMultiByteCharacters) {
    // Pure ASCII is valid UTF-8 too, but it says nothing about the set, so the default stays.
    EXPECT_EQ(undeclaredInternetText("plain ascii", true), TextEncoding::console(true));
    EXPECT_EQ(undeclaredInternetText("Grüße, Jörg", false), TextEncoding::utf8(false));
    // The literal is split because the letter e is a hex digit and would be read as part of the
    // escape \xDF.
    EXPECT_EQ(undeclaredInternetText("Gr\xFC\xDF"
                                     "e",
                                     false),
              TextEncoding::console(false));
    // One broken byte decides for the whole text, even though the ä before it is a valid sequence.
    EXPECT_EQ(undeclaredInternetText("ä then \xFF", true), TextEncoding::console(true));
}

TEST(TextDecoder, BytesThatDoNotConvertBecomeVisibleSubstitutes) {
    struct Case {
        TextEncoding encoding;
        std::string bytes;
        std::string utf8;
        std::size_t substitutes;
    };
    // The substitutes are counted by what fails to convert: a Japanese character cut after its
    // first byte gives one, the overlong pair C0 AF gives two. The UTF-16 row passes its length of
    // 4 because the bytes 00 41 D8 00 contain NULs; they are an A and half of a surrogate pair.
    // With an unknown set the ASCII bytes pass and the byte E9 is substituted.
    const Case cases[] = {
        {TextEncoding::other("WINDOWS-1252", true),
         "a\x81"
         "b",
         "a" + R + "b", 1},
        {TextEncoding::other("SHIFT_JIS", false), "\x93\xFA\x93", "日" + R, 1},  // cut at the end
        {TextEncoding::other("UTF-16BE", false),
         std::string("\x00"
                     "A\xD8\x00",
                     4),
         "A" + R, 1},
        {TextEncoding::other("X-NOSUCH-9", false), "ok\xE9", "ok" + R, 1},
        // iconv's own UTF-8 lets the old six-byte form through.
        {TextEncoding::other("UTF8", false), "a\xFD\x96\x96\x96\x96\x96",
         "a" + R + R + R + R + R + R, 6},
        {TextEncoding::utf8(false),
         "\xC0\xAF"
         "x",
         R + R + "x", 2},
        {TextEncoding::console(false), "\x01\x7F\xFF", "\x01\x7F\u00A0", 0},
        {TextEncoding::console(true), "\x80\xFF", "\u0080ÿ", 0},
    };
    for (const Case& c : cases) {
        const DecodedText out = TextDecoder(c.encoding).decode(c.bytes);
        EXPECT_EQ(out.utf8, c.utf8) << c.encoding.charset;
        EXPECT_EQ(out.substitutes, c.substitutes) << c.encoding.charset;
        EXPECT_TRUE(isValidUtf8(out.utf8));
    }
}

// Every Latin-1 and IBM PC byte converts to UTF-8 and back unchanged.
TEST(TextEncoder, ConsoleSetsRoundTrip) {
    for (const bool latin1 : {false, true}) {
        std::string all;
        // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop
        // would not end.
        for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
        const TextEncoding encoding = TextEncoding::console(latin1);
        const std::string utf8 = TextDecoder(encoding).decode(all).utf8;
        const EncodedText back = TextEncoder(encoding).encode(utf8);
        EXPECT_EQ(back.bytes, all) << latin1;
        // The byte comparison alone would not show whether a character had been replaced on the
        // way, so the list must be empty as well.
        EXPECT_TRUE(back.replaced.empty()) << latin1;
    }
}

struct EncodeCase {
    const char* name;
    TextEncoding encoding;
    std::string utf8;
    std::string bytes;
    // Holds one entry for each distinct character with the number of times it was replaced. "5 € ✓
    // €" gives € with 2 and then ✓ with 1, in the order of their first appearance.
    std::vector<Replacement> replaced;
};

// A letter with a combining accent is composed before it is encoded, so e and U+0301 become the
// single byte 82. A broken byte in UTF-8 text is substituted in the output but is not listed as a
// replacement.
const EncodeCase kEncodeCases[] = {
    {"ibm_umlauts", TextEncoding::console(false), "Jörg Müller", "J\x94rg M\x81ller", {}},
    {"ibm_decomposed_accent", TextEncoding::console(false), "cafe\u0301", "caf\x82", {}},
    {"ibm_translit",
     TextEncoding::console(false),
     "5 € ✓ €",
     "5 EUR ? EUR",
     {{"€", "EUR", 2}, {"✓", "?", 1}}},
    {"latin1_letters",
     TextEncoding::console(true),
     "Grüße",
     "Gr\xFC\xDF"
     "e",
     {}},
    {"latin1_translit",
     TextEncoding::console(true),
     "€ 日",
     "EUR ?",
     {{"€", "EUR", 1}, {"日", "?", 1}}},
    {"koi8r", TextEncoding::other("KOI8-R", false), "Привет", "\xF0\xD2\xC9\xD7\xC5\xD4", {}},
    {"cp866_translit", TextEncoding::other("CP866", false), "ж €", "\xA6 EUR", {{"€", "EUR", 1}}},
    {"utf8_keeps_all", TextEncoding::utf8(false), "— ✓ 日本", "— ✓ 日本", {}},
    {"utf8_broken_substituted", TextEncoding::utf8(false), "a\xFF", "a" + R, {}},
};

class TextEncoderCases : public testing::TestWithParam<EncodeCase> {};

TEST_P(TextEncoderCases, ConvertsAndListsReplacements) {
    const EncodeCase& c = GetParam();
    const EncodedText out = TextEncoder(c.encoding).encode(c.utf8);
    EXPECT_EQ(out.bytes, c.bytes);
    EXPECT_EQ(out.replaced, c.replaced);
}

INSTANTIATE_TEST_SUITE_P(Cases, TextEncoderCases, testing::ValuesIn(kEncodeCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The dash's transliteration depends on the locale's tables; whatever it is, it is ASCII and
// listed.
TEST(TextEncoder, DashIsTransliteratedAndListed) {
    const EncodedText out = TextEncoder(TextEncoding::console(false)).encode("a — b");
    // An assertion, because the next lines index the first entry and would read past an empty
    // vector.
    ASSERT_EQ(out.replaced.size(), 1u);
    EXPECT_EQ(out.replaced[0].original, "—");
    EXPECT_FALSE(out.replaced[0].replacement.empty());
    // Without the cast, a byte from 0x80 up would be negative where char is signed and would pass
    // the comparison.
    for (const char c : out.bytes) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << out.bytes;
}

// A stateful set: the stand-in must be written from the initial shift state, so that the text
// reads back whole.
TEST(TextEncoder, StatefulSetStaysReadable) {
    const TextEncoding jis = TextEncoding::other("ISO-2022-JP", false);
    const EncodedText out = TextEncoder(jis).encode("日本€語");
    ASSERT_EQ(out.replaced.size(), 1u);
    // ISO-2022-JP switches between ASCII and two-byte characters with escape sequences. The check
    // reads the bytes back instead of comparing them: if "EUR" were written while the two-byte
    // state was on, its letters would be decoded as parts of Japanese characters.
    const DecodedText back = TextDecoder(jis).decode(out.bytes);
    EXPECT_EQ(back.utf8, "日本EUR語");
    EXPECT_EQ(back.substitutes, 0u);
}

}  // namespace
}  // namespace tessa
