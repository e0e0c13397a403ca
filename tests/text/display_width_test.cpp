// Display width by grapheme cluster, cutting and padding to cells, and the viewer's wrap in cells.
#include "text/display_width.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "text/utf8.h"

namespace tessa {
namespace {

// Checks how many terminal cells a text takes and how lines are cut, padded and wrapped by that
// measure. The unit is the grapheme cluster: nextGrapheme finds its end, and marks, joined emoji
// and flags must stay whole in each operation built on cells. The tables give exact expected
// strings, and the tests also measure the results with displayWidth, so that the functions are
// checked against each other. CellLineFiller is driven step by step with one position that its
// calls share, and the last tests feed very long lines.
const std::string R(REPLACEMENT_UTF8);
const std::string kFamily = "👨\u200D👩\u200D👧";  // one ZWJ sequence

struct WidthCase {
    const char* name;
    std::string text;
    int cells;
};

// Regional indicators pair up from the left, so four of them are two flags and 4 cells, while a
// lone one takes 1. In the row of broken bytes, FF and the cut sequence E2 82 count as one cell
// each, which makes 3 with the letter.
const WidthCase kWidthCases[] = {
    {"ascii", "abc", 3},
    {"cyrillic", "Привет", 6},
    {"greek", "Ελληνικά", 8},
    {"latin1_letters", "Ã Õ Ø ð þ", 9},
    {"cjk", "日本語", 6},
    {"hangul", "한국어", 6},
    {"ideographic_space", "\u3000", 2},
    {"emoji", "😀", 2},
    {"zwj_family", kFamily, 2},
    {"flag", "🇩🇪", 2},
    {"two_flags", "🇩🇪🇫🇷", 4},
    {"lone_regional_indicator", "🇩", 1},
    {"heart_text_style", "\u2764", 1},
    {"heart_emoji_presentation", "\u2764\uFE0F", 2},
    {"keycap", "1\uFE0F\u20E3", 2},
    {"blank_with_presentation_selector", " \uFE0F", 1},
    {"skin_tone", "👍🏽", 2},
    {"combining_acute", "e\u0301", 1},
    {"precomposed_acute", "é", 1},
    {"three_marks_on_one_base", "a\u0301\u0308\u0323", 1},
    {"lone_mark_on_dotted_circle", "\u0301", 1},
    {"lone_skin_tone", "\U0001F3FD", 2},
    {"lone_keycap_mark", "\u20E3", 1},
    {"zero_width_space", "a\u200Bb", 2},
    {"control_byte_substitute",
     "\x01"
     "a",
     2},
    {"c1_control_substitute", "\u0085", 1},
    {"broken_bytes", "a\xFF\xE2\x82", 3},
    {"mark_after_broken_byte", "\xFF\u0301", 1},
    {"skin_tone_after_broken_byte", "\xFF\U0001F3FD", 2},
};

class DisplayWidth : public testing::TestWithParam<WidthCase> {};

TEST_P(DisplayWidth, CountsCellsByCluster) {
    EXPECT_EQ(displayWidth(GetParam().text), GetParam().cells);
    // Substitutes take the cells of the broken bytes they stand for.
    EXPECT_EQ(displayWidth(sanitizeUtf8(GetParam().text)), GetParam().cells);
}

INSTANTIATE_TEST_SUITE_P(Cases, DisplayWidth, testing::ValuesIn(kWidthCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(NextGrapheme, KeepsMarksJoinersAndFlagsTogether) {
    const std::string text = "e\u0301" + kFamily + "🇩🇪🇫🇷x\xFF";
    std::vector<std::string> clusters;
    for (std::size_t pos = 0; pos < text.size();) {
        const Grapheme g = nextGrapheme(text, pos);
        // Each step must move forward; without this assertion a cluster of zero length would keep
        // the loop running for good.
        ASSERT_GT(g.end, pos);
        clusters.push_back(text.substr(pos, g.end - pos));
        pos = g.end;
    }
    const std::vector<std::string> expected = {"e\u0301", kFamily, "🇩🇪", "🇫🇷", "x", "\xFF"};
    EXPECT_EQ(clusters, expected);
    // Starts at the last byte, the lone FF, which must be marked as broken although it forms a
    // cluster like any other.
    EXPECT_TRUE(nextGrapheme(text, text.size() - 1).broken);
}

struct FitCase {
    const char* name;
    std::string text;
    int cells;
    // Added only when text is cut off, and its width is taken from the available cells.
    const char* mark;
    std::string out;
};

// For "日本語" in 4 cells the mark leaves 3. The first character takes 2, the next does not fit, so a
// blank fills the gap and gives "日 >". A mark that is wider than all the cells is dropped.
const FitCase kFitCases[] = {
    {"padded", "abc", 5, "", "abc  "},
    {"cut", "abcdef", 4, "", "abcd"},
    {"cut_with_mark", "abcdef", 4, ">", "abc>"},
    {"fits_exactly_no_mark", "abcd", 4, ">", "abcd"},
    {"wide_not_split", "日本語", 5, "", "日本 "},
    {"wide_with_mark", "日本語", 5, ">", "日本>"},
    {"wide_with_mark_and_gap", "日本語", 4, ">", "日 >"},
    {"marks_stay_with_base", "e\u0301e\u0301", 1, "", "e\u0301"},
    {"emoji_sequence_whole", kFamily + "ab", 3, "", kFamily + "a"},
    {"cyrillic_with_ellipsis", "Привет мир", 7, "…", "Привет…"},
    {"broken_bytes_substituted",
     "a\xFF"
     "b",
     4, "", "a" + R + "b "},
    {"empty_text", "", 3, "", "   "},
    {"no_cells", "abc", 0, ">", ""},
    {"mark_wider_than_the_cells", "abc", 1, "日", "a"},
};

class FitToCells : public testing::TestWithParam<FitCase> {};

TEST_P(FitToCells, CutsAndPadsToExactlyTheCells) {
    const FitCase& c = GetParam();
    const std::string out = fitToCells(c.text, c.cells, c.mark);
    EXPECT_EQ(out, c.out);
    // Holds for each row whatever its expected text is, so a row with a wrong blank count is
    // caught as well.
    EXPECT_EQ(displayWidth(out), c.cells);
    EXPECT_TRUE(isValidUtf8(out));
}

INSTANTIATE_TEST_SUITE_P(Cases, FitToCells, testing::ValuesIn(kFitCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(PrefixByCells, StopsBeforeAClusterThatDoesNotFit) {
    // The letters take 2 cells and 日 would make 4, so the prefix ends after 2 bytes. With 4 cells
    // it fits, and its three bytes bring the count to 5.
    const CellPrefix p = prefixByCells("ab日本", 3);
    EXPECT_EQ(p.bytes, 2u);
    EXPECT_EQ(p.cells, 2);
    const CellPrefix q = prefixByCells("ab日本", 4);
    EXPECT_EQ(q.bytes, 5u);
    EXPECT_EQ(q.cells, 4);
}

struct WrapCase {
    const char* name;
    std::string line;
    int width;
    std::vector<std::string> lines;
};

// Blanks at a break are dropped, and so are those left at the end of a full line. A tab fills up
// to the next multiple of 8, so "a\tb" has seven blanks. Text without blanks may break between
// wide characters. A two-cell character on a line of one cell is still put out alone, since
// wrapping could not go on otherwise.
const WrapCase kWrapCases[] = {
    {"words", "hello world", 5, {"hello", "world"}},
    {"word_moves_to_next_line", "hello world foo", 8, {"hello", "world", "foo"}},
    {"long_word_cut", "abcdefghij", 4, {"abcd", "efgh", "ij"}},
    {"exact_edge", "abcde", 5, {"abcde"}},
    {"blanks_behind_a_full_line", "abcde   ", 5, {"abcde"}},
    {"full_line_ending_in_blanks", "f  ", 3, {"f"}},
    {"blank_with_mark_is_kept", "ab \u20E3cd", 3, {"ab", " \u20E3", "cd"}},
    // A mark behind a tab has no base: it is given one, so the blanks do not take it.
    {"mark_behind_tab", "a\t\u0301b", 10, {"a       \u25CC\u0301b"}},
    // As the viewer always did: a word touching the edge moves on even when a blank follows.
    {"word_at_edge_moves", "abc de fg", 6, {"abc", "de fg"}},
    {"blanks_after_break_skipped", "ab    cd", 3, {"ab", "cd"}},
    {"tab_stops", "a\tb", 10, {"a       b"}},
    {"tab_at_edge", "abcdefg\tx", 8, {"abcdefg", "x"}},
    {"cyrillic_words", "Привет мир", 8, {"Привет", "мир"}},
    {"greek_words", "Καλημέρα κόσμε", 10, {"Καλημέρα", "κόσμε"}},
    {"cjk_breaks_between_characters", "日本語のテキスト", 6, {"日本語", "のテキ", "スト"}},
    {"cjk_after_latin", "ab 日本語", 5, {"ab 日", "本語"}},
    {"wide_never_in_last_cell", "abcd日", 5, {"abcd", "日"}},
    {"combining_never_split", "e\u0301e\u0301e\u0301", 2, {"e\u0301e\u0301", "e\u0301"}},
    // A mark joins the ASCII letter in front of it, also at the end of a run of ASCII and at
    // the edge of the line.
    {"mark_on_ascii_at_the_edge", "abcde\u0301f", 5, {"abcde\u0301", "f"}},
    {"mark_on_ascii_behind_the_edge", "abcdef\u0301", 5, {"abcde", "f\u0301"}},
    {"mark_ends_ascii_word", "ab cde\u0301 f", 6, {"ab", "cde\u0301 f"}},
    // The same behind letters of other scripts, and a broken byte between two of them.
    {"mark_on_cyrillic_at_the_edge",
     "\u0430\u0430\u0430\u0430\u0438\u0306\u0431",
     5,
     {"\u0430\u0430\u0430\u0430\u0438\u0306", "\u0431"}},
    {"broken_byte_between_letters",
     "\u0436\xFF"
     "\u0436",
     10,
     {"\u0436" + R + "\u0436"}},
    {"zwj_sequences", kFamily + kFamily, 3, {kFamily, kFamily}},
    {"flags", "🇩🇪🇫🇷🇮🇹", 5, {"🇩🇪🇫🇷", "🇮🇹"}},
    {"broken_bytes",
     "ab\xFF"
     "cd",
     3,
     {"ab" + R, "cd"}},
    {"crlf_ends_line", "abc\r\n", 10, {"abc"}},
    {"empty", "", 10, {""}},
    {"wide_on_one_cell_line", "日x", 1, {"日", "x"}},
};

class WrapLine : public testing::TestWithParam<WrapCase> {};

TEST_P(WrapLine, BreaksAtWordsByCells) {
    const WrapCase& c = GetParam();
    const std::vector<std::string> lines = wrapLine(c.line, c.width);
    EXPECT_EQ(lines, c.lines);
    for (const std::string& line : lines) {
        // A line of one cell is exempt, because a wide character there has to exceed the width.
        if (c.width > 1) {
            EXPECT_LE(displayWidth(line), c.width) << line;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WrapLine, testing::ValuesIn(kWrapCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The filler as the viewer drives it over a paragraph of two source lines: the caller joins the
// second line to the wrapped first one.
TEST(CellLineFiller, JoinsASourceLineToAWrappedOne) {
    const std::string text = "один два три\nчетыре";
    CellLineFiller filler(9);
    std::size_t pos = 0;
    // "один два " fills all 9 cells, so the next letter does not fit. The call to breakLine then
    // ends the line at a word, and take hands it out.
    ASSERT_EQ(filler.fill(text, pos), CellLineFiller::Stop::Full);
    ASSERT_TRUE(filler.breakLine(text, pos));
    EXPECT_EQ(filler.take(), "один два");
    // The filler stops at the line feed without consuming it. The caller adds the joining blank
    // and steps over the byte itself, and only then fills on.
    ASSERT_EQ(filler.fill(text, pos), CellLineFiller::Stop::LineFeed);
    filler.joinBlank();
    ++pos;
    // "три " and the six letters of "четыре" need 10 cells, one more than there is, so the joined
    // line breaks between the two words.
    ASSERT_EQ(filler.fill(text, pos), CellLineFiller::Stop::Full);
    ASSERT_TRUE(filler.breakLine(text, pos));
    EXPECT_EQ(filler.take(), "три");
    EXPECT_EQ(filler.fill(text, pos), CellLineFiller::Stop::End);
    EXPECT_EQ(filler.take(), "четыре");
}

// Hostile lines: work must stay linear (a quadratic walk would not finish within the test's time).
TEST(HostileText, HundredThousandMarksOnOneCharacter) {
    std::string text = "a";
    for (int i = 0; i < 100000; ++i) text += "\u0301";
    EXPECT_EQ(nextGrapheme(text, 0).end, text.size());
    EXPECT_EQ(displayWidth(text), 1);
    const std::vector<std::string> lines = wrapLine(text + " b", 80);
    ASSERT_EQ(lines.size(), 1u);
    // Sizes are bytes: the mark-laden letter stays whole, and the blank and the b add 2.
    EXPECT_EQ(lines[0].size(), text.size() + 2);
    // The text is one cell wide, so two blanks pad it and the cut mark does not appear.
    EXPECT_EQ(fitToCells(text, 3, ">"), text + "  ");
}

TEST(HostileText, MillionWideCharactersOnOneLine) {
    std::string text;
    for (int i = 0; i < 1000000; ++i) text += "語";
    EXPECT_EQ(displayWidth(text), 2000000);
    const std::vector<std::string> lines = wrapLine(text, 80);
    // Each character takes 2 cells, so 40 fit on a line of 80 and a million of them make 25000
    // lines.
    ASSERT_EQ(lines.size(), 25000u);
    // Each character has three bytes. An assertion stops at the first wrong line instead of
    // reporting thousands of them.
    for (const std::string& line : lines) ASSERT_EQ(line.size(), 40u * 3);
}

}  // namespace
}  // namespace tessa
