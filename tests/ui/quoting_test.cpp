// Quoting a letter into a reply, defusing a forwarded one, the quote header and the quoted share.
#include "ui/quoting.h"

#include <gtest/gtest.h>

#include "app/files.h"

#include "ui/quote_header.h"

#include "tests/support/temp_dir.h"

namespace tessa {
namespace {

// Feeds hand-built body lines to the quoting code and compares the complete text that comes out.
// Three small builders set the flags that decide a line's fate: whether it may be quoted, whether
// it is a quote already, and where its quote mark ends. quoteBody drops the lines that may not be
// quoted, while defuseBody keeps them and alters those that look like tear or origin lines. The
// header expansion, the initials and the quoted share are checked on their own.
BodyLine plain(std::string text) {
    return {std::move(text), true, false, -1};
}
// PREFIX is the offset at which one more ">" goes in: 4 turns " AS> earlier" into " AS>> earlier",
// and 0 puts it in front of ": colon". A value of -1 marks a continuation without a quote mark of
// its own.
BodyLine quoted(std::string text, int prefix) {
    return {std::move(text), true, true, prefix};
}
BodyLine unquotable(std::string text) {
    return {std::move(text), false, false, -1};
}

TEST(QuoteHeaderTest, CodesAreReplaced) {
    QuoteFields f{"Ann Smith, 2:250/1", "Ann Marie Smith", "Bob Jones",
                  "01 Jan 26",          "Hello",           "2:250/1"};
    // @f and @t take the first word of a name, @F and @T the rest. "@@" gives one "@", while an
    // unknown code or an "@" at the end stays as written.
    struct Case {
        const char* templ;
        const char* expected;
    } cases[] = {
        {"-=> @O wrote to @R <=-@N", "-=> Ann Smith, 2:250/1 wrote to Bob Jones <=-\n"},
        {"On @D, @O wrote:@N", "On 01 Jan 26, Ann Smith, 2:250/1 wrote:\n"},
        {"@f|@F|@t|@T", "Ann|Marie Smith|Bob|Jones"},
        {"@S at @A", "Hello at 2:250/1"},
        {"a@@b@ c@xd", "a@b c@xd"},
        {"ends with @", "ends with @"},
    };
    for (const Case& c : cases) EXPECT_EQ(expandQuoteHeader(c.templ, f), c.expected) << c.templ;
}

TEST(QuoteHeaderTest, ExpansionIsCutTo255Characters) {
    QuoteFields f;
    f.subject = std::string(300, 's');
    // Two subjects of 300 characters make 600, so the limit has to hold for the whole expansion
    // and not for each field.
    EXPECT_EQ(expandQuoteHeader("@S@S", f).size(), QUOTE_HEADER_MAX);
}

TEST(QuotingTest, InitialsOfNames) {
    EXPECT_EQ(quoteInitials("Ann Smith"), " AS");
    // With three names the first two count, not the first and the last.
    EXPECT_EQ(quoteInitials("Ann Marie Smith"), " AM");
    // A single name gives its first two letters, or one if it has no more.
    EXPECT_EQ(quoteInitials("Dora"), " Do");
    EXPECT_EQ(quoteInitials("X"), " X");
}

TEST(QuotingTest, PlainQuotedAndUnquotableLines) {
    const std::vector<BodyLine> lines = {plain("Hello there"),      plain(""),
                                         quoted(" AS> earlier", 4), quoted(": colon", 0),
                                         plain("\x01MSGID: 1"),     unquotable("--- Tosser 1.0"),
                                         unquotable(" * Origin: x")};
    QuoteStyle style;
    style.initials = " BJ";
    // An empty line still gets the initials by default, the \x01 byte becomes a visible "@", and
    // both unquotable lines vanish.
    EXPECT_EQ(quoteBody(lines, style),
              " BJ> Hello there\n"
              " BJ> \n"
              " AS>> earlier\n"
              ">: colon\n"
              " BJ> @MSGID: 1\n");
    style.omitEmptyQuotes = true;
    style.noInitials = true;
    // The empty line loses its mark but keeps its line feed, so the paragraphs stay apart.
    EXPECT_EQ(quoteBody({plain("a"), plain(""), plain("b")}, style), "> a\n\n> b\n");
}

TEST(QuotingTest, ContinuationOfAWrappedQuotedLine) {
    // "rest" is the wrapped tail of the line before it. Quote gives it a mark without initials,
    // Permit joins it on with a blank, and Fold leaves it on a line of its own, unmarked.
    const std::vector<BodyLine> lines = {quoted(" AS> first part", 4), quoted("rest", -1),
                                         plain("after")};
    struct Case {
        OverlongMode mode;
        const char* expected;
    } cases[] = {
        {OverlongMode::Quote, " AS>> first part\n >> rest\n BJ> after\n"},
        {OverlongMode::Permit, " AS>> first part rest\n BJ> after\n"},
        {OverlongMode::Fold, " AS>> first part\nrest\n BJ> after\n"},
    };
    for (const Case& c : cases) {
        QuoteStyle style;
        style.initials = " BJ";
        style.overlong = c.mode;
        EXPECT_EQ(quoteBody(lines, style), c.expected);
    }
    EXPECT_EQ(overlongModeOf("permit"), OverlongMode::Permit);
    EXPECT_EQ(overlongModeOf("Fold"), OverlongMode::Fold);
    EXPECT_EQ(overlongModeOf("QUOTE"), OverlongMode::Quote);
    // A missing setting falls back to Quote; the names are matched without regard to case.
    EXPECT_EQ(overlongModeOf(nullptr), OverlongMode::Quote);
}

TEST(QuotingTest, DefusedTearAndOriginLines) {
    const std::vector<BodyLine> lines = {plain("text"),
                                         plain("-- not a signature line"),
                                         unquotable("--- Tosser 1.0"),
                                         unquotable(" * Origin: Somewhere (1:2/3)"),
                                         unquotable("-- "),
                                         unquotable("x")};
    // The flag decides, not the look: the quotable "-- not a signature line" passes unchanged. Of
    // the unquotable lines, "x" stays as it is, since it resembles neither a tear line nor an
    // origin line.
    EXPECT_EQ(defuseBody(lines),
              "text\n-- not a signature line\n-!- Tosser 1.0\n ! Origin: Somewhere (1:2/3)\n"
              "-! \nx\n");
}

TEST(QuotingTest, QuotedShareCountsWholeLines) {
    test::TempDir dir;
    // 60 quoted and 40 other characters, line feeds included.
    const std::string quotedPart =
        "> " + std::string(27, 'q') + "\n> " + std::string(27, 'q') + "\n";
    const std::string ownPart = std::string(39, 'o') + "\n";
    ASSERT_EQ(quotedPart.size() + ownPart.size(), 100u);
    struct Case {
        std::string text;
        int share;
    } cases[] = {{quotedPart + ownPart, 60},
                 {ownPart, 0},
                 {"", 0},
                 {"> all\n", 100},
                 // A line longer than 127 characters counts whole, as quoted when it begins so.
                 {"> " + std::string(200, 'x') + "\n" + std::string(49, 'y') + "\n", 80}};
    for (const Case& c : cases) {
        const std::string path = dir.write("reply.001", c.text).string();
        FilePtr file(std::fopen(path.c_str(), "rb"));
        ASSERT_TRUE(file);
        // In the last case the quoted line has 203 characters and the other 50; 203 of 253 is 80.2
        // percent, reported as 80.
        EXPECT_EQ(quotedShare(file.get(), false), c.share) << c.text;
    }
}

}  // namespace
}  // namespace tessa
