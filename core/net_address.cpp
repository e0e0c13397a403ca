// Parsing and printing of network addresses.
#include "core/net_address.h"

#include <cctype>
#include <cstdint>
#include <cstdio>

namespace tessa {

// Turns address text into up to four numbers and prints them back. The scanner only returns what
// it read; set looks at that count and changes either the numbers or the text, so one address can
// hold both at once. format then prints one of the two, as its caller asks.
ScannedAddress scanAddress(std::string_view text) {
    static constexpr char kSeparators[] = {':', '/', '.'};
    ScannedAddress result;
    std::size_t pos = 0;
    for (int n = 0; n < 4; ++n) {
        if (n > 0) {
            if (pos >= text.size() || text[pos] != kSeparators[n - 1]) break;
            ++pos;
        }
        while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
        // Unlike %u we take no sign: "-1" would wrap into a huge node number.
        std::size_t start = pos;
        std::uint64_t value = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            value = value * 10 + static_cast<unsigned>(text[pos] - '0');
            // Tested after every digit, so the 64-bit value cannot overflow in the next step. The
            // numbers read before the one that is too big stay counted: "2:5000000000/1" gives
            // count 1.
            if (value > UINT32_MAX) return result;
            ++pos;
        }
        // A separator with no digit after it adds nothing: "2:280/464." still counts 3 and is a
        // full address.
        if (pos == start) break;
        result.numbers[n] = static_cast<unsigned>(value);
        result.count = n + 1;
    }
    return result;
}

void NetAddress::setNumbers(unsigned zone, unsigned net, unsigned node, unsigned point) {
    zone_ = zone;
    net_ = net;
    node_ = node;
    point_ = point;
}

void NetAddress::set(const char* text) {
    if (!text) {
        text_.reset();
        setNumbers(0, 0, 0, 0);
        return;
    }
    set(std::string_view(text));
}

void NetAddress::set(std::string_view text) {
    // The text is a C text: a NUL ends it.
    text = text.substr(0, text.find('\0'));
    ScannedAddress scanned = scanAddress(text);
    if (scanned.count >= 3) {
        setNumbers(scanned.numbers[0], scanned.numbers[1], scanned.numbers[2],
                   scanned.count == 4 ? scanned.numbers[3] : 0);
        return;
    }
    text_ = std::string(text);
}

std::optional<std::string> NetAddress::format(bool asText) const {
    if (asText) {
        if (text_ && !text_->empty()) return *text_;
        return std::nullopt;
    }
    // Four numbers of 10 digits, three separators and the NUL need 44 characters.
    char buffer[48];
    // A point alone is enough to print: zeros with point 5 give "0:0/0.5".
    if (isNumeric() && point_ == 0)
        std::snprintf(buffer, sizeof buffer, "%u:%u/%u", zone_, net_, node_);
    else if (isNumeric() || point_ != 0)
        std::snprintf(buffer, sizeof buffer, "%u:%u/%u.%u", zone_, net_, node_, point_);
    else
        return std::nullopt;
    return std::string(buffer);
}

}  // namespace tessa
