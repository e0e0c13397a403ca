// Fidonet conventions in letter texts: origin lines, the Fidonet date, and netmail addresses
// with attribute prefixes in subjects.
#pragma once

#include <cstddef>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace tessa {

// Netmail attribute bits that prefix characters of a subject set.
inline constexpr int NETMAIL_CRASH = 0x2;
inline constexpr int NETMAIL_FILE = 0x10;
inline constexpr int NETMAIL_KILL_SENT = 0x80;
inline constexpr int NETMAIL_HOLD = 0x200;
inline constexpr int NETMAIL_FILE_REQUEST = 0x800;

// What parseNetmailAddress found, before it is stored in an address.
struct NetmailParse {
    int prefix = 0;            // attribute bits of the prefix characters
    std::string rest;          // the text behind them
    std::string retry;         // "zone:" and the rest, when the rest is not numeric; else empty
    bool restNumeric = false;  // the rest reads as zone:net/node[.point]
    bool retryNumeric = false;
};
NetmailParse scanNetmailAddress(std::string_view text, unsigned zone);

// The position of the first digit of the address in parentheses of the "\n * Origin: " line
// of TEXT (the last "(" of that line); nothing when there is no such line, "(" or digit.
std::optional<std::size_t> findOrigin(std::string_view text);

// TIME in local time as "%d %b %y  %H:%M:%S", the Fidonet date.
std::string formatDate(std::time_t time);

// Reads prefix characters of TEXT ("!" Crash, "-" Hold, "/" K/Sent, "<" F/Req, ">" w/File)
// and stores the rest in ADDRESS (its set(text) reads zone:net/node.point). When the rest is
// not numeric and ZONE is not 0 the rest is tried again behind "ZONE:"; when that fails too
// ADDRESS is cleared and ATTRIBUTES stay, else the prefix bits are added to ATTRIBUTES.
template <class Address>
void parseNetmailAddress(std::string_view text, unsigned zone, Address& address, int& attributes) {
    NetmailParse parse = scanNetmailAddress(text, zone);
    address.set(std::string_view(parse.rest));
    if (!parse.restNumeric && zone != 0) {
        address.set(std::string_view(parse.retry));
        if (!parse.retryNumeric) {
            address.set(static_cast<const char*>(nullptr));
            return;
        }
    }
    attributes |= parse.prefix;
}
}  // namespace tessa
