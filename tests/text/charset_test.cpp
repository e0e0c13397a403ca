// Character-set tables, charset names and kludges, UTF-8 folding, case rules and search patterns.
#include "text/charset.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <optional>
#include <string>

namespace tessa {
namespace {

// The byte C converted by glibc's iconv from one single-byte set to another; nothing when the
// character has no place in the target set.
std::optional<unsigned char> iconvByte(const char* from, const char* to, unsigned char c) {
    // iconv_open takes the target set first and the source set second, the reverse of this
    // function's parameters.
    iconv_t cd = iconv_open(to, from);
    // A set that iconv does not know gives the same empty result as a character without a
    // counterpart, so a caller that skips empty results must first make sure that the set exists.
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    char in[1] = {static_cast<char>(c)};
    // Has room for more than one byte, so that a longer result can be recognized and refused by
    // its length.
    char out[8];
    // iconv moves the pointers it is given, so it gets these copies. The distance from out to outp
    // is then the number of bytes written.
    char* inp = in;
    char* outp = out;
    std::size_t inLeft = 1;
    std::size_t outLeft = sizeof out;
    std::size_t rc = iconv(cd, &inp, &inLeft, &outp, &outLeft);
    // Closed before the result is looked at, so that both returns below leave no descriptor open.
    iconv_close(cd);
    if (rc == static_cast<std::size_t>(-1) || outp - out != 1) return std::nullopt;
    return static_cast<unsigned char>(out[0]);
}

TEST(CharsetTables, BytesBelow0x80NeverChange) {
    for (int c = 0; c < 0x80; ++c) {
        EXPECT_EQ(ibmToLatin1(c), c);
        EXPECT_EQ(latin1ToIbm(c), c);
    }
}

// Every IBM PC character that ISO-8859-1 also has must become exactly that character (glibc's
// tables are the reference); 0xFF, the IBM PC no-break space, is shown as a plain blank.
TEST(CharsetTables, IbmLettersMatchTheirLatin1Forms) {
    // Byte 81, the u-umlaut, exists in both sets. If it has no counterpart here, the loop would
    // skip every byte and compare nothing.
    ASSERT_TRUE(iconvByte("CP437", "ISO-8859-1", 0x81).has_value()) << "iconv lacks CP437";
    int checked = 0;
    // Stops before 0xFF, whose expected blank differs from what iconv gives and is checked after
    // the loop.
    for (int c = 0x80; c < 0xFF; ++c) {
        std::optional<unsigned char> expected = iconvByte("CP437", "ISO-8859-1", c);
        if (!expected) continue;
        EXPECT_EQ(ibmToLatin1(c), *expected) << "IBM byte " << std::hex << c;
        ++checked;
    }
    EXPECT_GE(checked, 50);  // guards against an iconv that converts nothing
    EXPECT_EQ(ibmToLatin1(0xFF), 0x20);
}

TEST(CharsetTables, Latin1LettersWithAnIbmFormRoundTrip) {
    // Starts behind A0, the no-break space. Its IBM PC form is FF, and FF comes back as a plain
    // blank, so it would fail the round trip.
    for (int c = 0xA1; c <= 0xFF; ++c) {
        std::optional<unsigned char> ibm = iconvByte("ISO-8859-1", "CP437", c);
        if (!ibm) continue;
        EXPECT_EQ(latin1ToIbm(c), *ibm) << "Latin-1 byte " << std::hex << c;
        // The comparison with iconv covers one direction; this line makes sure that the two tables
        // agree with each other.
        EXPECT_EQ(ibmToLatin1(latin1ToIbm(c)), c) << "Latin-1 byte " << std::hex << c;
    }
}

TEST(CharsetTables, LookAlikesAndLostAccents) {
    struct Case {
        unsigned char from;
        bool fromLatin1;
        unsigned char to;
    };
    const Case cases[] = {
        {0x81, false, 0xFC},  // u-umlaut
        {0xC4, false, '-'},   // box-drawing horizontal line
        {0xB3, false, '|'},   // box-drawing vertical line
        {0xDB, false, '#'},   // full block
        {0xC0, true, 'A'},    // A-grave has no IBM PC form
        {0xA7, true, 0x15},   // section sign lives among the IBM PC control glyphs
        {0x80, true, 0xEE},
    };
    // The third argument names the target set and is the inverse of the source flag, so each row
    // crosses from one set to the other. The int cast makes a failure print a number instead of a
    // raw byte.
    for (const Case& c : cases)
        EXPECT_EQ(translateChar(c.from, c.fromLatin1, !c.fromLatin1), c.to) << int(c.from);
}

TEST(ConsoleTranslation, ToggleInvertsTheAssumedSet) {
    const std::string ibmText = "\x81\xC4 x";
    // The first flag says that the console shows Latin-1, the second is the toggle.
    ConsoleCharset latin1Console{true, false};
    std::string shown = ibmText;
    // The text is converted in place, which is why shown is filled again before each further call.
    // Here 81 becomes FC, the line character C4 becomes a hyphen, and the ASCII tail stays.
    toDisplay(shown, false, latin1Console);
    EXPECT_EQ(shown, "\xFC- x");

    // A Latin-1 letter on a Latin-1 console stays; after the C key it is read as IBM PC text.
    std::string latin1Text = "\xE9\x81";
    shown = latin1Text;
    toDisplay(shown, true, latin1Console);
    EXPECT_EQ(shown, latin1Text);
    shown = latin1Text;
    // With the toggle on, text marked as Latin-1 is read as IBM PC text and so has to be
    // translated for the Latin-1 console.
    toDisplay(shown, true, ConsoleCharset{true, true});
    // The empty string in front makes this a string concatenation; two chars alone would be added
    // as integers.
    EXPECT_EQ(shown, std::string() + char(ibmToLatin1(0xE9)) + char(ibmToLatin1(0x81)));
    EXPECT_EQ(charToDisplay(0xE9, true, ConsoleCharset{true, true}), ibmToLatin1(0xE9));
}

TEST(ConsoleTranslation, TypedTextGoesToTheLetterSetIgnoringTheToggle) {
    ConsoleCharset ibmConsole{false, true};
    std::string typed = "\x84pfel";  // a-umlaut on an IBM PC console
    toLetterCharset(typed, true, ibmConsole);
    EXPECT_EQ(typed, "\xE4pfel");
    // The letter and the console both use the IBM PC set, so the byte stays. If the toggle counted
    // here, it would be converted.
    EXPECT_EQ(charToLetterCharset(0x84, false, ibmConsole), 0x84);
}

TEST(CharsetNames, ConsoleCharsetValue) {
    EXPECT_TRUE(isLatin1Name("LATIN-1"));
    EXPECT_TRUE(isLatin1Name("latin-1"));
    EXPECT_FALSE(isLatin1Name("IBMPC"));
    EXPECT_FALSE(isLatin1Name(""));
    EXPECT_FALSE(isLatin1Name(nullptr));
}

TEST(CharsetNames, ContentTypeCharset) {
    struct Case {
        const char* value;
        bool found;
        const char* name;
    };
    // Names are matched without regard to case. ISO-8859-16 must be refused although it begins
    // with the listed name ISO-8859-1.
    const Case cases[] = {
        {"text/plain; charset=ISO-8859-15", true, "ISO-8859-15"},
        {"text/plain; charset=iso-8859-1", true, "ISO-8859-1"},
        {"text/plain; CHARSET= \"utf-8\"", true, "UTF-8"},
        {"text/plain; charset=us-ascii", true, "US-ASCII"},
        {"text/plain; charset=x-cp437", true, "X-CP437"},
        {"text/plain; charset=ISO-8859-16", false, nullptr},
        {"text/plain; charset=koi8-r", false, nullptr},
        {"text/plain", false, nullptr},
    };
    for (const Case& c : cases) {
        // Both flags start as false, so for an unknown charset the check below shows that latin1
        // was not switched on.
        bool latin1 = false;
        bool singleByte = false;
        bool found = parseContentTypeCharset(c.value, latin1, singleByte);
        EXPECT_EQ(found, c.found) << c.value;
        if (!c.found) {
            EXPECT_FALSE(latin1) << c.value;
            continue;
        }
        // Looks up the table entry by the expected name, so the parsed flags are compared with the
        // table's own values and not with copies kept in this test.
        const CharsetName* entry = matchCharsetName(c.name, false);
        ASSERT_NE(entry, nullptr);
        // Names can be prefixes of each other, so this makes sure that ISO-8859-15 did not stop at
        // the entry for ISO-8859-1.
        EXPECT_STREQ(entry->name, c.name);
        EXPECT_EQ(latin1, entry->latin1) << c.value;
        EXPECT_EQ(singleByte, entry->singleByte) << c.value;
    }
}

TEST(CharsetNames, EncodedWordNeedsQuestionMark) {
    // With true, a question mark must follow the name directly, as in an encoded word. With false,
    // text behind the name is accepted, so "utf-8x" still matches.
    EXPECT_NE(matchCharsetName("utf-8?q?", true), nullptr);
    EXPECT_EQ(matchCharsetName("utf-8x?q?", true), nullptr);
    EXPECT_NE(matchCharsetName("utf-8x", false), nullptr);
    EXPECT_STREQ(matchCharsetName("ISO-8859-15?Q?", true)->name, "ISO-8859-15");
}

TEST(CharsetKludge, SetsClearsOrLeavesTheFlag) {
    struct Case {
        const char* text;
        char marker;
        bool before;
        bool after;
    };
    // A set that is neither Latin-1 nor IBM PC, such as CP866, leaves the flag as it was, and so
    // does a text without a kludge. A line counts only if it starts with the marker passed in. The
    // literals are split behind \x01 because C is a hex digit.
    const Case cases[] = {
        {"\x01"
         "CHRS: LATIN-1 2\nHello",
         '\x01', false, true},
        {"Hi\n\x01"
         "CHRS: IBMPC 2\n",
         '\x01', true, false},
        {"\x01"
         "CHRS: CP866 2\n",
         '\x01', true, true},
        {"\x01"
         "CHARSET: latin-1\n",
         '\x01', false, true},
        {"\x02"
         "CHRS: LATIN-1 2\n",
         '\x01', false, false},
        {"\x02"
         "CHRS: LATIN-1 2\n",
         '\x02', false, true},
        {"no kludge", '\x01', true, true},
    };
    for (const Case& c : cases) {
        // The flag is both input and output, so each row starts from its own earlier value.
        bool latin1 = c.before;
        findCharsetKludge(c.text, c.marker, latin1);
        EXPECT_EQ(latin1, c.after) << c.text;
    }
}

TEST(Utf8Folding, FoldsOnlyTwoByteLatin1Sequences) {
    struct Case {
        const char* in;
        const char* out;
    };
    // C3 A4 folds to E4: the low two bits of C3 give C0, and the low six bits of A4 add 24. A lead
    // byte without a continuation byte behind it, as in C3 41 or a C3 at the end, stays.
    const Case cases[] = {
        {"\xC3\xA4", "\xE4"},     {"\xE2\x82\xAC", "\xE2\x82\xAC"},  // three-byte sequence stays
        {"\xC3\x41", "\xC3\x41"}, {"\xC2\xA0x\xC3\xBF", "\xA0x\xFF"}, {"\xC3", "\xC3"},
    };
    for (const Case& c : cases) {
        std::string text = c.in;
        // Returns how many bytes the text lost. C2 A0 x C3 BF shrinks from five bytes to three,
        // which gives 2.
        std::size_t removed = foldUtf8(text);
        EXPECT_EQ(text, c.out);
        EXPECT_EQ(removed, std::string(c.in).size() - text.size());
    }
}

TEST(Utf8Folding, KludgeLinesStayUnchanged) {
    // The second line begins with 01 and keeps its two-byte letter, while the lines around it are
    // folded. Neither the empty line nor the missing line feed at the end stops the folding.
    std::string text =
        "K\xC3\xA4se\n\x01"
        "X: \xC3\xA4\n\xC3\xBC"
        "ber\n\nend\xC3\xA4";
    foldUtf8Lines(text);
    EXPECT_EQ(text,
              "K\xE4se\n\x01"
              "X: \xC3\xA4\n\xFC"
              "ber\n\nend\xE4");
}

TEST(CaseRules, AsciiWithoutPairs) {
    EXPECT_EQ(caseFold('Q', ""), 'q');
    EXPECT_EQ(caseRaise('q', ""), 'Q');
    EXPECT_EQ(caseFold(0x8E, ""), 0x8E);
    EXPECT_EQ(compareNoCase("Hello", "hELLO", 5, ""), 0);
    EXPECT_LT(compareNoCase("abc", "abd", 3, ""), 0);
    // The limit of 3 ends the comparison before the differing fourth letters.
    EXPECT_EQ(compareNoCase("abcX", "abcY", 3, ""), 0);
    EXPECT_LT(compareNoCase("ab", "abc", 5, ""), 0);  // the end of A is a folded NUL
    EXPECT_GT(compareNoCase("abc", "ab", 5, ""), 0);
}

TEST(CaseRules, NationalPairs) {
    // Each pair holds the upper-case byte and then its lower-case byte, so 8E folds to 84 and 94
    // is raised to 99. ASCII letters need no entry.
    const std::string_view pairs = "\x8E\x84\x99\x94";  // IBM PC A-umlaut/a-umlaut, O/o-umlaut
    EXPECT_EQ(caseFold(0x8E, pairs), 0x84);
    EXPECT_EQ(caseRaise(0x94, pairs), 0x99);
    EXPECT_EQ(caseFold('K', pairs), 'k');
    EXPECT_EQ(compareNoCase("\x8E"
                            "rger",
                            "\x84RGER", 5, pairs),
              0);
    EXPECT_NE(compareNoCase("\x8E"
                            "rger",
                            "\x94rger", 5, pairs),
              0);
    // A search for the lower-case form finds the upper-case one, and the other way round.
    EXPECT_EQ(findNoCase("Der \x8E"
                         "rger",
                         "\x84rg", pairs),
              4u);
    EXPECT_EQ(findNoCase("sch\x94n", "\x99N", pairs), 3u);
    EXPECT_EQ(matchPattern("sch\x94n", parsePattern("\x99N"), pairs), 3u);
}

TEST(CaseRules, FindNoCase) {
    EXPECT_EQ(findNoCase("Hello World", "world", ""), 6u);
    EXPECT_EQ(findNoCase("Hello World", "WORLDS", ""), std::string_view::npos);
    // The attempt at 0 fails on its third letter, and the hit begins at 1, inside the stretch
    // already compared. A search that resumed behind the failed attempt would miss it.
    EXPECT_EQ(findNoCase("aaab", "AAB", ""), 1u);
    // An empty pattern finds nothing, instead of matching at 0.
    EXPECT_EQ(findNoCase("anything", "", ""), std::string_view::npos);
    EXPECT_EQ(findNoCase("", "x", ""), std::string_view::npos);
}

TEST(CaseRules, SearchPatterns) {
    struct Case {
        const char* pattern;
        bool negated;
        const char* text;
    };
    // A leading ! negates only if text follows it. A backslash is removed in front of ! or another
    // backslash and kept in front of other characters, as \x shows.
    const Case parsed[] = {
        {"!spam", true, "spam"}, {"!", false, "!"},     {"\\!spam", false, "!spam"},
        {"\\\\x", false, "\\x"}, {"\\x", false, "\\x"}, {"plain", false, "plain"},
        {"", false, ""},
    };
    for (const Case& c : parsed) {
        SearchPattern p = parsePattern(c.pattern);
        EXPECT_EQ(p.negated, c.negated) << c.pattern;
        EXPECT_EQ(p.text, c.text) << c.pattern;
    }
    EXPECT_EQ(matchPattern("buy SPAM now", parsePattern("spam"), ""), 4u);
    EXPECT_EQ(matchPattern("buy SPAM now", parsePattern("!spam"), ""), std::string_view::npos);
    // A negated pattern has no place of its own, so a text without the word reports 0 as its hit.
    // An empty text gives no hit even then.
    EXPECT_EQ(matchPattern("hello", parsePattern("!spam"), ""), 0u);
    EXPECT_EQ(matchPattern("", parsePattern("!spam"), ""), std::string_view::npos);
    EXPECT_EQ(matchPattern("say !spam", parsePattern("\\!spam"), ""), 4u);
}

}  // namespace
}  // namespace tessa
