// Letter dates as time values: the date texts the formats store, read into seconds since the
// epoch.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace tessa {

// The sort key of a letter without a readable date: before every real date.
inline constexpr std::int64_t NO_DATE = std::numeric_limits<std::int64_t>::min();

// A parsed letter date. TIME counts seconds since 1970-01-01 00:00 UTC. A text with a numeric
// or known zone is converted to UTC and keeps the zone's offset in ZONE_MINUTES (east of UTC
// positive). A text without a zone (the packet formats store local time of the writing system)
// is read as UTC, so its time shows the clock as written; ZONED is false then, as for the
// zones that say nothing about the local time ("-0000", military letters, unknown names).
struct LetterDate {
    std::int64_t time = 0;
    int zoneMinutes = 0;
    bool zoned = false;
};

// Reads the date TEXT of a letter of any format:
// - Internet dates ("Tue, 7 Jan 2003 06:53:25 -0800 (PST)") with the obsolete forms: no day
//   name, no seconds, comments and folding anywhere between the parts, two- and three-digit
//   years, the zone names UT, UTC, GMT, EST to PDT and military letters, unknown zone names;
//   also the asctime form "Thu Dec 19 02:14:02 2002";
// - day, month name and year with blanks or dashes: Fidonet "01 Jan 99  12:34:56", SEAdog
//   "Mon  1 Jan 99 12:34", "07-Jan-2026 12:00";
// - month name first: "April 1, 2001", "Mar 05, 2024   10:20:30";
// - numbers with dashes or slashes, month first: QWK and Hudson "MM-DD-YY HH:MM";
// - numbers with dots, day first: "15.03.1997 14:25:01";
// - ISO 8601 "2003-01-07 12:08:10", "2003-01-07T12:08:10Z".
// A missing time of day reads as midnight. A two-digit year 70 to 99 is 1970 to 1999, 00 to 69
// is 2000 to 2069; a three-digit year counts from 1900. Nothing when the text is not one of
// these forms or names no real moment (Feb 30, hour 25, a year before 1900 or after 2199).
// Allocates nothing.
std::optional<LetterDate> parseLetterDate(std::string_view text);

// The sort key of the date TEXT: its parsed time, or NO_DATE.
std::int64_t letterSortTime(std::string_view text);

}  // namespace tessa
