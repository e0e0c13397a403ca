// Letter dates: one scanner over the text, the forms told apart by their first tokens.
#include "core/letter_date.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace tessa {
namespace {

constexpr int kFirstYear = 1900;
constexpr int kLastYear = 2199;
// Two-digit years below this one belong to the 2000s.
constexpr int kCenturyPivot = 70;

constexpr std::array<std::string_view, 7> kDays = {"monday", "tuesday",  "wednesday", "thursday",
                                                   "friday", "saturday", "sunday"};
constexpr std::array<std::string_view, 12> kMonths = {
    "january", "february", "march",     "april",   "may",      "june",
    "july",    "august",   "september", "october", "november", "december"};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

constexpr char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The place in NAMES of the name WORD abbreviates: its first three letters at least, any case.
int nameIndex(std::string_view word, const auto& names) {
    if (word.size() < 3) return -1;
    for (std::size_t n = 0; n < names.size(); ++n) {
        const std::string_view name = names[n];
        if (word.size() > name.size()) continue;
        std::size_t i = 0;
        while (i < word.size() && lower(word[i]) == name[i]) ++i;
        if (i == word.size()) return static_cast<int>(n);
    }
    return -1;
}

// The first three letters of a name, small, as one number.
constexpr std::uint32_t threeLetters(char a, char b, char c) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(lower(a))) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(lower(b))) << 8 |
           static_cast<unsigned char>(lower(c));
}

template <std::size_t N>
constexpr std::array<std::uint32_t, N> threeLetterKeys(
    const std::array<std::string_view, N>& names) {
    std::array<std::uint32_t, N> keys{};
    for (std::size_t n = 0; n < N; ++n)
        keys[n] = threeLetters(names[n][0], names[n][1], names[n][2]);
    return keys;
}

constexpr auto kDayKeys = threeLetterKeys(kDays);
constexpr auto kMonthKeys = threeLetterKeys(kMonths);

// nameIndex of the three letters at P: the place of the key among KEYS, or -1.
template <std::size_t N>
int threeLetterIndex(const char* p, const std::array<std::uint32_t, N>& keys) {
    const std::uint32_t key = threeLetters(p[0], p[1], p[2]);
    for (std::size_t n = 0; n < N; ++n)
        if (keys[n] == key) return static_cast<int>(n);
    return -1;
}

