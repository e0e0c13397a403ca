// Display lines of letters: quote prefixes, line kinds, wrapping and reflow, kludge lines,
// rot13 and the display translation.
#include "ui/letter_lines.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "text/display_width.h"

namespace tessa {
namespace {

using namespace std::string_literals;

// A first line that makes a text UTF-8 beyond ASCII, and its display line.
const std::string kEAcute = "\xc3\xa9\n";
const std::string kEAcuteLine = "\xc3\xa9";

// Reduces the built lines to their text, so that a whole letter can be compared with a list of
// strings in one check.
std::vector<std::string> texts(const LetterLines& built) {
    std::vector<std::string> out;
    for (const ViewLine& l : built.lines) out.push_back(l.text);
    return out;
}

TEST(QuotePrefixTest, Cases) {
    struct {
        const char* line;
        bool arrowNoQuote;
        // The length runs up to and including the '>': "AB> quoted" gives 3. A result of 0 still
        // means a quote, one marked by ':' or '|' without a counted prefix; only -1 means no
        // quote.
        int prefix;
        const char* why;
    } cases[] = {
        {"> quoted", false, 1, "a leading '>'"},
        {"AB> quoted", false, 3, "initials before the '>'"},
        {"abcd> x", false, 5, "a '>' in the fifth column"},
        {"abcde> x", false, -1, "a '>' in the sixth column is no quote"},
        {"a<b> x", false, -1, "a '<' before the '>'"},
        {"-> arrow", false, 2, "an arrow counts as a quote by default"},
        {"-> arrow", true, -1, "an arrow is no quote with ArrowNoQuote"},
        {": colon", false, 0, "colon and blank"},
        {"| bar", false, 0, "bar and blank"},
        {":x", false, -1, "colon without a blank"},
        {"plain", false, -1, "plain text"},
        {"", false, -1, "empty line"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(quotePrefixLength(c.line, c.arrowNoQuote), c.prefix) << c.why;
}

TEST(ClassifyLineTest, KindsAndSignatureState) {
    struct {
        std::vector<const char*> lines;
        // One kind for each entry of lines, at the same index.
        std::vector<LineKind> kinds;
        const char* why;
    } cases[] = {
        {{"-- ", "bye", "John"},
         {LineKind::Signature, LineKind::Signature, LineKind::Signature},
         "the separator starts the signature"},
        {{"--", "bye"}, {LineKind::Text, LineKind::Text}, "two hyphens alone are no separator"},
        {{"-- x", "bye"}, {LineKind::Text, LineKind::Text}, "separator with more text"},
        {{"-- ", "sig", "--- Tosser 1.0", "after"},
         {LineKind::Signature, LineKind::Signature, LineKind::Tearline, LineKind::Text},
         "a tear line ends the signature"},
        {{"-- ", " * Origin: Somewhere (1:2/3)", "x"},
         {LineKind::Signature, LineKind::Origin, LineKind::Text},
         "an origin line ends the signature"},
        {{"-- ", "\x01PID: x", "x"},
         {LineKind::Signature, LineKind::Kludge, LineKind::Text},
         "a kludge line ends the signature"},
        {{"---", "~~~ x", "--- x"},
         {LineKind::Tearline, LineKind::Tearline, LineKind::Tearline},
         "tear line forms"},
        {{"... tagline text"}, {LineKind::Tagline}, "tagline"},
        {{"> q"}, {LineKind::Quoted}, "quote"},
    };
    for (const auto& c : cases) {
        // The flag is passed by reference and carries the signature from one line to the next, so
        // it starts afresh for each case but not for each line. "bye" is Signature after "-- " and
        // Text after "--" for this reason alone.
        bool signature = false;
        for (std::size_t i = 0; i < c.lines.size(); ++i)
            EXPECT_EQ(classifyLine(c.lines[i], signature, false, nullptr).kind, c.kinds[i])
                << c.why << " line " << i;
    }
}

TEST(ClassifyLineTest, QuotableFlagsAndTagline) {
    bool signature = false;
    std::string tagline;
    // A tagline may be quoted, and its text is stored without the leading "... ".
    EXPECT_TRUE(classifyLine("... Ducks are people too", signature, false, &tagline).quotable);
    EXPECT_EQ(tagline, "Ducks are people too");
    EXPECT_FALSE(classifyLine("--- x", signature, false, nullptr).quotable);
    EXPECT_FALSE(classifyLine(" * Origin: x", signature, false, nullptr).quotable);
    EXPECT_FALSE(classifyLine("-- ", signature, false, nullptr).quotable);
    // "signed" is ordinary text by itself. It is not quotable because the "-- " passed just before
    // left the signature flag set, so the order of these calls matters.
    EXPECT_FALSE(classifyLine("signed", signature, false, nullptr).quotable);
    // The string has 100 characters; 76 is the length that remains after the cut.
    const std::string long76(100, 'x');
    // The assignment inside the call clears the flag left by the lines above and still yields the
    // variable itself, as the reference parameter needs.
    classifyLine("... " + long76, signature = false, false, &tagline);
    EXPECT_EQ(tagline.size(), 76u);
}

// Two rules meet at the width of 10. "0123456789" before a line feed stays one line, with no empty
// line after it, but in "aaaa bbbbb c" the first two words also fill ten columns and "bbbbb" still
// moves down, since a blank follows it. In "aaaa bbbb cc\ndd\nee" the rest "cc" takes in "dd" but
// not "ee", although "cc dd ee" would need only eight columns.
TEST(BuildLettersLinesTest, WrappingCases) {
    struct {
        // A std::string and not a char pointer, because the NUL case needs the bytes behind the
        // NUL; its literal has the s suffix, without which the text would end at "one" before the
        // builder saw it.
        std::string text;
        int width;
        std::vector<std::string> lines;
        const char* why;
    } cases[] = {
        {"0123456789\nnext",
         10,
         {"0123456789", "next"},
         "a line of exactly the width followed by a line feed makes one line"},
        {"aaaa bbbb cccc", 10, {"aaaa bbbb", "cccc"}, "a line breaks at a blank"},
        {"aaaa bbbbb c",
         10,
         {"aaaa", "bbbbb c"},
         "a word ending exactly at the width moves down too"},
        {"abcdefghijklmnop", 10, {"abcdefghij", "klmnop"}, "a word longer than the width is cut"},
        {"aaaa bbbb cccc dddd\neeee\nffff",
         10,
         {"aaaa bbbb", "cccc dddd", "eeee ffff"},
         "a wrapped paragraph is reflowed with the lines that follow"},
        {"aaaa bbbb cc\ndd\nee", 10, {"aaaa bbbb", "cc dd", "ee"}, "one join per display line"},
        {"aaaa bbbb cc\n> quote",
         10,
         {"aaaa bbbb", "cc", "> quote"},
         "a quoted line is not joined"},
        {"aaaa bbbb cc\n\nnext",
         10,
         {"aaaa bbbb", "cc", "", "next"},
         "an empty line is not joined"},
        {"aaaa bbbb cc\n... tag", 10, {"aaaa bbbb", "cc", "... tag"}, "a tagline is not joined"},
        {"aaaa bbbb cc\n-- \nsig",
         10,
         {"aaaa bbbb", "cc", "-- ", "sig"},
         "a signature separator is not joined"},
        {"short\nlines\n", 10, {"short", "lines"}, "plain lines stay as they are"},
        {"a\tb", 20, {"a       b"}, "a tab goes to the next multiple of 8"},
        {"ab\r\ncd", 10, {"ab", "cd"}, "a CR before a line feed is dropped"},
        {"one\0two"s, 10, {"one"}, "a NUL ends the text"},
        {"text\n\n\n", 10, {"text"}, "empty lines at the end go when kludges are hidden"},
    };
    for (const auto& c : cases) {
        // The second option shows kludge lines; the fourth, left out here, makes the builder
        // measure by cells.
        const LetterLines built = buildLetterLines(c.text, LineOptions{c.width, false, false});
        EXPECT_EQ(texts(built), c.lines) << c.why;
        // ASCII takes one cell a byte: by cells the lines are the same. A first line with an
        // e acute makes the text UTF-8, which the builder would otherwise take by bytes.
        std::vector<std::string> lines = c.lines;
        // The accented line is too short to wrap, so it is not reflowed with the text behind it,
        // and the expected lines just move down by one.
        lines.insert(lines.begin(), kEAcuteLine);
        EXPECT_EQ(
            texts(buildLetterLines(kEAcute + c.text, LineOptions{c.width, false, false, true})),
            lines)
            << c.why << " (by cells)";
    }
}

// The letter itself is pure ASCII, so bytes and cells must give the same breaks. Widths start at
// 1, where even short words are cut, and reach 90, which covers many break positions that the
// hand-written cases leave out.
TEST(BuildLetterLinesTest, CellsAgreeWithBytesOnAsciiLetters) {
    // Kinds, quote prefixes and the tagline of a mixed letter, at every width.
    const std::string letter =
        "\x01MSGID: 2:240/1 1234abcd\nHello there, this paragraph is long enough to wrap on a "
        "narrow screen\nand goes on here\n\nAB> a quoted line that is long enough to wrap "
        "too\n -> an arrow\n\tindented\twith tabs\n... the tagline of the letter\n-- \nThe "
        "Signature\n--- Tosser 1.0\n * Origin: Somewhere (2:240/1)\n\x01PATH: 240/1\n";
    for (const bool kludges : {false, true}) {
        for (int width = 1; width <= 90; ++width) {
            const LineOptions bytes{width, kludges, true, false};
            const LineOptions cells{width, kludges, true, true};
            const LetterLines a = buildLetterLines(letter, bytes);
            // Only the cell build gets the accented line in front. It is checked and then removed,
            // so that index i means the same line in both results.
            LetterLines b = buildLetterLines(kEAcute + letter, cells);
            ASSERT_FALSE(b.lines.empty());
            EXPECT_EQ(b.lines[0].text, kEAcuteLine);
            b.lines.erase(b.lines.begin());
            // This has to be an ASSERT: the loop below uses the size of a to index b, which is
            // only valid once both have the same number of lines.
            ASSERT_EQ(texts(a), texts(b)) << "width " << width;
            for (std::size_t i = 0; i < a.lines.size(); ++i) {
                EXPECT_EQ(a.lines[i].kind, b.lines[i].kind) << width << ": " << a.lines[i].text;
                EXPECT_EQ(a.lines[i].quotePrefix, b.lines[i].quotePrefix) << width;
                EXPECT_EQ(a.lines[i].quotable, b.lines[i].quotable) << width;
            }
            EXPECT_EQ(a.tagline, b.tagline);
        }
    }
}

// The widths count cells, not bytes or characters. The six Cyrillic letters of the first case are
// twelve bytes but fit into 8, and a third wide character after two would need six cells of 5. In
// the emoji case "cd" moves down whole, although the emoji and "c" together would fill just the
// three cells.
TEST(BuildLetterLinesTest, Utf8LinesAreCutByCells) {
    struct {
        std::string text;
        int width;
        std::vector<std::string> lines;
        const char* why;
    } cases[] = {
        {"\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 \xd0\xbc\xd0\xb8\xd1\x80",
         8,
         {"\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82", "\xd0\xbc\xd0\xb8\xd1\x80"},
         "Cyrillic letters take one cell each, not two"},
        {"\xce\xb1\xce\xb2\xce\xb3 \xce\xb4\xce\xb5",
         5,
         {"\xce\xb1\xce\xb2\xce\xb3", "\xce\xb4\xce\xb5"},
         "Greek wraps at the blank"},
        {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe6\x97\xa5\xe6\x9c\xac",
         5,
         {"\xe6\x97\xa5\xe6\x9c\xac", "\xe8\xaa\x9e\xe6\x97\xa5", "\xe6\x9c\xac"},
         "a wide character that does not fit moves to the next line"},
        {"ab\xf0\x9f\x98\x80"
         "cd",
         3,
         {"ab", "\xf0\x9f\x98\x80", "cd"},
         "an emoji takes two cells and may stand on a line of its own"},
        {"cafe\xcc\x81 cafe\xcc\x81",
         5,
         {"cafe\xcc\x81", "cafe\xcc\x81"},
         "a combining accent stays with its letter"},
        {"a\xff"
         "b",
         10,
         {"a\xef\xbf\xbd"
          "b"},
         "a broken byte becomes a substitute"},
        {"\xd0\xb0\t\xd0\xb1", 20, {"\xd0\xb0       \xd0\xb1"}, "a tab counts cells"},
        {"\xd0\xb0\xd0\xb0\xd0\xb0 \xd0\xb1\xd0\xb1\n\xd0\xb2\xd0\xb2",
         5,
         {"\xd0\xb0\xd0\xb0\xd0\xb0", "\xd0\xb1\xd0\xb1 \xd0\xb2\xd0\xb2"},
         "a wrapped Cyrillic paragraph is reflowed"},
    };
    for (const auto& c : cases) {
        const LetterLines built =
            buildLetterLines(c.text, LineOptions{c.width, false, false, true});
        EXPECT_EQ(texts(built), c.lines) << c.why;
        // Checks the expected lines as well: a table entry wider than its own width would fail
        // here even if the builder agreed with it.
        for (const ViewLine& l : built.lines) EXPECT_LE(displayWidth(l.text), c.width) << c.why;
    }
}

TEST(BuildLetterLinesTest, Utf8QuotesAndTaglinesCountCharacters) {
    // Initials with accents: the '>' is the fourth character but lies at byte six.
    const LetterLines quoted =
        buildLetterLines("\xc3\x84\xc3\x96K> zitiert\n", LineOptions{80, false, false, true});
    ASSERT_EQ(quoted.lines.size(), 1u);
    EXPECT_EQ(quoted.lines[0].kind, LineKind::Quoted);
    // The limit on where the '>' may stand counts characters, but the prefix length stays in
    // bytes: two letters of two bytes, the "K" and the '>' make 6. Code that cuts the prefix off
    // the text can use it as an offset.
    EXPECT_EQ(quoted.lines[0].quotePrefix, 6);
    // Five Cyrillic letters fill the five characters by bytes would count only two and a half.
    EXPECT_EQ(quotePrefixLength("\xd0\xb0\xd0\xb1\xd0\xb2\xd0\xb3> x", false, true), 9);
    // One letter more puts the '>' in the sixth column, which is no quote, just as with "abcde> x"
    // in ASCII.
    EXPECT_EQ(quotePrefixLength("\xd0\xb0\xd0\xb1\xd0\xb2\xd0\xb3\xd0\xb4> x", false, true), -1);

    // The tagline keeps whole characters up to 76 cells.
    std::string wide;
    // Fifty characters of two cells and three bytes each, 100 cells in all and well over the
    // limit.
    for (int i = 0; i < 50; ++i) wide += "\xe6\x97\xa5";
    // At width 200 the line of 104 cells does not wrap, so the cut seen below comes from the
    // tagline limit alone.
    const LetterLines tagged =
        buildLetterLines("... " + wide, LineOptions{200, false, false, true});
    // 76 cells hold 38 of these characters, and 38 times 3 gives 114 bytes.
    EXPECT_EQ(tagged.tagline, wide.substr(0, 38 * 3));
}

TEST(BuildLetterLinesTest, ContinuationLinesTakeTheParagraphKind) {
    // "> aaaa bbbb" would take 11 columns, so the first line ends after "aaaa". "dddd next" would
    // fit with 9, but a quoted paragraph does not take in the unquoted line after it.
    const LetterLines built =
        buildLetterLines("> aaaa bbbb cccc dddd\nnext", LineOptions{10, false, false});
    ASSERT_EQ(texts(built), (std::vector<std::string>{"> aaaa", "bbbb cccc", "dddd", "next"}));
    EXPECT_EQ(built.lines[0].kind, LineKind::Quoted);
    EXPECT_EQ(built.lines[0].quotePrefix, 1);
    EXPECT_EQ(built.lines[1].kind, LineKind::Quoted);
    // Only the line that holds the '>' has a prefix. The continuation stays Quoted but has -1, so
    // the kind and not the prefix tells whether a line belongs to a quote.
    EXPECT_EQ(built.lines[1].quotePrefix, -1);
    EXPECT_EQ(built.lines[2].kind, LineKind::Quoted);
    EXPECT_EQ(built.lines[3].kind, LineKind::Text);
}

TEST(BuildLetterLinesTest, KludgeLinesHiddenOrShown) {
    const std::string text = "\x01MSGID: 1\nbody\n\x01PATH: 2\n\n";
    // Both kludge lines go, and so does the empty line behind the second one, which would
    // otherwise be left at the end of the letter.
    EXPECT_EQ(texts(buildLetterLines(text, LineOptions{20, false, false})),
              std::vector<std::string>{"body"});
    const LetterLines shown = buildLetterLines(text, LineOptions{20, true, false});
    // The same text now gives four lines: the two kludges, the body and the empty line at the end,
    // which is kept when kludges are shown.
    ASSERT_EQ(shown.lines.size(), 4u);
    EXPECT_EQ(shown.lines[0].kind, LineKind::Kludge);
    EXPECT_EQ(shown.lines[0].text, "\x01MSGID: 1");
    EXPECT_EQ(shown.lines[3].text, "");
    // A letter of nothing but hidden lines builds an empty list, not one blank line, so callers
    // must not count on a first line.
    EXPECT_TRUE(
        buildLetterLines("\x01ONLY\n\x01KLUDGES", LineOptions{20, false, false}).lines.empty());
}

TEST(BuildLetterLinesTest, ControlBytesAreKeptForTheScreenToShow) {
    // Escape sequences stay bytes of the line; the window layer draws each as a glyph.
    const LetterLines built = buildLetterLines("a\x1b[2Jb\x07", LineOptions{20, false, false});
    // The escape sequence neither breaks the line nor is taken out of it.
    ASSERT_EQ(built.lines.size(), 1u);
    EXPECT_EQ(built.lines[0].text, "a\x1b[2Jb\x07");
}

TEST(BuildLetterLinesTest, LongLetterEveryByteOnce) {
    std::string text;
    // Every number divisible by 7 ends a line, so after "word 0" a line holds seven entries. With
    // five-digit numbers that makes seven times ten bytes and six blanks, 76 in all, which fits
    // the width of 80.
    for (int i = 0; i < 20000; ++i) text += "word " + std::to_string(i) + (i % 7 ? " " : "\n");
    const LetterLines built = buildLetterLines(text, LineOptions{80, false, false});
    std::size_t words = 0;
    for (const ViewLine& l : built.lines) {
        EXPECT_LE(l.text.size(), 80u);
        // Counting the occurrences finds a lost entry as well as one shown twice, and the search
        // goes on one byte behind each hit.
        for (std::size_t at = l.text.find("word"); at != std::string::npos;
             at = l.text.find("word", at + 1))
            ++words;
    }
    EXPECT_EQ(words, 20000u);
}

TEST(Rot13Test, OnlyAsciiLettersTurn) {
    std::string text = "Hello, World! 123 \x84z";
    // Letters turn within their own case and wrap around at the end, so 'z' becomes 'm'. Digits,
    // punctuation and the byte 0x84 stay.
    rot13(text);
    EXPECT_EQ(text, "Uryyb, Jbeyq! 123 \x84m");
    // Thirteen is half of the alphabet, so a second turn restores the text and one function serves
    // both ways.
    rot13(text);
    EXPECT_EQ(text, "Hello, World! 123 \x84z");
}

}  // namespace
}  // namespace tessa
