// The date column's text: strftime_l under a locale of LC_TIME alone, ISO 8601 as the fallback.
#include "ui/date_column.h"

#include <cstdio>
#include <cstdlib>
#include <langinfo.h>

#include "text/utf8.h"

#include "core/letter_date.h"

namespace tessa {
namespace {

// Equal length is checked first, so both strings can be walked with one index. Only a to z are
// folded, by subtracting 32, whatever the program's locale: "iso" equals "ISO", while bytes beyond
// ASCII must match exactly.
bool sameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto fold = [](char c) {
            return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
        };
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

// The locale name LC_TIME takes from the environment.
std::string environmentTimeLocale() {
    // The first variable that is set and not empty wins. With LC_ALL="" and LANG="de_DE.UTF-8" the
    // empty LC_ALL is passed over and LANG decides.
    for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"})
        if (const char* value = std::getenv(variable); value && *value) return value;
    return "C";
}

// The "C." prefix also takes in names such as "C.UTF-8", which differ from C in their character
// set and not in their date form.
bool isCLocale(std::string_view name) {
    return name == "C" || name == "POSIX" || name.starts_with("C.");
}

bool isUtf8Codeset(std::string_view codeset) {
    return sameWord(codeset, "UTF-8") || sameWord(codeset, "UTF8");
}

// The cast matters where char is signed: there a byte such as 0xC3 would be negative and never
// compare as 0x80 or more.
bool isAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// std::tm counts years from 1900 and months from 0, so tm_year 124, tm_mon 0, tm_mday 5 gives
// "2024-01-05". That is 10 bytes, or 16 with the clock.
std::string isoText(const std::tm& parts, bool withTime) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday);
    std::string out = text;
    if (withTime) {
        std::snprintf(text, sizeof text, " %02d:%02d", parts.tm_hour, parts.tm_min);
        out += text;
    }
    return out;
}

}  // namespace

DateStyle dateStyleOf(const char* optionValue) {
    return optionValue && sameWord(optionValue, "ISO") ? DateStyle::Iso : DateStyle::Locale;
}

TimeLocale::TimeLocale(std::string_view name) {
    const std::string wanted = name.empty() ? environmentTimeLocale() : std::string(name);
    // Leaving locale_ null is how "no form of its own" is recorded. newlocale returns null for a
    // locale that is not installed, so both cases make shortDate empty and send dateColumnText to
    // ISO 8601.
    if (isCLocale(wanted)) return;
    // LC_CTYPE of the same name tells the character set the dates are written in.
    locale_ = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, wanted.c_str(), static_cast<locale_t>(0));
    if (locale_) utf8_ = isUtf8Codeset(nl_langinfo_l(CODESET, locale_));
}

TimeLocale::~TimeLocale() {
    // Copying is deleted in the class, so one object owns the handle and it is freed once.
    if (locale_) freelocale(locale_);
}

std::string TimeLocale::shortDate(const std::tm& parts) const {
    if (!locale_) return {};
    char text[128];
    // strftime_l returns 0 when the result does not fit the buffer; the view is then empty and so
    // is the returned date.
    const std::size_t n = strftime_l(text, sizeof text, "%x", &parts, locale_);
    const std::string_view date(text, n);
    if (isAscii(date) || (utf8_ && isValidUtf8(date))) return std::string(date);
    return {};
}

const TimeLocale& userTimeLocale() {
    // Built on the first call and kept until the program ends, so later changes to the environment
    // have no effect on it.
    static const TimeLocale user{std::string_view()};
    return user;
}

std::string dateColumnText(std::int64_t time, DateStyle style, const TimeLocale& locale, int width,
                           bool utf8) {
    if (time == NO_DATE || width <= 0) return {};
    const auto t = static_cast<std::time_t>(time);
    std::tm parts{};
    if (!gmtime_r(&t, &parts)) return {};
    // Empty counts as not fitting, so an empty result moves on to the next form.
    const auto fits = [width](const std::string& text) {
        return !text.empty() && text.size() <= static_cast<std::size_t>(width);
    };
    if (style == DateStyle::Locale) {
        const std::string date = locale.shortDate(parts);
        if (!date.empty() && (utf8 || isAscii(date))) {
            char clock[16];
            std::snprintf(clock, sizeof clock, " %02d:%02d", parts.tm_hour, parts.tm_min);
            // Longest form first. With WIDTH 14, "05.01.2024 13:45" needs 16 bytes and is passed
            // over, and "05.01.2024" with 10 is returned. With WIDTH 9 neither fits, nor does
            // either ISO form below, and the column stays empty.
            if (const std::string both = date + clock; fits(both)) return both;
            if (fits(date)) return date;
        }
    }
    for (bool withTime : {true, false})
        if (const std::string iso = isoText(parts, withTime); fits(iso)) return iso;
    return {};
}

}  // namespace tessa
