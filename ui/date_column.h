// The date column of the letter list: a letter's time in the short date form of the user's
// LC_TIME or in ISO 8601.
#pragma once

#include <clocale>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace tessa {

// How the date column writes a date (option DateFormat).
enum class DateStyle { Locale, Iso };

// The style the value of option DateFormat names: ISO for "ISO" in any case, else (unset or
// LOCALE) the locale's form.
DateStyle dateStyleOf(const char* optionValue);

// The date conventions (LC_TIME) of one locale, kept apart from the program's own locale,
// which takes only LC_CTYPE and LC_COLLATE from the environment.
class TimeLocale {
  public:
    // The locale NAME as setlocale takes it; an empty NAME is the user's: LC_ALL, else LC_TIME,
    // else LANG, else "C".
    explicit TimeLocale(std::string_view name);
    ~TimeLocale();
    TimeLocale(const TimeLocale&) = delete;
    TimeLocale& operator=(const TimeLocale&) = delete;

    // The locale's short date of PARTS (strftime "%x"), valid UTF-8 or plain ASCII; empty when
    // the locale is C or POSIX (their "MM/DD/YY" is no one's own form), is not installed, or
    // writes its dates in another character set with characters beyond ASCII.
    std::string shortDate(const std::tm& parts) const;

  private:
    locale_t locale_ = static_cast<locale_t>(0);
    bool utf8_ = false;
};

// The user's LC_TIME, read from the environment on first use.
const TimeLocale& userTimeLocale();

// TIME (letterSortTime) as the date column of WIDTH cells shows it, empty for NO_DATE. The
// clock is shown as the time value holds it (UTC for dates that name their zone). LOCALE: the
// short date of LOCALE with " HH:MM" when that fits, else the short date alone; ISO 8601
// "YYYY-MM-DD HH:MM" (else "YYYY-MM-DD") when the locale has no form of its own or its form
// does not fit. Characters beyond ASCII only when UTF8 (the terminal takes UTF-8). The text
// takes at most WIDTH bytes, hence at most WIDTH cells, so a column cut by bytes keeps it
// whole; a date that does not fit at all is empty, never cut into a wrong one.
std::string dateColumnText(std::int64_t time, DateStyle style, const TimeLocale& locale, int width,
                           bool utf8);

}  // namespace tessa
