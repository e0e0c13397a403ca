// Letter headers: clean-up of names and subjects, StripRe, attribute names, personal letters.
#include "core/letter_header.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>

#include "app/options.h"

#include "core/letter_date.h"

#include "tests/support/service_fixture.h"

namespace tessa {
namespace {

using namespace std::string_literals;

class HeaderTest : public ::testing::Test {
  protected:
    HeaderTest() { previous_ = installOptions(&options_); }
    ~HeaderTest() override { installOptions(previous_); }

    LetterHeader make(std::string_view from, std::string_view to, std::string_view subject) {
        return LetterHeader(nullptr, 0, from, to, subject, "date", 1, 0, 0, 0, false, nullptr,
                            std::nullopt, std::nullopt, std::nullopt, nullptr);
    }

    Options options_;
    Options* previous_;
};

struct CleanCase {
    const char* name;
    std::string input;
    std::string cleaned;
};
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
};
class CleanTest : public HeaderTest, public ::testing::WithParamInterface<CleanCase> {};
TEST_P(CleanTest, FromToAndSubjectAreCleaned) {
    const CleanCase& c = GetParam();
    LetterHeader h = make(c.input, c.input, c.input);
    EXPECT_EQ(h.from(), c.cleaned);
    EXPECT_EQ(h.to(), c.cleaned);
    EXPECT_EQ(h.subject(), c.cleaned);
}
INSTANTIATE_TEST_SUITE_P(Texts, CleanTest, ::testing::ValuesIn(kCleanCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(HeaderTest, EncodedWordsAreDecodedAndSetLatin1) {
    LetterHeader h = make("=?ISO-8859-1?Q?J=F6rg?= Bauer", "All", "Hi");
    EXPECT_EQ(h.from(), "J\xf6rg Bauer");
    EXPECT_TRUE(h.latin1());
}

// Long fields are decoded whole and bounded afterwards.
std::string repeated(std::string_view piece, int times, std::string_view separator = "") {
    std::string out;
    for (int i = 0; i < times; ++i) out += std::string(i ? separator : "") + std::string(piece);
    return out;
}
struct BoundCase {
    const char* name;
    std::string input;
    std::string shown;
};
const BoundCase kBoundCases[] = {
    // Five words of 30 characters, six of them umlauts in UTF-8: 150 Latin-1 characters.
    {"FiveUtf8WordsShowAllTheirCharacters",
     repeated("=?UTF-8?Q?=C3=A4=C3=B6=C3=BC=C3=84=C3=96=C3=9Cabcdefghijklmnopqrstuvwx?=", 5, " "),
     repeated("\xe4\xf6\xfc\xc4\xd6\xdc"
              "abcdefghijklmnopqrstuvwx",
              5)},
    {"WordBehindTheBoundIsDecodedNotCut",
     std::string(240, 'x') + " =?ISO-8859-1?Q?J=F6rg?=", std::string(240, 'x') + " J\xf6rg"},
    // "a" and 85 euro signs (three bytes each, which stay UTF-8): 256 bytes.
    {"BoundNeverSplitsACharacter",
     "=?UTF-8?Q?a" + repeated("=E2=82=AC", 85) + "?=", "a" + repeated("\xe2\x82\xac", 84)},
    {"DecodedTextLongerThanTheBoundIsCut", repeated("=?ISO-8859-1?Q?=E9t=E9?=", 100, " "),
     repeated("\xe9t\xe9", 85)},
};
class BoundTest : public HeaderTest, public ::testing::WithParamInterface<BoundCase> {};
TEST_P(BoundTest, FieldsAreBoundedAfterDecoding) {
    const BoundCase& c = GetParam();
    ASSERT_GT(c.input.size(), LETTER_NAME_MAX);
    LetterHeader h = make(c.input, c.input, c.input);
    EXPECT_EQ(h.from(), c.shown);
    EXPECT_EQ(h.to(), c.shown);
    EXPECT_EQ(h.subject(), c.shown);
    EXPECT_TRUE(h.latin1());
}
INSTANTIATE_TEST_SUITE_P(Texts, BoundTest, ::testing::ValuesIn(kBoundCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(HeaderTest, DecodedControlBytesAreCleanedToo) {
    LetterHeader h = make("=?ISO-8859-1?Q?a=09b=0D=0A?=", "All", "Hi");
    EXPECT_EQ(h.from(), "a b");
}

TEST_F(HeaderTest, DateAndExtraTextsAreOnlyBounded) {
    LetterHeader h(nullptr, 0, "a", "b", "c", "1 Jan\t26  "s + std::string(200, 'd'), 1, 0, 0, 0,
                   false, nullptr, std::string(10000, 'r'), "group\tname"s, "<id@x>\0tail"s,
                   nullptr);
    EXPECT_EQ(h.date().substr(0, 10), "1 Jan\t26  ");
    EXPECT_EQ(h.date().size(), LETTER_DATE_MAX);
    EXPECT_EQ(h.replyAddress()->size(), LETTER_EXTRA_MAX);
    EXPECT_EQ(*h.followupTo(), "group\tname");
    EXPECT_EQ(*h.references(), "<id@x>");
}

struct DateTimeCase {
    const char* name;
    std::string date;
    std::int64_t time;
};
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
    EXPECT_EQ(h.dateTime(), c.time) << h.date();
}
INSTANTIATE_TEST_SUITE_P(Dates, DateTimeTest, ::testing::ValuesIn(kDateTimeCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(HeaderTest, StripReRemovesEveryPrefixWhenSet) {
    options_.set(Opt::StripRe, "Yes");
    EXPECT_EQ(make("a", "b", "RE: re: Re: word").subject(), "word");
    EXPECT_EQ(make("a", "b", "Re:word").subject(), "Re:word");
    options_.set(Opt::StripRe, "No");
    EXPECT_EQ(make("a", "b", "RE: re: Re: word").subject(), "RE: re: Re: word");
}

TEST_F(HeaderTest, SettersCleanAsTheConstructorDoes) {
    options_.set(Opt::StripRe, "Y");
    LetterHeader h = make("a", "b", "c");
    h.setSubject("Re: Re: x\t ");
    h.setFrom("Some\x07One  ");
    EXPECT_EQ(h.subject(), "x");
    EXPECT_EQ(h.from(), "Some One");
}

struct AttributeCase {
    const char* name;
    int attributes;
    const char* names;
};
const AttributeCase kAttributeCases[] = {
    {"None", 0, ""},
    {"PrivateHasNoName", ATTR_PRIVATE, ""},
    {"CrashAndDirect", ATTR_CRASH | ATTR_DIRECT, "Crash Direct"},
    {"DirectRightAfterSent", ATTR_SENT | ATTR_DIRECT | ATTR_FILE, "Sent Direct w/File"},
    {"UnnamedBits", 0x2000 | 0x4000, ""},
    {"All", 0xFFFF, "Crash Rcvd Sent Direct w/File Trans Orphan K/Sent Local Hold Imm F/Req U/Req"},
};
class AttributeTest : public ::testing::TestWithParam<AttributeCase> {};
TEST_P(AttributeTest, NamesInDisplayOrder) {
    EXPECT_EQ(attributeNames(GetParam().attributes), GetParam().names);
}
INSTANTIATE_TEST_SUITE_P(Bits, AttributeTest, ::testing::ValuesIn(kAttributeCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(HeaderTest, PersonalByNameIgnoresCase) {
    options_.set(Opt::LoginName, "John Doe");
    EXPECT_TRUE(make("x", "JOHN DOE", "s").isPersonal());
    EXPECT_FALSE(make("x", "John Doe Jr", "s").isPersonal());
    options_.set(Opt::AliasName, "Jay");
    EXPECT_TRUE(make("x", "jay", "s").isPersonal());
}

TEST_F(HeaderTest, NobodyIsPersonalWithoutNames) {
    EXPECT_FALSE(make("x", "", "s").isPersonal());
    options_.set(Opt::LoginName, "");
    options_.set(Opt::AliasName, "");
    EXPECT_FALSE(make("x", "", "s").isPersonal());
}

TEST_F(HeaderTest, AddressIsCopied) {
    NetAddress a;
    a.set("2:240/5");
    LetterHeader h(nullptr, 0, "a", "b", "c", "", 1, 0, 0, 0, false, &a, std::nullopt, std::nullopt,
                   std::nullopt, nullptr);
    a.set("1:1/1");
    EXPECT_EQ(h.address().format(false), std::optional<std::string>("2:240/5"));
}

// With a driver set the personal test follows the status word when the format sets it.
class PersonalStatusTest : public test::ServiceTest {};

TEST_F(PersonalStatusTest, PersonalBitDecidesWithPersonalStatus) {
    options_.set(Opt::LoginName, "Ann Smith");
    openService();
    LetterList& letters = openArea(1);
    // Letter 1 is to "You" and carries STATUS_PERSONAL; letter 0 is to "All".
    EXPECT_TRUE(letters.header(1).isPersonal());
    EXPECT_FALSE(letters.header(0).isPersonal());
}

class NamePersonalTest : public test::ServiceTest {
  protected:
    NamePersonalTest() {
        static const FormatEntry formats[] = {
            {"Test", test::recognizeTest, test::makeTestDrivers, DRV_TEARLINE},
        };
        mgr_ = std::make_unique<MailManager>(formats);
        mgr_->setReplyPacker(&packer_);
    }
};

TEST_F(NamePersonalTest, NameDecidesWithoutPersonalStatus) {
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
    EXPECT_EQ(echo.header(2).subject(), "Zebra");
    std::string file = (dir_ / "work" / "r1").string();
    dir_.write("work/r1", "text");
    areas().addReply(1, "Me", "Ann", "Re: Zebra", 10, 0, nullptr, std::nullopt, std::nullopt, file,
                     4);
    LetterList& replies = openArea(0);
    ASSERT_EQ(replies.count(), 1);
    EXPECT_EQ(replies.header(0).subject(), "Re: Zebra");
}

}  // namespace
}  // namespace tessa
