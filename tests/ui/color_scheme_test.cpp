// Colour settings: parsing, defaults, the attribute conversion and the selection bar.
#include "ui/color_scheme.h"

#include <gtest/gtest.h>

#include "ui/attributes.h"

namespace tessa {
namespace {

// Follows a colour from its setting to the screen. parseColor lays the words of a setting over a
// default ColorSpec, ColorScheme does so for the options of a store, toAttribute turns the result
// into a pair number with a bold flag, and highlight derives the selection bar from that. Most
// steps are checked by tables whose last field names the case. The installed scheme is shared
// state read by colorOf, and a test must let its scheme go so that the defaults apply again.
struct ParseCase {
    const char* text;
    // Supplies the parts that the text leaves empty or spells in an unknown way.
    ColorSpec fallback;
    ColorSpec expected;
    const char* why;
};

// Two different colours and bold set, so a part kept from the fallback can be told from one that
// was reset.
constexpr ColorSpec kCyanBlueBold = makeSpec(CYAN, BLUE, true);

// Words stand for foreground, background and attribute by position. "yellow,black,reverse" first
// gives yellow on black, then swaps to black on yellow and drops the bold of the fallback. In
// "BLUE ,red" the blank belongs to the word, which then matches no colour, so cyan stays and only
// the background changes.
const ParseCase kParseCases[] = {
    {"white,blue,bold", makeSpec(BLACK, BLACK, false), makeSpec(WHITE, BLUE, true), "all_three"},
    {"", kCyanBlueBold, kCyanBlueBold, "empty_keeps_default"},
    {"red", kCyanBlueBold, makeSpec(RED, BLUE, true), "one_word_is_foreground"},
    {",red", kCyanBlueBold, makeSpec(CYAN, RED, true), "leading_comma_sets_background"},
    {",,bold", makeSpec(CYAN, BLUE, false), makeSpec(CYAN, BLUE, true), "two_commas_bold"},
    {"yellow,black,reverse", kCyanBlueBold, makeSpec(BLACK, YELLOW, false), "reverse_swaps"},
    {"white,black,reverse", kCyanBlueBold, makeSpec(BLACK, WHITE, false), "reverse_clears_bold"},
    {"BLUE ,red", kCyanBlueBold, makeSpec(CYAN, RED, true), "trailing_blank_is_part_of_word"},
    {"  \tgreen,  white", kCyanBlueBold, makeSpec(GREEN, WHITE, true), "leading_blanks_skipped"},
    {"Magenta", kCyanBlueBold, makeSpec(MAGENTA, BLUE, true), "seven_letters_mixed_case"},
    {"MAGENTA1", kCyanBlueBold, kCyanBlueBold, "eight_letters_ignored"},
    {"purple,green,normal", kCyanBlueBold, makeSpec(CYAN, GREEN, false), "unknown_word_ignored"},
    {"red,green,blinking", kCyanBlueBold, makeSpec(RED, GREEN, true), "unknown_attribute"},
    {"red,green,bold,extra", makeSpec(CYAN, BLUE, false), makeSpec(RED, GREEN, true),
     "fourth_word_ignored"},
    {"red,", kCyanBlueBold, makeSpec(RED, BLUE, true), "comma_at_end"},
};

class ParseColorTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseColorTest, GivesExpectedSpec) {
    const ParseCase& c = GetParam();
    EXPECT_EQ(parseColor(c.text, c.fallback), c.expected) << "text \"" << c.text << '"';
}

INSTANTIATE_TEST_SUITE_P(Settings, ParseColorTest, testing::ValuesIn(kParseCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.why); });

TEST(ColorSchemeTest, DefaultsOfFirstLastAndSomeMiddleOptions) {
    EXPECT_EQ(defaultColor(Opt::MainBorder), makeSpec(BLUE, BLACK, true));
    EXPECT_EQ(defaultColor(Opt::MainBackground), makeSpec(WHITE, BLACK, false));
    EXPECT_EQ(defaultColor(Opt::LetterHeaderSubject), makeSpec(BLACK, CYAN, false));
    EXPECT_EQ(defaultColor(Opt::QueryBoxBorder), makeSpec(YELLOW, YELLOW, true));
    EXPECT_EQ(defaultColor(Opt::WarningText), makeSpec(WHITE, RED, true));
    EXPECT_EQ(defaultColor(Opt::Shadow), makeSpec(BLACK, BLACK, true));
}

TEST(ColorSchemeTest, SetOptionsReplaceTheirDefaultsWordByWord) {
    Options store;
    // One word replaces the foreground; the blue background and bold come from the default of this
    // option.
    store.set(Opt::ServiceList, "yellow");
    // The unknown word and the empty one leave both default colours, and reverse then swaps them.
    store.set(Opt::LetterText, "nonsense,,reverse");
    // An option set to empty text acts like one that was never set.
    store.set(Opt::WelcomeHeader, "");
    const ColorScheme scheme(store);
    EXPECT_EQ(scheme.spec(Opt::ServiceList), makeSpec(YELLOW, BLUE, true));
    // Reverse of the default white on black.
    EXPECT_EQ(scheme.spec(Opt::LetterText), makeSpec(BLACK, WHITE, false));
    EXPECT_EQ(scheme.spec(Opt::WelcomeHeader), defaultColor(Opt::WelcomeHeader));
    EXPECT_EQ(scheme.spec(Opt::HelpText), defaultColor(Opt::HelpText));
}

