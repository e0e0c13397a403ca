// Letter dates: every format's date texts read into UTC times, broken ones into no date.
#include "core/letter_date.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <new>
#include <optional>
#include <ostream>
#include <random>
#include <string>

namespace {

// Counts the heap allocations of this test program, to show that parsing makes none.
std::atomic<long> gAllocations{0};

}  // namespace

// Every plain form of new and delete is replaced, so that each pair meets malloc and free
// (the sanitizers check that); the compiler cannot see that they pair up.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    ++gAllocations;
    // A request for zero bytes must still give a valid pointer, but malloc(0) may return null.
    // Asking for one byte makes null mean failure and nothing else.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    // Goes through the single-object form, which does the counting, so an array counts once.
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    ++gAllocations;
    // This form reports failure by returning null and must not throw.
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
// The sized forms ignore the size, since free finds the extent of the block by itself.
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
// The nothrow forms of delete are called when a constructor throws inside a nothrow new
// expression.
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop

namespace tessa {
namespace {

struct DateCase {
    const char* name;
    const char* text;
    const char* utc;  // "YYYY-MM-DD HH:MM:SS" in UTC; null: no date
    // Minutes east of UTC, so they are subtracted from the written time: 17:01:17 +0200 has 120
    // and gives 15:01:17, while -0800 has -480 and adds eight hours.
    int zoneMinutes;
    // False when the text names no usable zone. The written time is then taken as UTC and
    // zoneMinutes is 0. "-0000" falls here, whereas "+0000" is a known zone.
    bool zoned;
};

// GoogleTest finds this function by the type of its argument and uses it to show a parameter by
// name instead of as raw bytes.
void PrintTo(const DateCase& c, std::ostream* out) {
    *out << c.name;
}

// Short years follow fixed rules. Two digits from 70 up fall in the 1900s and lower ones in the
// 2000s, so 70 is 1970 and 69 is 2069. Three digits are added to 1900, so 103 is 2003. With dashes
// or slashes the month comes first, with dots the day does: "01-05-26" is 5 January 2026 and
// "15.03.1997" is 15 March. Second 60 is accepted and runs into the next minute, but 61 gives no
// date.
const DateCase kCases[] = {
    // Internet letters (mailboxes, SOUP), as the samples carry them.
    {"RfcNumericZone", "Fri, 31 Mar 2000 17:01:17 +0200", "2000-03-31 15:01:17", 120, true},
    {"RfcZoneComment", "Tue, 7 Jan 2003 06:53:25 -0800 (PST)", "2003-01-07 14:53:25", -480, true},
    {"RfcNoDayName", "7 Jan 2003 06:53:25 +0000", "2003-01-07 06:53:25", 0, true},
    {"RfcNoSeconds", "Tue, 07 Jan 2003 12:08 +0100", "2003-01-07 11:08:00", 60, true},
    {"RfcMinusZeroIsUnknownZone", "Tue, 07 Jan 2003 12:08:10 -0000", "2003-01-07 12:08:10", 0,
     false},
    {"RfcTwoDigitYear", "Tue, 07 Jan 03 12:08:10 GMT", "2003-01-07 12:08:10", 0, true},
    {"TwoDigitYear99", "Fri, 1 Jan 99 00:00:00 GMT", "1999-01-01 00:00:00", 0, true},
    {"TwoDigitYear70", "Thu, 1 Jan 70 00:00:00 GMT", "1970-01-01 00:00:00", 0, true},
    {"TwoDigitYear69", "1 Jan 69 10:00:00 GMT", "2069-01-01 10:00:00", 0, true},
    {"ThreeDigitYear", "3 Jan 103 12:00:00 GMT", "2003-01-03 12:00:00", 0, true},
    {"ZoneUT", "7 Jan 2003 06:53:25 UT", "2003-01-07 06:53:25", 0, true},
    {"ZoneEST", "7 Jan 2003 06:53:25 EST", "2003-01-07 11:53:25", -300, true},
    {"ZoneEDT", "7 Jul 2003 06:53:25 EDT", "2003-07-07 10:53:25", -240, true},
    {"ZoneCDT", "7 Jul 2003 06:53:25 CDT", "2003-07-07 11:53:25", -300, true},
    {"ZoneMST", "7 Jan 2003 06:53:25 MST", "2003-01-07 13:53:25", -420, true},
    {"ZonePDTLowerCase", "7 jul 2003 06:53:25 pdt", "2003-07-07 13:53:25", -420, true},
    {"MilitaryZoneSaysNothing", "7 Jan 2003 06:53:25 A", "2003-01-07 06:53:25", 0, false},
    {"UnknownZoneName", "Sun, 11 Nov 2007 06:58:35 EET", "2007-11-11 06:58:35", 0, false},
    {"ZoneInLocalScript", "Tue, 15 Mar 2016 12:05:48 \xb4\xeb\xc7\xd1 \xc7\xa5\xc1\xd8",
     "2016-03-15 12:05:48", 0, false},
    {"ZoneNameAfterNumber", "Mon, 17 Mar 2008 10:35:05 +0100 CET", "2008-03-17 09:35:05", 60, true},
    {"CommentsBetweenParts", "Tue,(day) 7 (of) Jan (nested (comment)) 2003 06 : 53 : 25 -0800",
     "2003-01-07 14:53:25", -480, true},
    {"FoldedLine", "Tue, 7 Jan 2003\r\n 06:53:25\r\n\t-0800", "2003-01-07 14:53:25", -480, true},
    {"ExtraWhiteSpace", "   Tue,   7   Jan   2003   06:53:25   -0800   ", "2003-01-07 14:53:25",
     -480, true},
    {"CommentCutShort", "Fri, 7 Jul 2000 12:23:40 -0400 (EDT", "2000-07-07 16:23:40", -240, true},
    {"FullNames", "Tuesday, 7 January 2003 06:53", "2003-01-07 06:53:00", 0, false},
    {"WrongDayNameKept", "Mon, 7 Jan 2003 06:53:25 +0000", "2003-01-07 06:53:25", 0, true},
    {"Asctime", "Thu Dec 19 02:14:02 2002", "2002-12-19 02:14:02", 0, false},
    {"AsctimeZoneBeforeYear", "Thu Dec 19 02:14:02 EST 2002", "2002-12-19 07:14:02", -300, true},
    {"LeapDay", "29 Feb 2000 12:00:00 GMT", "2000-02-29 12:00:00", 0, true},
    {"LeapSecond", "31 Dec 1998 23:59:60 GMT", "1999-01-01 00:00:00", 0, true},
    {"IsoLocal", "2003-01-07 12:08:10", "2003-01-07 12:08:10", 0, false},
    {"IsoUtc", "2003-01-07T12:08:10Z", "2003-01-07 12:08:10", 0, true},
    {"IsoOffsetAndFraction", "2003-01-07T12:08:10.25+01:00", "2003-01-07 11:08:10", 60, true},
    // Fidonet texts: Blue Wave, OMEN and the Blue Wave and Hudson replies.
    {"Fidonet", "01 Jan 99  12:34:56", "1999-01-01 12:34:56", 0, false},
    {"BlueWave", "12 Mar 24  10:20:30", "2024-03-12 10:20:30", 0, false},
    {"SeaDog", "Mon  1 Jan 99 12:34", "1999-01-01 12:34:00", 0, false},
    {"Omen", "13 Mar 97 11:00", "1997-03-13 11:00:00", 0, false},
    {"DashedMonthName", "07-Jan-2026 12:00", "2026-01-07 12:00:00", 0, false},
    // QWK "MM-DD-YY HH:MM" and Hudson "MM-DD-YY  HH:MM".
    {"Qwk", "01-05-26 10:00", "2026-01-05 10:00:00", 0, false},
    {"QwkLastOfCentury", "12-31-99 23:59", "1999-12-31 23:59:00", 0, false},
    {"Hudson", "01-15-00  09:05", "2000-01-15 09:05:00", 0, false},
    {"SlashedNumbers", "01/05/26 10:00", "2026-01-05 10:00:00", 0, false},
    {"FourDigitYearMonthFirst", "01-05-2026 10:00", "2026-01-05 10:00:00", 0, false},
    {"QwkDateOnly", "01-05-26", "2026-01-05 00:00:00", 0, false},
    // Hippo and BBBS "DD.MM.YYYY HH:MM:SS".
    {"Hippo", "15.03.1997 14:25:01", "1997-03-15 14:25:01", 0, false},
    {"BbbsFirstDosDay", "01.01.1980 00:00:00", "1980-01-01 00:00:00", 0, false},
    {"BbbsLastDosYear", "31.12.2107 23:59:58", "2107-12-31 23:59:58", 0, false},
    // The demo service's texts.
    {"MonthFirstNoTime", "April 1, 2001", "2001-04-01 00:00:00", 0, false},
    {"MonthFirstWithTime", "Mar 05, 2024   10:20:30", "2024-03-05 10:20:30", 0, false},
    // Texts that name no moment.
    {"Empty", "", nullptr, 0, false},
    {"Blanks", "     ", nullptr, 0, false},
    {"QwkBlankDate", "              ", nullptr, 0, false},
    {"NoDayName", "RANDOM_Wed, 21 Sep 2016 22:42:07 +0300", nullptr, 0, false},
    {"February30", "30 Feb 2000 10:00:00", nullptr, 0, false},
    {"February29NotLeap", "29 Feb 1900 10:00:00", nullptr, 0, false},
    {"QwkFebruary30", "02-30-00 10:00", nullptr, 0, false},
    {"Hour25", "Tue, 7 Jan 2003 25:00:00 +0000", nullptr, 0, false},
    {"Minute60", "7 Jan 2003 12:60", nullptr, 0, false},
    {"Second61", "7 Jan 2003 12:34:61", nullptr, 0, false},
    {"HudsonZeroDate", "00-00-00  00:00", nullptr, 0, false},
    {"QwkHour25", "01-05-26 25:00", nullptr, 0, false},
    {"QwkMinuteCutShort", "01-05-26 10:0", nullptr, 0, false},
    {"BbbsZeroDosTime", "00.00.1980 00:00:00", nullptr, 0, false},
    {"BbbsCorruptDosFields", "31.15.2107 31:63:62", nullptr, 0, false},
    {"HippoNoLeapDayIn2100", "29.02.2100 10:00:00", nullptr, 0, false},
    {"Month13", "13-01-99 10:00", nullptr, 0, false},
    {"Day32", "32.01.1997 10:00:00", nullptr, 0, false},
    {"DayZero", "0 Jan 2003 10:00", nullptr, 0, false},
    {"UnknownMonth", "7 Foo 2003 10:00", nullptr, 0, false},
    {"ShortMonthName", "7 Ja 2003 10:00", nullptr, 0, false},
    {"YearBefore1900", "7 Jan 1899 12:00", nullptr, 0, false},
    {"YearAfter2199", "7 Jan 2200 12:00", nullptr, 0, false},
    {"FiveDigitYear", "7 Jan 20030 12:00", nullptr, 0, false},
    {"OneDigitYear", "7 Jan 3 12:00", nullptr, 0, false},
    {"ZoneHour24", "7 Jan 2003 12:00 +2400", nullptr, 0, false},
    {"ZoneTooShort", "7 Jan 2003 12:00 +01", nullptr, 0, false},
    {"TrailingNumber", "7 Jan 2003 12:00 GMT 12", nullptr, 0, false},
    {"NoYear", "7 Jan 12:00", nullptr, 0, false},
    {"TimeWithoutColon", "1 Jan 99 1234", nullptr, 0, false},
    {"ThreeDigitHour", "1 Jan 99 123:45", nullptr, 0, false},
    {"MissingYearPart", "01-05 10:00", nullptr, 0, false},
    {"MixedSeparators", "01-05/26 10:00", nullptr, 0, false},
    {"OnlyTime", "12:34", nullptr, 0, false},
    {"OnlyDayName", "Mon", nullptr, 0, false},
    {"HugeNumber", "99999999999 Jan 2003", nullptr, 0, false},
};

// The reference conversion: the C library's own, in UTC.
std::int64_t utcSeconds(const char* text) {
    std::tm tm{};
    // All six numbers must be read. Stopping the program on a malformed expectation keeps a typing
    // error in the table from passing as a time.
    if (std::sscanf(text, "%d-%d-%d %d:%d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                    &tm.tm_min, &tm.tm_sec) != 6)
        std::abort();
    // A tm counts years from 1900 and months from 0, so 2003-01 is stored as 103 and 0.
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    // timegm reads the fields as UTC. mktime would use the local zone and make the results depend
    // on the machine.
    return static_cast<std::int64_t>(timegm(&tm));
}

class LetterDateTest : public ::testing::TestWithParam<DateCase> {};

TEST_P(LetterDateTest, ReadsTheMomentOrNone) {
    const DateCase& c = GetParam();
    const std::optional<LetterDate> date = parseLetterDate(c.text);
    if (!c.utc) {
        // The message is built only when the check fails, that is, when there is a date, so
        // reading date->time here never touches an empty optional.
        EXPECT_FALSE(date.has_value()) << "read as " << date->time;
        // For a text without a date the sorting function gives the fixed value NO_DATE, so its
        // callers need no optional.
        EXPECT_EQ(letterSortTime(c.text), NO_DATE);
        return;
    }
    ASSERT_TRUE(date.has_value());
    EXPECT_EQ(date->time, utcSeconds(c.utc));
    EXPECT_EQ(date->zoneMinutes, c.zoneMinutes);
    EXPECT_EQ(date->zoned, c.zoned);
    // Both entry points must agree on the same text, so that letters sort by the time that is
    // shown for them.
    EXPECT_EQ(letterSortTime(c.text), date->time);
}

INSTANTIATE_TEST_SUITE_P(Forms, LetterDateTest, ::testing::ValuesIn(kCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(LetterDate, ReadsEveryCaseWithoutAllocating) {
    // The counter covers the whole program, so nothing but the parsing may stand between this line
    // and the comparison. That is why the loop only adds to an int.
    const long before = gAllocations.load();
    int parsed = 0;
    for (const DateCase& c : kCases) parsed += parseLetterDate(c.text).has_value() ? 1 : 0;
    EXPECT_EQ(gAllocations.load(), before);
    // Guards against an empty result: a parser that gave up on every text would make no
    // allocations either.
    EXPECT_GT(parsed, 0);
}

// The common Internet form is read by a shortcut; the same date with its parts set further apart
// takes the general reading. Both must agree on every date, sound or broken.
TEST(LetterDate, CommonFormReadsAsTheSameDateSetApart) {
    static const char* days[] = {"Mon, ", "sun, ", "Xyz, ", ""};
    static const char* months[] = {"Jan", "feb", "Mar", "Jun", "Sep", "DEC", "Foo"};
    // Known and unknown names, offsets out of range, comments closed and left open, and no zone at
    // all, so that the shortcut also meets endings it may have to leave to the general reading.
    static const char* zones[] = {"+0000", "-0000", "+0530",   "-1200",       "+2400",
                                  "-0960", "GMT",   "est",     "+0100 (CET)", "+0100 CET",
                                  "x1",    "",      "(comment"};
    // A fixed seed repeats the same dates in each run of a build, so a failure can be reproduced.
    std::mt19937 random(5);
    // Both bounds are included: pick(0, 25) takes the remainder by 26 and so gives 0 to 25.
    auto pick = [&random](int low, int high) {
        return low + static_cast<int>(random() % static_cast<unsigned>(high - low + 1));
    };
    int read = 0;
    for (int n = 0; n < 4000; ++n) {
        const std::string day = days[random() % 4];
        const std::string month = months[random() % 7];
        const std::string zone = zones[random() % 13];
        char clock[16];
        // Each range reaches just past its last valid value, for example hour 25 and minutes 60
        // and 61, so sound and broken clocks both turn up. The text takes 8 characters and its
        // terminator, which fits the buffer.
        std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", pick(0, 25), pick(0, 61), pick(0, 62));
        const std::string date = std::to_string(pick(0, 32));
        // Runs from 1898 to 2201 and so crosses both limits of the accepted years, 1900 and 2199.
        const std::string year = std::to_string(pick(1898, 2201));
        // Single blanks throughout, and none at the end when the zone is empty, which is the
        // layout the shortcut expects.
        const std::string common =
            day + date + " " + month + " " + year + " " + clock + (zone.empty() ? "" : " " + zone);
        // The same parts in the same order with additional blanks, as in " 7  Jan  2003  06:53:25
        // +0000". White space carries no meaning in these dates, so only the way of reading
        // changes.
        const std::string apart = (day.empty() ? "" : day + " ") + " " + date + "  " + month +
                                  "  " + year + "  " + clock + "  " + zone;
        const std::optional<LetterDate> a = parseLetterDate(common);
        const std::optional<LetterDate> b = parseLetterDate(apart);
        // Has to be an ASSERT: the lines below read both values, and going on with only one
        // present would read an empty optional.
        ASSERT_EQ(a.has_value(), b.has_value()) << common;
        // Both readings refused the date, which counts as agreement and leaves nothing to compare.
        if (!a) continue;
        ++read;
        EXPECT_EQ(a->time, b->time) << common;
        EXPECT_EQ(a->zoneMinutes, b->zoneMinutes) << common;
        EXPECT_EQ(a->zoned, b->zoned) << common;
    }
    // A fair share of the dates are sound ones.
    EXPECT_GT(read, 400);
}

// A date that ends inside a larger buffer is read only up to its end: the bytes behind the
// view would add seconds and a zone.
TEST(LetterDate, StopsAtTheEndOfTheView) {
    const std::string_view buffer = "7 Jan 2003 12:00:59 +0100";
    // The first 16 characters are "7 Jan 2003 12:00". Reading on would find ":59 +0100" and give
    // 11:00:59 in UTC with a known zone, which the checks below would notice.
    const std::optional<LetterDate> date = parseLetterDate(buffer.substr(0, 16));
    ASSERT_TRUE(date.has_value());
    EXPECT_EQ(date->time, utcSeconds("2003-01-07 12:00:00"));
    EXPECT_FALSE(date->zoned);
    // 14 characters end right after "12:". The minutes lie behind the end of the view, so the time
    // is incomplete and there is no date.
    EXPECT_FALSE(parseLetterDate(buffer.substr(0, 14)).has_value());
}

}  // namespace
}  // namespace tessa