bool equalsNoCase(std::string_view word, std::string_view upper) {
    if (word.size() != upper.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (lower(word[i]) != lower(upper[i])) return false;
    return true;
}

struct Number {
    int value = 0;
    int digits = 0;  // 0: no number here
};

// Reads tokens from a date text. Between tokens it passes over white space, line folds and
// comments in parentheses (nested, with backslash pairs); a comment cut short by the end of
// the text runs to that end, as the header's length bound may cut one.
class Scanner {
  public:
    explicit Scanner(std::string_view text) : text_(text) {}

    bool atEnd() const { return at_ >= text_.size(); }
    char peek(std::size_t ahead = 0) const {
        return at_ + ahead < text_.size() ? text_[at_ + ahead] : '\0';
    }
    bool eat(char c) {
        if (peek() != c || atEnd()) return false;
        ++at_;
        return true;
    }

    void skipSpace() {
        while (!atEnd()) {
            const char c = text_[at_];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                ++at_;
            } else if (c == '(') {
                skipComment();
            } else {
                return;
            }
        }
    }

    // A run of digits; longer runs than an int holds keep their length but not their value.
    Number number() {
        Number n;
        while (!atEnd() && isDigit(text_[at_])) {
            if (n.digits < 9) n.value = n.value * 10 + (text_[at_] - '0');
            ++n.digits;
            ++at_;
        }
        return n;
    }

    // A run of ASCII letters.
    std::string_view word() {
        const std::size_t start = at_;
        while (!atEnd() && isLetter(text_[at_])) ++at_;
        return text_.substr(start, at_ - start);
    }

    // A run of letters and bytes beyond ASCII: a zone name in some local spelling.
    bool skipName() {
        const std::size_t start = at_;
        while (!atEnd() && (isLetter(text_[at_]) || static_cast<unsigned char>(text_[at_]) >= 0x80))
            ++at_;
        return at_ > start;
    }

  private:
    void skipComment() {
        int depth = 0;
        while (!atEnd()) {
            const char c = text_[at_++];
            if (c == '\\') {
                if (!atEnd()) ++at_;
            } else if (c == '(') {
                ++depth;
            } else if (c == ')' && --depth == 0) {
                return;
            }
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

// The fields of a date as read, checked and turned into a time by toTime.
struct Fields {
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0;
    int zoneMinutes = 0;
    bool zoned = false;
};

bool readYear(Number n, int& year) {
    if (n.digits == 2)
        year = n.value + (n.value < kCenturyPivot ? 2000 : 1900);
    else if (n.digits == 3)
        year = n.value + 1900;
    else if (n.digits == 4)
        year = n.value;
    else
        return false;
    return true;
}

bool readDay(Number n, int& day) {
    if (n.digits < 1 || n.digits > 2) return false;
    day = n.value;
    return true;
}

// A month name, after blanks or a dash.
bool readMonthName(Scanner& s, int& month) {
    const int m = nameIndex(s.word(), kMonths);
    if (m < 0) return false;
    month = m + 1;
    return true;
}

// The minutes and seconds behind an hour already read: ":MM" and an optional ":SS", blanks
// and comments allowed around the colons; a decimal fraction of the second is passed over.
bool readClockRest(Scanner& s, Number hour, Fields& f) {
    if (hour.digits < 1 || hour.digits > 2) return false;
    f.hour = hour.value;
    s.skipSpace();
    if (!s.eat(':')) return false;
    s.skipSpace();
    const Number minute = s.number();
    if (minute.digits != 2) return false;
    f.minute = minute.value;
    s.skipSpace();
    if (!s.eat(':')) return true;
    s.skipSpace();
    const Number second = s.number();
    if (second.digits != 2) return false;
    f.second = second.value;
    if (s.peek() == '.' && isDigit(s.peek(1))) {
        s.eat('.');
        s.number();
    }
    return true;
}

// An optional time of day: missing, it stays midnight.
bool readOptionalClock(Scanner& s, Fields& f) {
    s.skipSpace();
    if (!isDigit(s.peek())) return true;
    return readClockRest(s, s.number(), f);
}

// A zone name's offset east of UTC in minutes; ZONED false for the names that tell nothing of
// the writer's local time.
void zoneOfName(std::string_view name, Fields& f) {
    struct Named {
        std::string_view name;
        int hours;
    };
    static constexpr Named kNamed[] = {{"UT", 0},   {"UTC", 0},  {"GMT", 0},  {"Z", 0},
                                       {"EST", -5}, {"EDT", -4}, {"CST", -6}, {"CDT", -5},
                                       {"MST", -7}, {"MDT", -6}, {"PST", -8}, {"PDT", -7}};
    for (const Named& n : kNamed) {
        if (equalsNoCase(name, n.name)) {
            f.zoneMinutes = n.hours * 60;
            f.zoned = true;
            return;
        }
    }
    // Military letters were defined with the wrong sign once, so like any unknown name they
    // only say the time is UTC.
    f.zoneMinutes = 0;
    f.zoned = false;
}

// The zone of SIGN, HOURS and MINUTES; false when it is no real offset.
bool setNumericZone(char sign, int hours, int minutes, Fields& f) {
    if (hours > 23 || minutes > 59) return false;
    f.zoneMinutes = (sign == '-' ? -1 : 1) * (hours * 60 + minutes);
    // "-0000" says the local zone is not known.
    f.zoned = !(sign == '-' && f.zoneMinutes == 0);
    return true;
}

// The zone behind the time, if any, and whatever words trail it.
bool readZone(Scanner& s, Fields& f) {
    s.skipSpace();
    if (s.atEnd()) return true;
    const char c = s.peek();
    if (c == '+' || c == '-') {
        s.eat(c);
        const Number n = s.number();
        int hours = 0, minutes = 0;
        if (n.digits == 4) {
            hours = n.value / 100;
            minutes = n.value % 100;
        } else if (n.digits == 2 && s.eat(':')) {
            const Number m = s.number();
            if (m.digits != 2) return false;
            hours = n.value;
            minutes = m.value;
        } else {
            return false;
        }
        if (!setNumericZone(c, hours, minutes, f)) return false;
    } else if (isLetter(c)) {
        zoneOfName(s.word(), f);
        // A name glued to more letters of another script is no name we know.
        if (s.skipName()) zoneOfName("", f);
    } else if (!s.skipName()) {
        return false;
    }
    // Words behind the zone ("+0100 CET", a zone spelt out) carry nothing more.
    for (;;) {
        s.skipSpace();
        if (s.atEnd()) return true;
        if (!s.skipName()) return false;
    }
}

// Day first: "7 Jan 2003 ...", "07-Jan-2026 12:00", "15.03.1997 ...", or month first with
// numbers "01-05-26 10:00", or ISO "2003-01-07T12:08:10Z". FIRST is the number read already.
bool readNumberFirst(Scanner& s, Number first, Fields& f) {
    const char separator = s.peek();
    if (separator == '-' && isLetter(s.peek(1))) {
        s.eat('-');
        if (!readDay(first, f.day) || !readMonthName(s, f.month) || !s.eat('-') ||
            !readYear(s.number(), f.year))
            return false;
        return readOptionalClock(s, f) && readZone(s, f);
    }
    if (separator == '-' || separator == '/' || separator == '.') {
        s.eat(separator);
        const Number second = s.number();
        if (second.digits < 1 || second.digits > 2 || !s.eat(separator)) return false;
        const Number third = s.number();
        if (separator == '-' && first.digits == 4) {
            f.year = first.value;
            f.month = second.value;
            if (!readDay(third, f.day)) return false;
            if ((s.peek() == 'T' || s.peek() == 't') && isDigit(s.peek(1))) {
                s.eat(s.peek());
                if (!readClockRest(s, s.number(), f)) return false;
            } else if (!readOptionalClock(s, f)) {
                return false;
            }
            return readZone(s, f);
        }
        if (!readYear(third, f.year)) return false;
        if (separator == '.') {
            if (!readDay(first, f.day)) return false;
            f.month = second.value;
        } else {
            f.month = first.value;
            if (!readDay(second, f.day)) return false;
        }
        return readOptionalClock(s, f) && readZone(s, f);
    }
    if (!readDay(first, f.day)) return false;
    s.skipSpace();
    if (!readMonthName(s, f.month)) return false;
    s.skipSpace();
    if (!readYear(s.number(), f.year)) return false;
    return readOptionalClock(s, f) && readZone(s, f);
}

// Month first, the month name read already: "April 1, 2001", "Mar 05, 2024 10:20:30", and
// asctime's "Dec 19 02:14:02 2002" (a zone name may stand before the year).
bool readMonthFirst(Scanner& s, Fields& f) {
    s.skipSpace();
    if (!readDay(s.number(), f.day)) return false;
    s.skipSpace();
    s.eat(',');
    s.skipSpace();
    const Number n = s.number();
    s.skipSpace();
    if (s.peek() == ':') {
        if (!readClockRest(s, n, f)) return false;
        s.skipSpace();
        if (isLetter(s.peek())) zoneOfName(s.word(), f);
        s.skipSpace();
        if (!readYear(s.number(), f.year)) return false;
        return readZone(s, f);
    }
    if (!readYear(n, f.year)) return false;
    return readOptionalClock(s, f) && readZone(s, f);
}

bool isLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month) {
    static constexpr int kDaysIn[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDaysIn[month - 1];
}

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
std::int64_t daysFromCivil(int year, int month, int day) {
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yearOfEra = y - era * 400;
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return static_cast<std::int64_t>(era) * 146097 + dayOfEra - 719468;
}

// The common Internet form up to its zone, "Thu, 1 Jan 2000 12:34:56 " (day name optional,
// single blanks, two-digit clock parts), read straight from TEXT with the fields the scanner
// would give; ZONE_AT is where the zone starts. False, F untouched, for any other text.
bool readCommonForm(std::string_view text, Fields& f, std::size_t& zoneAt) {
    // "1 Jan 2000 12:34:56" is the shortest text of the form after the day name.
    constexpr std::size_t kShortest = 19;
    const char* p = text.data();
    const std::size_t size = text.size();
    auto digit = [p](std::size_t i) { return p[i] - '0'; };
    auto twoDigits = [p, &digit](std::size_t i) {
        return isDigit(p[i]) && isDigit(p[i + 1]) ? digit(i) * 10 + digit(i + 1) : -1;
    };
    std::size_t i = 0;
    if (size > 0 && isLetter(p[0])) {
        if (size < 5 + kShortest || !isLetter(p[1]) || !isLetter(p[2]) || p[3] != ',' ||
            p[4] != ' ' || threeLetterIndex(p, kDayKeys) < 0)
            return false;
        i = 5;
    }
    if (size < i + kShortest || !isDigit(p[i])) return false;
    int day = digit(i++);
    if (isDigit(p[i])) {
        day = day * 10 + digit(i++);
        if (size < i - 2 + kShortest + 1) return false;
    }
    if (p[i] != ' ' || !isLetter(p[i + 1]) || !isLetter(p[i + 2]) || !isLetter(p[i + 3]) ||
        p[i + 4] != ' ')
        return false;
    const int month = threeLetterIndex(p + i + 1, kMonthKeys);
    i += 5;
    const int century = twoDigits(i), decade = twoDigits(i + 2);
    if (month < 0 || century < 0 || decade < 0 || p[i + 4] != ' ') return false;
    i += 5;
    // "HH:MM:SS", then a blank or the end.
    const int hour = twoDigits(i), minute = twoDigits(i + 3), second = twoDigits(i + 6);
    if (hour < 0 || minute < 0 || second < 0 || p[i + 2] != ':' || p[i + 5] != ':' ||
        (i + 8 != size && p[i + 8] != ' '))
        return false;
    f.year = century * 100 + decade;
    f.month = month + 1;
    f.day = day;
    f.hour = hour;
    f.minute = minute;
    f.second = second;
    zoneAt = i + 8;
    return true;
}

std::optional<LetterDate> toTime(const Fields& f) {
    if (f.year < kFirstYear || f.year > kLastYear || f.month < 1 || f.month > 12 || f.day < 1 ||
        f.day > daysInMonth(f.year, f.month) || f.hour > 23 || f.minute > 59 || f.second > 60)
        return std::nullopt;
    const std::int64_t seconds = daysFromCivil(f.year, f.month, f.day) * 86400 + f.hour * 3600 +
                                 f.minute * 60 + f.second - f.zoneMinutes * 60;
    return LetterDate{seconds, f.zoneMinutes, f.zoned};
}

}  // namespace

std::optional<LetterDate> parseLetterDate(std::string_view text) {
    Fields f;
    // Most letters carry the common form: only its zone goes through the scanner.
    if (std::size_t zoneAt = 0; readCommonForm(text, f, zoneAt)) {
        // A numeric zone ending the text, " +0100", needs no scanner either.
        const std::string_view zone = text.substr(zoneAt);
        if (zone.size() == 6 && zone[0] == ' ' && (zone[1] == '+' || zone[1] == '-') &&
            isDigit(zone[2]) && isDigit(zone[3]) && isDigit(zone[4]) && isDigit(zone[5])) {
            if (!setNumericZone(zone[1], (zone[2] - '0') * 10 + (zone[3] - '0'),
                                (zone[4] - '0') * 10 + (zone[5] - '0'), f))
                return std::nullopt;
            return toTime(f);
        }
        Scanner rest(zone);
        if (!readZone(rest, f)) return std::nullopt;
        return toTime(f);
    }
    Scanner s(text);
    s.skipSpace();
    if (isLetter(s.peek())) {
        const std::string_view name = s.word();
        if (nameIndex(name, kDays) >= 0) {
            s.skipSpace();
            s.eat(',');
            s.skipSpace();
            if (isLetter(s.peek())) {
                if (!readMonthName(s, f.month) || !readMonthFirst(s, f)) return std::nullopt;
                return toTime(f);
            }
        } else {
            const int month = nameIndex(name, kMonths);
            if (month < 0) return std::nullopt;
            f.month = month + 1;
            if (!readMonthFirst(s, f)) return std::nullopt;
            return toTime(f);
        }
    }
    if (!isDigit(s.peek())) return std::nullopt;
    const Number first = s.number();
    if (!readNumberFirst(s, first, f)) return std::nullopt;
    return toTime(f);
}

std::int64_t letterSortTime(std::string_view text) {
    const std::optional<LetterDate> date = parseLetterDate(text);
    return date ? date->time : NO_DATE;
}

}  // namespace tessa
