// Fidonet conventions in letter texts: origin lines, the Fidonet date, and netmail addresses
// with attribute prefixes in subjects.
#include "text/fidonet_text.h"

#include <cstdint>
#include <cstdio>

namespace tessa {
namespace {

// Finds, formats and splits the Fidonet pieces of letter texts, keeping no state between calls.
// findOrigin() and formatDate() stand alone. scanNetmailAddress() peels the attribute characters
// off a subject, then asks addressNumbers() whether the remainder holds at least zone, net and
// node, and tries once more with the given zone in front. The month names are fixed here, so they
// do not depend on the locale.
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// How many of the numbers of "zone:net/node.point" TEXT holds, read as NetAddress::set reads
// them: blanks before each number, no sign, a number beyond 32 bits stops the reading.
int addressNumbers(std::string_view text) {
    static constexpr char kSeparators[] = {':', '/', '.'};
    std::size_t pos = 0;
    int count = 0;
    for (int n = 0; n < 4; ++n) {
        if (n > 0) {
            if (pos >= text.size() || text[pos] != kSeparators[n - 1]) break;
            ++pos;
        }
        while (pos < text.size() && (text[pos] == ' ' || (text[pos] >= '\t' && text[pos] <= '\r')))
            ++pos;
        std::size_t start = pos;
        std::uint64_t value = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            value = value * 10 + static_cast<unsigned>(text[pos] - '0');
            if (value > UINT32_MAX) return count;
            ++pos;
        }
        if (pos == start) break;
        // "2:240/5138" ends with 3, "240/5138" with 1, because the second separator has to be ':'
        // and not '/'.
        count = n + 1;
    }
    return count;
}

}  // namespace

std::optional<std::size_t> findOrigin(std::string_view text) {
    std::size_t origin = text.find("\n * Origin: ");
    if (origin == std::string_view::npos) return std::nullopt;
    // The match begins with a line feed, so the search starts one behind it; from ORIGIN itself
    // the line would come out empty.
    std::size_t lineEnd = text.find('\n', origin + 1);
    std::string_view line = text.substr(
        origin, lineEnd == std::string_view::npos ? std::string_view::npos : lineEnd - origin);
    std::size_t paren = line.rfind('(');
    if (paren == std::string_view::npos) return std::nullopt;
    for (std::size_t i = paren; i < line.size(); ++i)
        if (line[i] >= '0' && line[i] <= '9') return origin + i;
    return std::nullopt;
}

std::string formatDate(std::time_t time) {
    std::tm tm{};
    localtime_r(&time, &tm);
    char buffer[40];
    // tm_year counts from 1900: 2024 is 124 and prints as "24".
    std::snprintf(buffer, sizeof buffer, "%02d %s %02d  %02d:%02d:%02d", tm.tm_mday,
                  kMonths[tm.tm_mon % 12], tm.tm_year % 100, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buffer;
}

NetmailParse scanNetmailAddress(std::string_view text, unsigned zone) {
    NetmailParse parse;
    std::size_t pos = 0;
    for (; pos < text.size(); ++pos) {
        switch (text[pos]) {
            case '!':
                parse.prefix |= NETMAIL_CRASH;
                continue;
            case '-':
                parse.prefix |= NETMAIL_HOLD;
                continue;
            case '/':
                parse.prefix |= NETMAIL_KILL_SENT;
                continue;
            case '<':
                parse.prefix |= NETMAIL_FILE_REQUEST;
                continue;
            case '>':
                parse.prefix |= NETMAIL_FILE;
                continue;
        }
        // Reached by the first character that is no prefix; the "continue" lines above go on with
        // the loop. "!-2:240/5138" gives 0x202 and the rest "2:240/5138".
        break;
    }
    parse.rest = std::string(text.substr(pos));
    parse.restNumeric = addressNumbers(parse.rest) >= 3;
    if (!parse.restNumeric && zone != 0) {
        // At most 17 characters of the rest go behind the zone. With zone 2, "240/5138" becomes
        // "2:240/5138", which holds three numbers.
        parse.retry = std::to_string(zone) + ":" + parse.rest.substr(0, 17);
        parse.retryNumeric = addressNumbers(parse.retry) >= 3;
    }
    return parse;
}

}  // namespace tessa
