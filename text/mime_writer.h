// Header words and body labels of outgoing Internet letters whose text is UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "text/charset_conversion.h"

namespace tessa {

// UTF8 as an unstructured header value (a name, a subject): pure ASCII comes back unchanged.
// Every blank-separated word holding a character outside ASCII, together with the blanks
// between such neighbouring words, becomes RFC 2047 "=?UTF-8?Q?...?=" words of at most 75
// characters, each holding whole characters, folded onto continuation lines. Quotes,
// parentheses and angle brackets at the edges of a word stay outside, so that "Jörg
// <j@example.org>" keeps its address and a "(comment)" its parentheses; a quoted name that needs
// encoding loses its quotes, as an encoded word may not stand in a quoted string. A word holding
// an at sign is never encoded. Broken UTF-8 is taken as REPLACEMENT_CHARACTER.
std::string encodeUtf8Words(std::string_view utf8);

// The MIME name of ENCODING for a Content-Type charset parameter: "UTF-8", "ISO-8859-1" or
// "IBM437" for the console sets, the iconv name of any other set.
std::string mimeCharsetName(const TextEncoding& encoding);

// The MIME lines of a text/plain body ("MIME-Version", "Content-Transfer-Encoding",
// "Content-Type", each ended by a line feed) in CHARSET. A body without bytes from 0x80 on
// (EIGHTBIT false) is "7bit"; otherwise TRANSFER names the encoding as the MIMEBody option
// gives it ("8bit" when empty). Line ends in TRANSFER become blanks.
std::string mimeBodyLines(std::string_view charset, bool eightBit, std::string_view transfer);

}  // namespace tessa
