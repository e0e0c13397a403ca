// Letter headers: clean-up of names and subjects, StripRe, attribute names, personal letters.
#include "core/letter_header.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>

#include "app/options.h"

#include "core/letter_date.h"
#include "core/mail_manager.h"

#include "tests/support/service_fixture.h"

namespace tessa {
namespace {

using namespace std::string_literals;

// Each test gets its own Options store, installed as the global one for as long as the fixture
// lives, and a manager that reads the same store. A test can therefore change an option at any
// point and build the next header with make() to see its effect.
class HeaderTest : public ::testing::Test {
  protected:
    // Members are built before this body runs, so options_ is complete when it is installed. The
    // store that was installed before is kept, because the destructor must put it back: otherwise
    // the global pointer would outlive options_ and dangle in the next test.
    HeaderTest() { previous_ = installOptions(&options_); }
    ~HeaderTest() override { installOptions(previous_); }

    // A header of no driver, with the options of a manager on options_.
    LetterHeader make(std::string_view from, std::string_view to, std::string_view subject) {
        // The null pointer after the flag is the address, and the three nullopts stand for reply
        // address, follow-up and references, in that order. Passing mgr_ is what makes StripRe and
        // the user's names take effect.
        return LetterHeader(&mgr_, 0, from, to, subject, "date", 1, 0, 0, 0, false, nullptr,
                            std::nullopt, std::nullopt, std::nullopt, nullptr);
    }

