// Unicode case-insensitive comparison and search.
#include "text/case_fold.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tessa {
namespace {

// Checks case-insensitive search and comparison of UTF-8 text against fixed tables of patterns,
// texts and expected results. A pattern goes into a UnicodeMatcher, which is then asked either
// whether a text matches or at which byte the hit begins. Full case folding may change the number
// of characters, and a hit has to cover whole character clusters, so many rows pair texts of
// different lengths or accents. The later tests hold compareFolded to the order of the strings
// that foldCase returns.
struct MatchCase {
    const char* name;
    std::string pattern;
    std::string text;
    bool match;
};

const MatchCase kMatchCases[] = {
    {"ascii", "abc", "xABCy", true},
    {"ascii_absent", "abd", "xABCy", false},
    {"cyrillic_upper_finds_lower", "ПРИВЕТ", "Ну привет всем", true},
    {"cyrillic_lower_finds_upper", "привет", "НУ ПРИВЕТ", true},
    {"cyrillic_yo", "ёлка", "ЁЛКА", true},
    {"greek_final_sigma", "ΣΊΣΥΦΟΣ", "ο σίσυφος", true},
    {"german_sharp_s", "STRASSE", "Hauptstraße 1", true},
    {"sharp_s_pattern", "straße", "HAUPTSTRASSE", true},
    {"precomposed_finds_decomposed", "CAFÉ", "le cafe\u0301", true},
    {"decomposed_finds_precomposed", "cafe\u0301", "LE CAFÉ", true},
    {"base_letter_not_found_inside_cluster", "cafe", "le cafe\u0301", false},
    {"base_letter_not_found_in_precomposed", "cafe", "le café", false},
    {"ascii_pattern_in_mixed_text", "cafe", "un café, le cafe noir", true},
    {"kelvin_sign_folds_to_k", "k", "\u212A", true},
    {"kelvin_sign_in_a_word", "OK", "o\u212A", true},
    {"long_s_folds_to_s", "S", "\u017F", true},
    {"long_s_in_a_word", "this", "thi\u017F", true},
    {"capital_sharp_s_folds_to_ss", "ss", "\u1E9E", true},
    {"ligature_st", "st", "\uFB06", true},
    {"modifier_letter_keeps_a", "a", "\u1E9A", true},
    {"dotted_capital_i_is_i_with_mark", "i", "\u0130", false},
    {"kelvin_sign_after_cyrillic", "k", "\u0436\u212A", true},
    {"kelvin_sign_after_emoji", "OK", "\U0001F600o\u212A", true},
    {"ligature_after_cjk", "fi", "\u65E5\uFB01", true},
    {"sharp_s_after_cjk", "ss", "\u65E5\u00DF", true},
    {"greek_question_mark_is_semicolon", ";", "\u037E", true},
    {"ligature_holds_fi", "FI", "\uFB01", true},
    {"ascii_pattern_not_in_other_letters", "modem", "\u043Codem", false},
    {"cjk", "日本", "これは日本語", true},
    {"emoji_finds_skin_toned_form", "👍", "ok 👍🏽", true},
    {"zwj_sequence_part", "👩", "\U0001F468\u200D\U0001F469\u200D\U0001F467", true},
    {"broken_text_bytes", "abc",
     "\xFF"
     "ABC\xC3",
     true},
    {"non_ascii_pattern_in_ascii_text", "ж", "zh zh", false},
    {"negated_absent", "!привет", "hello", true},
    {"negated_present", "!ПРИВЕТ", "привет", false},
    {"negated_empty_text", "!abc", "", false},
    {"bang_alone_is_literal", "!", "wow!", true},
    {"escaped_bang", "\\!x", "a!X", true},
    {"empty_pattern", "", "anything", false},
};

class UnicodeMatch : public testing::TestWithParam<MatchCase> {};

TEST_P(UnicodeMatch, IgnoresCase) {
    const MatchCase& c = GetParam();
    // The matcher is built anew for each row, so no row can depend on an earlier text.
    EXPECT_EQ(UnicodeMatcher(c.pattern).matches(c.text), c.match);
}

INSTANTIATE_TEST_SUITE_P(Cases, UnicodeMatch, testing::ValuesIn(kMatchCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// One matcher over many texts, as a search runs it: the characters that fold to ASCII are still
// seen after ASCII texts and texts without them.
TEST(UnicodeMatcherReuse, FindsFoldedAsciiAfterOtherTexts) {
    const UnicodeMatcher ok("ok");
    const UnicodeMatcher last("LAST");
    const UnicodeMatcher xyz("xyz");
    // The second round repeats the same calls on the same matchers, so a result that depended on
    // earlier texts would show up here.
    for (int round = 0; round < 2; ++round) {
        EXPECT_FALSE(ok.matches("plain ascii"));
        EXPECT_FALSE(ok.matches("\u043F\u0440\u0438"));
        EXPECT_TRUE(ok.matches("O\u212A"));
        EXPECT_EQ(ok.find("ab o\u212A"), 3u);
        EXPECT_FALSE(last.matches("la\u0455t"));  // Cyrillic dze looks like s but is no s
        EXPECT_TRUE(last.matches("la\u017Ft"));
        // The offset counts bytes: é takes bytes 0 and 1, the blank is byte 2, so the hit begins
        // at 3.
        EXPECT_EQ(last.find("\u00E9 la\u017Ft"), 3u);
        EXPECT_TRUE(xyz.matches("\u00E9 XYZ"));
    }
}

TEST(UnicodeMatcherFind, GivesTheByteWhereTheHitBegins) {
    struct Case {
        const char* pattern;
        std::string text;
        std::size_t at;
    };
    // Offsets are bytes of the original text, not of its folded form. "Ну " is two letters of two
    // bytes and a blank, which gives 5.
    const Case cases[] = {
        {"ПРИВЕТ", "Ну привет", 5},
        {"ss", "Straße", 4},  // the hit begins at the sharp s
        {"world", "hello WORLD", 6},
        {"é", "cafe\u0301 ou café", 3},
        {"x", "abc", std::string_view::npos},
        {"!abc", "xyz", std::string_view::npos},  // find ignores the negation
    };
    for (const Case& c : cases)
        EXPECT_EQ(UnicodeMatcher(c.pattern).find(c.text), c.at) << c.pattern;
}

TEST(CompareFolded, EqualForCaseVariants) {
    const std::pair<std::string, std::string> same[] = {
        {"abc", "ABC"},         {"Straße", "STRASSE"}, {"привет", "ПРИВЕТ"},
        {"σίσυφος", "ΣΊΣΥΦΟΣ"}, {"é", "e\u0301"},      {"", ""},
    };
    for (const auto& [a, b] : same) {
        EXPECT_EQ(compareFolded(a, b), 0) << a << " / " << b;
        EXPECT_EQ(foldCase(a), foldCase(b)) << a << " / " << b;
    }
}

// The order is that of the folded texts, whichever path (ASCII or folding) a pair takes.
TEST(CompareFolded, OrdersAsTheFoldedTexts) {
    const std::vector<std::string> words = {"",     "a",    "B",       "ab", "Abc",    "абв",
                                            "АБГ",  "Ёлка", "ελλάδα",  "Ω",  "straße", "STRAX",
                                            "日本", "😀",    "z\u0301", "Z",  "\xFF",   "a\xFF"};
    // Comparison results may have any magnitude, so they are reduced to -1, 0 or 1 before they are
    // compared.
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (const std::string& a : words) {
        for (const std::string& b : words) {
            EXPECT_EQ(sign(compareFolded(a, b)), sign(foldCase(a).compare(foldCase(b))))
                << a << " / " << b;
            // Swapping the arguments must flip the sign. For a word paired with itself this leaves
            // 0 as the one possible result.
            EXPECT_EQ(sign(compareFolded(a, b)), -sign(compareFolded(b, a))) << a << " / " << b;
        }
    }
    // Raw bytes would order these the other way, as small а is D0 B0 and capital А is D0 90. After
    // folding the third letter decides, в before г.
    EXPECT_LT(compareFolded("абв", "АБГ"), 0);
    EXPECT_LT(compareFolded("Abc", "abd"), 0);
}

}  // namespace
}  // namespace tessa
