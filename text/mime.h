// MIME header words (RFC 2047 encoded words), address splitting and the e-mail address test.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessa {

// Decodes the encoded words ("=?charset?Q?...?=" and "=?charset?B?...?=", any letter case) of
// the header field INPUT. Blanks between two encoded words are dropped. A field holding a
// decoded word comes back as UTF-8, with UTF8 (when given) set: words of any charset iconv
// knows are converted, and the text outside them is taken as UTF-8 when all of it is valid
// UTF-8, else as the console set LATIN1 names on entry. A word in a charset of the program's
// table (charsetNames) sets LATIN1 to that charset's set. A word whose charset is unknown, or
// whose text outside the table's charsets does not convert whole, is left as written, so no
// text is lost. A field without a decoded word comes back unchanged, with UTF8 cleared.
std::string decodeHeaderWords(std::string_view input, bool& latin1, bool* utf8 = nullptr);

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
