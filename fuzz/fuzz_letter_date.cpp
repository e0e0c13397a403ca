// Fuzzes the letter date reader: a date it reads lies in its years and, written again as an
// Internet date, reads back as the same moment and zone.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string_view>

#include "core/letter_date.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<tessa::LetterDate> date = tessa::parseLetterDate(text);
    if (tessa::letterSortTime(text) != (date ? date->time : tessa::NO_DATE)) __builtin_trap();
    if (!date) return 0;
    // 1899-12-31 00:00 UTC to 2200-01-02 00:00 UTC: the years read, widened by a day of zone.
    if (date->time < -2209075200LL || date->time > 7258204800LL) __builtin_trap();
    if (date->zoneMinutes <= -24 * 60 || date->zoneMinutes >= 24 * 60) __builtin_trap();

    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t local = static_cast<std::time_t>(date->time + date->zoneMinutes * 60);
    std::tm tm{};
    if (!gmtime_r(&local, &tm)) __builtin_trap();
    const int zone = date->zoneMinutes < 0 ? -date->zoneMinutes : date->zoneMinutes;
    const char sign = date->zoneMinutes < 0 || !date->zoned ? '-' : '+';
    char again[64];
    std::snprintf(again, sizeof again, "%d %s %04d %02d:%02d:%02d %c%02d%02d", tm.tm_mday,
                  kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec, sign,
                  zone / 60, zone % 60);
    const std::optional<tessa::LetterDate> back = tessa::parseLetterDate(again);
    // A date of the first or last day may leave the years once its zone is taken off.
    if (!back) {
        if (tm.tm_year + 1900 >= 1900 && tm.tm_year + 1900 <= 2199) __builtin_trap();
        return 0;
    }
    if (back->time != date->time || back->zoneMinutes != date->zoneMinutes ||
        back->zoned != date->zoned)
        __builtin_trap();
    return 0;
}
