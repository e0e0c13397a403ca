// MIME header words (RFC 2047 encoded words), address splitting and the e-mail address test.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessa {

// Decodes the encoded words ("=?charset?Q?...?=" and "=?charset?B?...?=", any letter case) of
// the header field INPUT into 8-bit text. Blanks between two encoded words are dropped. A word in
// a known charset sets LATIN1 to that charset's set (UTF-8 is folded into ISO-8859-1); a word in
// another charset that glibc's iconv knows is converted into the set LATIN1 names. A word whose
// charset is unknown, or whose text does not convert whole, is left as written, so no text is
// lost. The result is never longer than INPUT.
std::string decodeHeaderWords(std::string_view input, bool& latin1);

// Positions of the display name and the address within an address field.
struct AddressParts {
    std::size_t nameStart = 0;
    std::size_t nameLength = 0;
    std::size_t addressStart = 0;
    std::size_t addressLength = 0;

    std::string_view name(std::string_view text) const {
        return text.substr(nameStart, nameLength);
    }
    std::string_view address(std::string_view text) const {
        return text.substr(addressStart, addressLength);
    }
};

// Splits TEXT: "address (name)", "name <address>" (a double-quoted name loses its quotes),
// a bare address (recognised by its at sign), or a name alone.
AddressParts splitAddress(std::string_view text);

// True when TEXT has exactly one at sign, not as its first character, and its last '.' lies
// behind the at sign with at least one character between them and one after it.
bool looksLikeEmail(std::string_view text);

}  // namespace tessa