TEST(ColorSchemeTest, InstalledSchemeIsWhatColorOfAnswers) {
    Options store;
    store.set(Opt::InfoText, "red,green");
    {
        const ColorScheme scheme(store);
        // Building a scheme does not put it in use; until install is called, colorOf still answers
        // with the default.
        EXPECT_EQ(colorOf(Opt::InfoText), toAttribute(defaultColor(Opt::InfoText)));
        scheme.install();
        EXPECT_EQ(attrPair(colorOf(Opt::InfoText)), RED * 8 + GREEN);
        // The setting has no third word, so bold comes from the default.
        EXPECT_TRUE(colorOf(Opt::InfoText) & ATTR_BOLD);
    }
    // A destroyed scheme is no longer read.
    EXPECT_EQ(colorOf(Opt::InfoText), toAttribute(defaultColor(Opt::InfoText)));
}

struct AttributeCase {
    ColorSpec spec;
    // Foreground times 8 plus background, except that black on black and white on white trade
    // their numbers.
    int pair;
    bool bold;
    const char* why;
};

// BLUE is 1 and YELLOW 6, so blue on yellow is 1 * 8 + 6 = 14. Black on black would be 0, but pair
// 0 is the terminal's default colours, so it gets 63, and white on white, which would be 63, takes
// 0.
const AttributeCase kAttributeCases[] = {
    {makeSpec(BLUE, BLUE, false), 9, false, "blue_on_blue_pair_9"},
    {makeSpec(BLUE, YELLOW, true), 14, true, "blue_on_yellow_pair_14"},
    {makeSpec(BLACK, BLACK, false), 63, false, "black_on_black_pair_63"},
    {makeSpec(WHITE, WHITE, true), 0, true, "white_on_white_terminal_default"},
    {makeSpec(WHITE, BLACK, false), 56, false, "white_on_black"},
};

class ToAttributeTest : public testing::TestWithParam<AttributeCase> {};

TEST_P(ToAttributeTest, PairAndBold) {
    const Attr a = toAttribute(GetParam().spec);
    EXPECT_EQ(attrPair(a), GetParam().pair);
    EXPECT_EQ((a & ATTR_BOLD) != 0, GetParam().bold);
}

INSTANTIATE_TEST_SUITE_P(Specs, ToAttributeTest, testing::ValuesIn(kAttributeCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.why); });

struct BarCase {
    ColorSpec colour;
    ColorSpec bar;
    const char* why;
};

// A plain colour puts its background colour on white as text: cyan on blue gives blue on white. A
// bold one gives plain black on white. On a white background the bar must differ, so it goes black
// and the text keeps its colour, except black text, which turns white to stay readable. A black
// background gives bold black, shown as dark grey, on white.
const BarCase kBarCases[] = {
    {makeSpec(CYAN, BLUE, false), makeSpec(BLUE, WHITE, false), "plain_takes_background_on_white"},
    {makeSpec(YELLOW, BLUE, true), makeSpec(BLACK, WHITE, false), "bold_gives_black_on_white"},
    {makeSpec(BLUE, WHITE, false), makeSpec(BLUE, BLACK, false), "white_background_goes_black"},
    {makeSpec(BLACK, WHITE, true), makeSpec(WHITE, BLACK, true), "black_on_white_becomes_white"},
    {makeSpec(CYAN, BLACK, false), makeSpec(BLACK, WHITE, true), "black_background_dark_grey"},
};

class HighlightTest : public testing::TestWithParam<BarCase> {};

TEST_P(HighlightTest, SelectionBarFromColour) {
    const Attr line = toAttribute(GetParam().colour);
    // A line that is not selected must come back unchanged, flags included.
    EXPECT_EQ(highlight(line, false), line);
    EXPECT_EQ(highlight(line, true), toAttribute(GetParam().bar));
}

INSTANTIATE_TEST_SUITE_P(Colours, HighlightTest, testing::ValuesIn(kBarCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.why); });

// Both colours are the same here, so the bar is told from the line by bold alone, and the change
// has to work in both directions.
TEST(HighlightTest, BlackOnBlackTogglesBoldOnTheSamePair) {
    const Attr plain = toAttribute(makeSpec(BLACK, BLACK, false));
    const Attr bold = toAttribute(makeSpec(BLACK, BLACK, true));
    EXPECT_EQ(highlight(plain, true), bold);
    EXPECT_EQ(highlight(bold, true), plain);
}

}  // namespace
}  // namespace tessa
