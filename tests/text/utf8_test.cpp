// Strict UTF-8 decoding: substitutes for broken sequences, shapes of texts, encoding.
#include "text/utf8.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace tessa {
namespace {

// One table drives sanitizing, counting, shape and validity together, so these functions have to
// agree on each input. Further tests go down to decodeUtf8, which takes a text and a position and
// returns code, length and validity; the caller moves on by that length, for broken sequences too.
// appendUtf8 is tested as its inverse. The last test places a single character at shifting offsets
// in long ASCII runs.
const std::string R(REPLACEMENT_UTF8);

struct SanitizeCase {
    const char* name;
    // A std::string and not a C string, because one case holds a NUL in the middle.
    std::string input;
    std::string output;
    std::size_t substitutes;
    Utf8Shape shape;
};

// A sequence that starts well and is then cut counts once: E2 82 before "A" gives one substitute.
// Where the second byte cannot follow the lead, each byte counts alone: E0 80 AF gives three,
// since E0 needs A0 to BF next. The same holds for surrogates (ED A0) and for codes above U+10FFFF
// (F4 90).
const SanitizeCase kSanitizeCases[] = {
    {"ascii", "plain text\t\n", "plain text\t\n", 0, Utf8Shape::Ascii},
    {"empty", "", "", 0, Utf8Shape::Ascii},
    {"cyrillic", "Привет", "Привет", 0, Utf8Shape::Utf8},
    {"greek", "Ελληνικά", "Ελληνικά", 0, Utf8Shape::Utf8},
    {"cjk", "日本語", "日本語", 0, Utf8Shape::Utf8},
    {"emoji_four_bytes", "a😀b", "a😀b", 0, Utf8Shape::Utf8},
    {"highest_code_point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", 0, Utf8Shape::Utf8},
    {"noncharacter_is_valid", "\xEF\xBF\xBF", "\xEF\xBF\xBF", 0, Utf8Shape::Utf8},
    {"latin1_bytes",
     "Gr\xFC\xDF"
     "e",
     "Gr" + R + R + "e", 2, Utf8Shape::NotUtf8},
    {"overlong_two_bytes", "\xC0\xAF", R + R, 2, Utf8Shape::NotUtf8},
    {"overlong_c1_lead", "\xC1\xBF", R + R, 2, Utf8Shape::NotUtf8},
    {"overlong_three_bytes", "\xE0\x80\xAF", R + R + R, 3, Utf8Shape::NotUtf8},
    {"overlong_four_bytes", "\xF0\x80\x80\xAF", R + R + R + R, 4, Utf8Shape::NotUtf8},
    {"surrogate", "a\xED\xA0\x80z", "a" + R + R + R + "z", 3, Utf8Shape::NotUtf8},
    {"above_u10ffff", "\xF4\x90\x80\x80", R + R + R + R, 4, Utf8Shape::NotUtf8},
    {"lead_f5", "\xF5\x80", R + R, 2, Utf8Shape::NotUtf8},
    {"bytes_fe_ff", "\xFE\xFF", R + R, 2, Utf8Shape::NotUtf8},
    {"lone_continuation",
     "a\x80"
     "b",
     "a" + R + "b", 1, Utf8Shape::NotUtf8},
    {"cut_at_end_three_bytes", "ok\xE2\x82", "ok" + R, 1, Utf8Shape::NotUtf8},
    {"cut_at_end_four_bytes", "\xF0\x9F\x98", R, 1, Utf8Shape::NotUtf8},
    {"cut_by_ascii",
     "\xE2\x82"
     "A",
     R + "A", 1, Utf8Shape::NotUtf8},
    {"cut_by_new_lead", "\xE2\xD0\x96", R + "Ж", 1, Utf8Shape::NotUtf8},
    {"valid_then_broken", "Привет \xFF", "Привет " + R, 1, Utf8Shape::NotUtf8},
    {"nul_kept", std::string("a\0b", 3), std::string("a\0b", 3), 0, Utf8Shape::Ascii},
};

class Sanitize : public testing::TestWithParam<SanitizeCase> {};

TEST_P(Sanitize, ReplacesEachBrokenSequenceOnce) {
    const SanitizeCase& c = GetParam();
    // No case expects 99, so a count that is not written fails even where 0 is right.
    std::size_t substitutes = 99;
    EXPECT_EQ(sanitizeUtf8(c.input, &substitutes), c.output);
    EXPECT_EQ(substitutes, c.substitutes);
    EXPECT_EQ(utf8Shape(c.input), c.shape);
    EXPECT_EQ(isValidUtf8(c.input), c.shape != Utf8Shape::NotUtf8);
    // Called without the counter, which is optional. The result must be valid for broken input as
    // well.
    EXPECT_TRUE(isValidUtf8(sanitizeUtf8(c.input)));
}

INSTANTIATE_TEST_SUITE_P(Cases, Sanitize, testing::ValuesIn(kSanitizeCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(DecodeUtf8, GivesCodePointsAndLengths) {
    // Characters of one, two, three and four bytes in a row, ten bytes in total.
    const std::string text = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    const char32_t codes[] = {0x41, 0xE9, 0x20AC, 0x1F600};
    const std::size_t lengths[] = {1, 2, 3, 4};
    std::size_t pos = 0;
    for (int i = 0; i < 4; ++i) {
        const Utf8Char c = decodeUtf8(text, pos);
        EXPECT_TRUE(c.valid);
        EXPECT_EQ(c.code, codes[i]);
        EXPECT_EQ(c.length, lengths[i]);
        // If one length were wrong, the next call would start inside a character, so each step
        // also checks the one before it.
        pos += c.length;
    }
    EXPECT_EQ(pos, text.size());
}

// The view ends inside a sequence whose rest lies in memory behind it: the decoder must stop at
// the view's end. The buffer is allocated to its exact size so that AddressSanitizer sees any
// read behind it as well.
TEST(DecodeUtf8, NeverReadsBehindTheText) {
    const char euro[] = "\xE2\x82\xAC";
    const Utf8Char cut = decodeUtf8(std::string_view(euro, 2), 0);
    EXPECT_FALSE(cut.valid);
    EXPECT_EQ(cut.code, REPLACEMENT_CHARACTER);
    // The length covers the two bytes that are there, not the three the lead byte announces. A
    // caller adding it lands exactly on the end of the text.
    EXPECT_EQ(cut.length, 2u);

    for (std::size_t size = 1; size <= 3; ++size) {
        auto exact = std::make_unique<char[]>(size);
        // Copies the bytes without a closing NUL, so nothing behind the view could stop a decoder
        // that looks for one.
        std::memcpy(exact.get(), "\xF0\x9F\x98", size);
        const std::string_view view(exact.get(), size);
        EXPECT_EQ(decodeUtf8(view, 0).length, size);
        EXPECT_EQ(sanitizeUtf8(view), R);
        EXPECT_EQ(utf8Shape(view), Utf8Shape::NotUtf8);
    }
}

TEST(AppendUtf8, RoundTripsEveryKindOfCodePoint) {
    // The step of 63 keeps the loop short and still varies the low six bits, the content of the
    // last byte: 63 and 64 share no factor, so 64 steps go through all their values.
    for (char32_t code = 0; code <= 0x10FFFF; code += 0x3F) {
        // Surrogates are no characters and do not come back as themselves; the next test covers
        // them.
        if (code >= 0xD800 && code <= 0xDFFF) continue;
        std::string text;
        appendUtf8(text, code);
        const Utf8Char c = decodeUtf8(text, 0);
        ASSERT_TRUE(c.valid) << std::hex << static_cast<unsigned>(code);
        EXPECT_EQ(c.code, code);
        EXPECT_EQ(c.length, text.size());
    }
}

TEST(AppendUtf8, InvalidCodePointsBecomeTheSubstitute) {
    // The first and the last surrogate, and the first number behind U+10FFFF.
    for (char32_t code : {char32_t{0xD800}, char32_t{0xDFFF}, char32_t{0x110000}}) {
        std::string text;
        appendUtf8(text, code);
        EXPECT_EQ(text, R) << std::hex << static_cast<unsigned>(code);
    }
}

TEST(Utf8Shape, LongAsciiRunsAroundOneCharacter) {
    // The eight-byte stride must not skip a multi-byte character at any alignment.
    for (std::size_t before = 0; before < 17; ++before) {
        const std::string text = std::string(before, 'x') + "ж" + std::string(9, 'y');
        EXPECT_EQ(utf8Shape(text), Utf8Shape::Utf8) << before;
        // The same places with a byte that is valid nowhere in UTF-8.
        EXPECT_EQ(utf8Shape(std::string(before, 'x') + "\xFF" + std::string(9, 'y')),
                  Utf8Shape::NotUtf8)
            << before;
    }
}

}  // namespace
}  // namespace tessa