    // Must stay declared ahead of mgr_: members are built in this order and destroyed in reverse,
    // and mgr_ is constructed on options_ and sees options set later.
    Options options_;
    Options* previous_;
    MailManager mgr_{{}, options_};
};

using Kind = TextEncoding::Kind;

// One text and what must be left of it. The kind defaults to Console, so a row names it where the
// text is expected to be taken as UTF-8.
struct CleanCase {
    const char* name;
    std::string input;
    std::string cleaned;
    Kind kind = Kind::Console;
};
// A control byte turns into one blank, so the two in front of "[31mB" leave two. The NUL row needs
// the s suffix, or the string would already end at the NUL before reaching the header. In the
// UTF-8 cut row 253 bytes plus one two-byte character make 255, and the second character would
// reach 257, so it is dropped whole. The literal with \xaf is split because a hex escape swallows
// hex digits that follow it, and "b" is one.
const CleanCase kCleanCases[] = {
    {"Plain", "John Doe", "John Doe"},
    {"TabBecomesBlank", "John\tDoe", "John Doe"},
    {"ControlBytesBecomeBlanks", "A\x01\x1b[31mB", "A  [31mB"},
    {"TrailingBlanksCut", "Name   \t \r\n", "Name"},
    {"StopsAtNul", "Name\0garbage"s, "Name"},
    {"HighBytesKept", "J\xf6rg", "J\xf6rg"},
    {"OverlongCut", std::string(5000, 'x'), std::string(LETTER_NAME_MAX, 'x')},
    {"OverlongSingleByteTextCutAtTheBound", std::string(300, '\xe9'),
     std::string(LETTER_NAME_MAX, '\xe9')},
    // Undeclared text that is valid UTF-8 with multi-byte characters is taken as UTF-8.
    {"UndeclaredUtf8", "\u041f\u0440\u0438\u0432\u0435\u0442 \u65e5\u672c \U0001F600",
     "\u041f\u0440\u0438\u0432\u0435\u0442 \u65e5\u672c \U0001F600", Kind::Utf8},
    {"UndeclaredUtf8CutBetweenCharacters", std::string(253, 'x') + "\u00e9\u00e9",
     std::string(253, 'x') + "\u00e9", Kind::Utf8},
    // Broken UTF-8 is no UTF-8: the bytes stay, in the console set.
    {"BrokenUtf8StaysBytes", "caf\xc3 \xa9\xed\xa0\x80", "caf\xc3 \xa9\xed\xa0\x80"},
    {"OverlongFormStaysBytes",
     "a\xc0\xaf"
     "b",
     "a\xc0\xaf"
     "b"},
};
class CleanTest : public HeaderTest, public ::testing::WithParamInterface<CleanCase> {};
TEST_P(CleanTest, FromToAndSubjectAreCleaned) {
    const CleanCase& c = GetParam();
    // The same text goes into the three fields, so the shared encoding checked at the end can come
    // from this row's text alone.
    LetterHeader h = make(c.input, c.input, c.input);
    EXPECT_EQ(h.from(), c.cleaned);
    EXPECT_EQ(h.to(), c.cleaned);
    EXPECT_EQ(h.subject(), c.cleaned);
    EXPECT_EQ(h.fieldEncoding().kind, c.kind);
}
// The row's name becomes the test's name, so names must be unique in the table and consist of
// letters, digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Texts, CleanTest, ::testing::ValuesIn(kCleanCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Fields are tested several bytes at a time: a byte to clean, a NUL, an encoded word or a UTF-8
// character is found wherever it stands, at the start, inside or in the last bytes.
TEST_F(HeaderTest, EveryPlaceInAFieldIsLookedAt) {
    // Lengths up to 24 cover three eight-byte words with their partly filled tails. With each
    // place in each length tried, that makes 300 rounds (1 + 2 + ... + 24).
    for (std::size_t length = 1; length <= 24; ++length) {
        for (std::size_t at = 0; at < length; ++at) {
            // Names the round in a failure message, since the checks below are shared by all 300.
            SCOPED_TRACE("length " + std::to_string(length) + ", at " + std::to_string(at));
            const std::string plain(length, 'x');
            std::string control = plain;
            control[at] = '\x01';
            std::string blanked = plain;
            blanked[at] = ' ';
            // In the last place the control byte becomes a trailing blank, and those are cut: with
            // length 3 and place 2 the result is "xx", with length 1 it is empty.
            if (at + 1 == length) blanked.pop_back();
            EXPECT_EQ(make(control, "", "").from(), blanked);

            std::string nul = plain;
            nul[at] = '\0';
            // The text ends before the NUL, so place 0 must give an empty field although letters
            // follow.
            EXPECT_EQ(make(nul, "", "").from(), plain.substr(0, at));

            std::string eightBit = plain;
            // In UTF-8 the byte E9 opens a three-byte character. Here an "x" or the end follows,
            // so the text is not valid UTF-8 and must stay as it is, in the console set.
            eightBit[at] = '\xe9';
            LetterHeader console = make(eightBit, "", "");
            EXPECT_EQ(console.from(), eightBit);
            EXPECT_EQ(console.fieldEncoding().kind, Kind::Console);

            // One "x" gives way to a two-byte character, so the field is a byte longer than in the
            // other checks. At the last place substr(at + 1) starts exactly at the end, which is
            // allowed and gives an empty string.
            const std::string utf8 = plain.substr(0, at) + "\u00e9" + plain.substr(at + 1);
            LetterHeader unicode = make(utf8, "", "");
            EXPECT_EQ(unicode.from(), utf8);
            EXPECT_EQ(unicode.fieldEncoding().kind, Kind::Utf8);

            // The encoded word follows the letters without a blank between them and is still
            // decoded. Nothing is put behind it, so the word ends the field at each place.
            const std::string word = plain.substr(0, at) + "=?UTF-8?Q?=C3=A9?=";
            EXPECT_EQ(make(word, "", "").from(), plain.substr(0, at) + "\u00e9");
        }
    }
}

// The byte F6 of the ISO-8859-1 word comes out as a two-byte UTF-8 character. The header also
// remembers that the letter belongs to the ISO-8859-1 world, which decides how its undeclared
// 8-bit bytes are read later.
TEST_F(HeaderTest, EncodedWordsAreDecodedAndSetLatin1) {
    LetterHeader h = make("=?ISO-8859-1?Q?J=F6rg?= Bauer", "All", "Hi");
    EXPECT_EQ(h.from(), "J\u00f6rg Bauer");
    // The argument is that same ISO-8859-1 flag, and it takes part in the comparison, so this
    // checks kind and flag together.
    EXPECT_EQ(h.fieldEncoding(), TextEncoding::utf8(true));
    EXPECT_TRUE(h.latin1());
}

// The fields share one encoding: once one is UTF-8, the 8-bit bytes of the others are read in
// the letter's console set and converted, whichever field comes first.
TEST_F(HeaderTest, FieldsBecomeUtf8Together) {
    // The first three texts go in as raw bytes, and the members ending in 8 are the same fields as
    // expected in UTF-8. The raw bytes are of the IBM PC set: 94 is o-umlaut, 81 is u-umlaut, C4
    // and CD are a single and a double line.
    struct Case {
        const char* from;
        const char* to;
        const char* subject;
        const char* from8;
        const char* to8;
        const char* subject8;
    } cases[] = {
        {"J\x94rg", "All", "=?UTF-8?B?0J/RgNC40LLQtdGC?=", "J\u00f6rg", "All",
         "\u041f\u0440\u0438\u0432\u0435\u0442"},
        {"=?KOI8-R?Q?=F0=D2=C9=D7=C5=D4?=", "M\x81ller", "\xc4\xcd",
         "\u041f\u0440\u0438\u0432\u0435\u0442", "M\u00fcller", "\u2500\u2550"},
    };
    // In the first row the encoded word is the subject, behind the field that needs converting; in
    // the second it is the sender, ahead of them. Both orders must end the same way.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        LetterHeader h = make(c.from, c.to, c.subject);
        EXPECT_EQ(h.from(), c.from8);
        EXPECT_EQ(h.to(), c.to8);
        EXPECT_EQ(h.subject(), c.subject8);
        EXPECT_EQ(h.fieldEncoding().kind, Kind::Utf8);
    }
    // A field set later follows the fields' encoding.
    LetterHeader h = make("=?UTF-8?Q?=C3=A9?=", "All", "Hi");
    // The UTF-8 word made the console set ISO-8859-1.
    h.setTo("M\xfcller");
    // FC is u-umlaut in ISO-8859-1 but a different character in the IBM PC set, so this result
    // shows which set the setter used.
    EXPECT_EQ(h.to(), "M\u00fcller");
    LetterHeader plain = make("M\x81ller", "All", "Hi");
    // Setting one field can change the others: the sender was kept as a raw byte until now, and
    // this UTF-8 subject forces it to be converted too. E1 and E2 are alpha and beta in
    // ISO-8859-7.
    plain.setSubject("=?ISO-8859-7?Q?=E1=E2?=");
    EXPECT_EQ(plain.subject(), "\u03b1\u03b2");
    EXPECT_EQ(plain.from(), "M\u00fcller");
    EXPECT_EQ(plain.fieldEncoding().kind, Kind::Utf8);
}

// A field of UTF-8 grows when converted, and is cut at the bound between characters.
TEST_F(HeaderTest, ConvertedFieldStaysWithinTheBound) {
    // The 200 bytes fit before conversion, but each becomes a three-byte line character, 600 bytes
    // in all. The bound of 255 holds exactly 85 of them, so the length has to be checked again
    // after converting.
    LetterHeader h = make(std::string(200, '\xc4'), "All", "=?UTF-8?Q?=C3=A9?=");
    std::string lines;
    for (int i = 0; i < 85; ++i) lines += "\u2500";
    EXPECT_EQ(h.from(), lines);
}

TEST_F(HeaderTest, TextEncodingIsKeptCompactly) {
    LetterHeader h = make("a", "b", "c");
    EXPECT_EQ(h.textEncoding(), TextEncoding::console(false));
    // The true given here is not taken over. The flag belongs to the letter's console set, and
    // setting another kind leaves it alone, so it reads back as false.
    h.setTextEncoding(TextEncoding::other("KOI8-R", true));
    // The console set stays the letter's for the other kinds.
    EXPECT_EQ(h.textEncoding(), TextEncoding::other("KOI8-R", false));
    h.setTextEncoding(TextEncoding::utf8(true));
    EXPECT_EQ(h.textEncoding(), TextEncoding::utf8(false));
    // Setting a console encoding is what changes the flag, in contrast to the two calls before.
    h.setTextEncoding(TextEncoding::console(true));
    EXPECT_TRUE(h.latin1());
    EXPECT_EQ(h.textEncoding(), TextEncoding::console(true));
    // A list holds up to millions of headers: the encodings take no room of their own, and
    // the texts lie in a block of their own.
    EXPECT_LE(sizeof(LetterHeader), 88u);
}

// Long fields are decoded whole and bounded afterwards.
std::string repeated(std::string_view piece, int times, std::string_view separator = "") {
    std::string out;
    // The separator goes in front of each piece but the first, so five pieces get four separators
    // and no trailing blank that the clean-up would cut.
    for (int i = 0; i < times; ++i) out += std::string(i ? separator : "") + std::string(piece);
    return out;
}
// The input is longer than the bound in its raw form; shown is what has to remain once it is
// decoded and then cut.
struct BoundCase {
    const char* name;
    std::string input;
    std::string shown;
};
// In the first row a word takes 72 raw bytes, so five with four blanks make 364, but they decode
// to 5 * 36 = 180 and fit; the blanks between neighbouring words vanish. Cutting first at 255
// would break the fourth word. In the second row 264 raw bytes shrink to 246. In the third, 1 + 84
// * 3 = 253, and one more euro sign would reach 256. In the last, 51 * 5 = 255 fills the bound
// exactly.
const BoundCase kBoundCases[] = {
    // Five words of 30 characters, six of them umlauts in UTF-8: 180 bytes.
    {"FiveUtf8WordsShowAllTheirCharacters",
     repeated("=?UTF-8?Q?=C3=A4=C3=B6=C3=BC=C3=84=C3=96=C3=9Cabcdefghijklmnopqrstuvwx?=", 5, " "),
     repeated("\u00e4\u00f6\u00fc\u00c4\u00d6\u00dc"
              "abcdefghijklmnopqrstuvwx",
              5)},
    {"WordBehindTheBoundIsDecodedNotCut",
     std::string(240, 'x') + " =?ISO-8859-1?Q?J=F6rg?=", std::string(240, 'x') + " J\u00f6rg"},
    // "a" and 85 euro signs (three bytes each, which stay UTF-8): 256 bytes.
    {"BoundNeverSplitsACharacter",
     "=?UTF-8?Q?a" + repeated("=E2=82=AC", 85) + "?=", "a" + repeated("\xe2\x82\xac", 84)},
    // 51 times "\u00e9t\u00e9", five bytes each.
    {"DecodedTextLongerThanTheBoundIsCut", repeated("=?ISO-8859-1?Q?=E9t=E9?=", 100, " "),
     repeated("\u00e9t\u00e9", 51)},
};
class BoundTest : public HeaderTest, public ::testing::WithParamInterface<BoundCase> {};
TEST_P(BoundTest, FieldsAreBoundedAfterDecoding) {
    const BoundCase& c = GetParam();
    // Guards the table itself: a row that fits in its raw form could not tell decoding before the
    // cut from decoding after it.
    ASSERT_GT(c.input.size(), LETTER_NAME_MAX);
    LetterHeader h = make(c.input, c.input, c.input);
    EXPECT_EQ(h.from(), c.shown);
    EXPECT_EQ(h.to(), c.shown);
    EXPECT_EQ(h.subject(), c.shown);
    EXPECT_EQ(h.fieldEncoding().kind, Kind::Utf8);
    // Words in UTF-8 set this flag as well, not just those in ISO-8859-1.
    EXPECT_TRUE(h.latin1());
}
INSTANTIATE_TEST_SUITE_P(Texts, BoundTest, ::testing::ValuesIn(kBoundCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(HeaderTest, DecodedControlBytesAreCleanedToo) {
    // The word hides a tab and a line end that show up after decoding. The tab must become a blank
    // and the line end be cut, so cleaning has to come after decoding.
    LetterHeader h = make("=?ISO-8859-1?Q?a=09b=0D=0A?=", "All", "Hi");
    EXPECT_EQ(h.from(), "a b");
}

TEST_F(HeaderTest, DateAndExtraTextsAreOnlyBounded) {
    // The last three texts are reply address, follow-up and references. The s suffix again carries
    // the NUL into the header.
    LetterHeader h(nullptr, 0, "a", "b", "c", "1 Jan\t26  "s + std::string(200, 'd'), 1, 0, 0, 0,
                   false, nullptr, std::string(10000, 'r'), "group\tname"s, "<id@x>\0tail"s,
                   nullptr);
    // Unlike in a name or subject, the tab and the double blank survive.
    EXPECT_EQ(h.date().substr(0, 10), "1 Jan\t26  ");
    EXPECT_EQ(h.date().size(), LETTER_DATE_MAX);
    EXPECT_EQ(h.replyAddress()->size(), LETTER_EXTRA_MAX);
    EXPECT_EQ(*h.followupTo(), "group\tname");
    // A NUL still ends the text, though the tab in the line before is kept.
    EXPECT_EQ(*h.references(), "<id@x>");
}

// The expected time is in seconds since 1970 in UTC, or NO_DATE where the text gives no time.
struct DateTimeCase {
    const char* name;
    std::string date;
    std::int64_t time;
};
// A zone in the text is applied: 06:53:25 at -0800 is 14:53:25 UTC. The Fidonet and QWK forms have
// no zone, and their clock time is taken as UTC. February 30th must give NO_DATE and not roll over
// into March.
const DateTimeCase kDateTimeCases[] = {
    {"Internet", "Tue, 7 Jan 2003 06:53:25 -0800 (PST)", 1041951205},
    {"Fidonet", "01 Jan 99  12:34:56", 915194096},
    {"Qwk", "03-15-26 10:20", 1773570000},
    {"StopsAtNul", "03-15-26 10:20\0 99:99"s, 1773570000},
    {"Empty", "", NO_DATE},
    {"Garbage", "yesterday after lunch", NO_DATE},
    {"NoRealDay", "02-30-26 10:20", NO_DATE},
    // The time is read from the text kept and shown, cut at its bound.
    {"ReadFromTheKeptText", "03-15-26 10:20" + std::string(100, ' ') + "x", 1773570000},
};
class DateTimeTest : public HeaderTest, public ::testing::WithParamInterface<DateTimeCase> {};
TEST_P(DateTimeTest, DateIsReadOnceIntoATime) {
    const DateTimeCase& c = GetParam();
    LetterHeader h(nullptr, 0, "a", "b", "c", c.date, 1, 0, 0, 0, false, nullptr, std::nullopt,
                   std::nullopt, std::nullopt, nullptr);
    // On failure the message shows the date text the header kept, which may be shorter than the
    // one passed in.
    EXPECT_EQ(h.dateTime(), c.time) << h.date();
}
INSTANTIATE_TEST_SUITE_P(Dates, DateTimeTest, ::testing::ValuesIn(kDateTimeCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(HeaderTest, StripReRemovesEveryPrefixWhenSet) {
    options_.set(Opt::StripRe, "Yes");
    // The prefixes go one after the other, whatever their case, until none is left. In the next
    // check nothing is removed, because a prefix needs a blank behind the colon.
    EXPECT_EQ(make("a", "b", "RE: re: Re: word").subject(), "word");
    EXPECT_EQ(make("a", "b", "Re:word").subject(), "Re:word");
    // The option is looked at when a header is built, so the next line makes a new one.
    options_.set(Opt::StripRe, "No");
    EXPECT_EQ(make("a", "b", "RE: re: Re: word").subject(), "RE: re: Re: word");
}

// The options come from the manager only: the installed store is not read behind its back.
TEST_F(HeaderTest, HeaderWithoutAManagerStripsNothingAndIsPersonalToNobody) {
    options_.set(Opt::StripRe, "Yes");
    options_.set(Opt::LoginName, "John Doe");
    // The first argument, the manager, is null although options_ is installed with both options
    // set. A header that fell back on the installed store would show "word" and be personal.
    LetterHeader h(nullptr, 0, "a", "John Doe", "Re: word", "date", 1, 0, 0, 0, false, nullptr,
                   std::nullopt, std::nullopt, std::nullopt, nullptr);
    EXPECT_EQ(h.subject(), "Re: word");
    EXPECT_FALSE(h.isPersonal());
    // The same texts with a manager, to prove that the options do work and that the result above
    // comes from the missing manager.
    EXPECT_EQ(make("a", "John Doe", "Re: word").subject(), "word");
    EXPECT_TRUE(make("a", "John Doe", "Re: word").isPersonal());
}

TEST_F(HeaderTest, SettersCleanAsTheConstructorDoes) {
    // A plain "Y" counts as yes, too.
    options_.set(Opt::StripRe, "Y");
    LetterHeader h = make("a", "b", "c");
    // Both prefixes and the trailing tab and blank must go, leaving one letter. The encoded rules
    // of the constructor hold for the setters, so a header looks the same however its text
    // arrived.
    h.setSubject("Re: Re: x\t ");
    h.setFrom("Some\x07One  ");
    EXPECT_EQ(h.subject(), "x");
    EXPECT_EQ(h.from(), "Some One");
}

// A set of attribute bits and the line of names expected for it.
struct AttributeCase {
    const char* name;
    int attributes;
    const char* names;
};
// The names come in a fixed display order, which the third row pins down: Direct stands between
// Sent and w/File. A bit without a name adds neither text nor a stray blank. In the last row
// sixteen bits give thirteen names; private and the two unnamed bits are the ones that stay
// silent.
const AttributeCase kAttributeCases[] = {
    {"None", 0, ""},
    {"PrivateHasNoName", ATTR_PRIVATE, ""},
    {"CrashAndDirect", ATTR_CRASH | ATTR_DIRECT, "Crash Direct"},
    {"DirectRightAfterSent", ATTR_SENT | ATTR_DIRECT | ATTR_FILE, "Sent Direct w/File"},
    {"UnnamedBits", 0x2000 | 0x4000, ""},
    {"All", 0xFFFF, "Crash Rcvd Sent Direct w/File Trans Orphan K/Sent Local Hold Imm F/Req U/Req"},
};
// Needs no header and no options, since attributeNames works on the number alone.
class AttributeTest : public ::testing::TestWithParam<AttributeCase> {};
TEST_P(AttributeTest, NamesInDisplayOrder) {
    EXPECT_EQ(attributeNames(GetParam().attributes), GetParam().names);
}
INSTANTIATE_TEST_SUITE_P(Bits, AttributeTest, ::testing::ValuesIn(kAttributeCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(HeaderTest, PersonalByNameIgnoresCase) {
    options_.set(Opt::LoginName, "John Doe");
    EXPECT_TRUE(make("x", "JOHN DOE", "s").isPersonal());
    // The whole name has to match; one that merely begins with the user's name is somebody else's.
    EXPECT_FALSE(make("x", "John Doe Jr", "s").isPersonal());
    // The alias counts as a second name beside the login name, which is still set.
    options_.set(Opt::AliasName, "Jay");
    EXPECT_TRUE(make("x", "jay", "s").isPersonal());
}

TEST_F(HeaderTest, NobodyIsPersonalWithoutNames) {
    // The recipient is empty and no name has been set.
    EXPECT_FALSE(make("x", "", "s").isPersonal());
    // Now both names are set but empty. An empty recipient equals them, and that must still not
    // make the letter personal.
    options_.set(Opt::LoginName, "");
    options_.set(Opt::AliasName, "");
    EXPECT_FALSE(make("x", "", "s").isPersonal());
}

TEST_F(HeaderTest, AddressIsCopied) {
    NetAddress a;
    a.set("2:240/5");
    LetterHeader h(nullptr, 0, "a", "b", "c", "", 1, 0, 0, 0, false, &a, std::nullopt, std::nullopt,
                   std::nullopt, nullptr);
    // Changing the caller's address afterwards must not reach the header, which has to hold its
    // own copy and not the pointer it was given.
    a.set("1:1/1");
    EXPECT_EQ(h.address().format(false), std::optional<std::string>("2:240/5"));
}

// The texts share one block: changing, copying or moving a header keeps every other text, an
// empty extra text stays apart from a missing one, and an address keeps its numbers and text.
TEST_F(HeaderTest, TextsSurviveChangesCopiesAndMoves) {
    // This address has both numbers and a text, so the checks can see either of them get lost.
    NetAddress a;
    a.setNumbers(1, 2, 3, 4);
    a.set("someone@example.org");
    // Covers the three states of an extra text: the reply address is set, the follow-up is present
    // but empty, and the references are missing.
    LetterHeader h(nullptr, 0, "From Name", "To Name", "Subject", "Mon, 1 Jan 2024", 1, 0, 0, 0,
                   false, &a, "reply@x"s, ""s, std::nullopt, nullptr);
    // Joins the texts into one line. A missing extra text or address text shows as "-" and an
    // empty one as nothing, so "reply@x||-" tells the two apart.
    auto texts = [](const LetterHeader& l) {
        return std::string(l.from()) + "|" + std::string(l.to()) + "|" + std::string(l.subject()) +
               "|" + std::string(l.date()) + "|" + std::string(l.replyAddress().value_or("-")) +
               "|" + std::string(l.followupTo().value_or("-")) + "|" +
               std::string(l.references().value_or("-")) + "|" +
               (l.address().text() ? l.address().text() : "-");
    };
    EXPECT_EQ(texts(h), "From Name|To Name|Subject|Mon, 1 Jan 2024|reply@x||-|someone@example.org");
    EXPECT_TRUE(h.followupTo().has_value());
    EXPECT_EQ(h.address(), a);
    // Taken before the setters run, so the copy must go on showing the old recipient and subject,
    // independent of the block of h.
    LetterHeader copy = h;
    h.setTo("Another Reader");
    // The new text is longer than the old one, so the texts behind it have to move; date, reply
    // address and address text must come through unchanged.
    h.setSubject("A subject long enough to need a bigger block than before");
    EXPECT_EQ(texts(h),
              "From Name|Another Reader|A subject long enough to need a bigger block than "
              "before|Mon, 1 Jan 2024|reply@x||-|someone@example.org");
    EXPECT_EQ(texts(copy),
              "From Name|To Name|Subject|Mon, 1 Jan 2024|reply@x||-|someone@example.org");
    NetAddress b;
    b.setNumbers(2, 240, 5, 0);
    // The new address has numbers but no text. The old text must go with the old numbers, while
    // the sender in the same block stays.
    copy.setAddress(b);
    EXPECT_EQ(copy.address(), b);
    EXPECT_EQ(copy.address().text(), nullptr);
    EXPECT_EQ(copy.from(), "From Name");
    // From here on copy is moved from, and it is not read again until it has been assigned anew
    // below.
    LetterHeader moved = std::move(copy);
    EXPECT_EQ(moved.address(), b);
    // The first 33 characters reach from the sender into the date, up to the blank behind "Mon,
    // 1".
    EXPECT_EQ(texts(moved).substr(0, 33), "From Name|To Name|Subject|Mon, 1 ");
    copy = moved;
    // Move assignment onto a header that already holds texts. The assignment before it copied from
    // moved, so copy must keep "To Name" when moved takes over the texts of h.
    moved = std::move(h);
    EXPECT_EQ(moved.to(), "Another Reader");
    EXPECT_EQ(copy.to(), "To Name");
    // A header without any text.
    LetterHeader empty = make("", "", "");
    // Setting an empty text where no text exists yet is the smallest change a setter can face.
    empty.setFrom("");
    EXPECT_EQ(empty.from(), "");
    EXPECT_FALSE(empty.references().has_value());
}

// With a driver set the personal test follows the status word when the format sets it.
class PersonalStatusTest : public test::ServiceTest {};

TEST_F(PersonalStatusTest, PersonalBitDecidesWithPersonalStatus) {
    // This name matches neither recipient, so the expected answers can come from the status bit
    // alone.
    options_.set(Opt::LoginName, "Ann Smith");
    openService();
    LetterList& letters = openArea(1);
    // Letter 1 is to "You" and carries STATUS_PERSONAL; letter 0 is to "All".
    EXPECT_TRUE(letters.header(1).isPersonal());
    EXPECT_FALSE(letters.header(0).isPersonal());
}

// Replaces the fixture's manager with one whose format entry has just DRV_TEARLINE, thus without
// the flag for a personal status. The personal test then has to fall back on names.
class NamePersonalTest : public test::ServiceTest {
  protected:
    NamePersonalTest() {
        // Static, so that the table still exists after the constructor has returned.
        static const FormatEntry formats[] = {
            {"Test", test::recognizeTest, test::makeTestDrivers, DRV_TEARLINE},
        };
        // Has to happen before openService(), which the tests call themselves. The reply packer
        // had been given to the old manager, so the new one needs it again.
        mgr_ = std::make_unique<MailManager>(formats, options_);
        mgr_->setReplyPacker(&packer_);
    }
};

TEST_F(NamePersonalTest, NameDecidesWithoutPersonalStatus) {
    // Written in small letters while the letter says "You": the comparison ignores case on this
    // path as well.
    options_.set(Opt::LoginName, "you");
    openService();
    LetterList& letters = openArea(1);
    EXPECT_TRUE(letters.header(1).isPersonal());  // to "You"
    EXPECT_FALSE(letters.header(0).isPersonal());
}

TEST_F(PersonalStatusTest, RepliesKeepTheirSubjectUnderStripRe) {
    options_.set(Opt::StripRe, "Yes");
    openService();
    LetterList& echo = openArea(1);
    // Letter 2 comes with "RE: Zebra" from the driver, so this shows that StripRe is active before
    // the reply is looked at.
    EXPECT_EQ(echo.header(2).subject(), "Zebra");
    std::string file = (dir_ / "work" / "r1").string();
    // The reply's text must be there as a file, because addReply() is given its path.
    dir_.write("work/r1", "text");
    areas().addReply(1, "Me", "Ann", "Re: Zebra", 10, 0, nullptr, std::nullopt, std::nullopt, file,
                     4);
    // The reply was written to area 1 but is listed in area 0, the reply area. A reply is the
    // user's own letter, so its subject keeps the prefix there.
    LetterList& replies = openArea(0);
    // Stops the test here if the reply is missing, since header(0) would then ask for a letter
    // that does not exist.
    ASSERT_EQ(replies.count(), 1);
    EXPECT_EQ(replies.header(0).subject(), "Re: Zebra");
}

}  // namespace
}  // namespace tessa
