// Header field values of MIME parts and forwarded letters (RFC 2047 encoded words) as UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace tessa {

// VALUE with its encoded words ("=?charset?Q?...?=", "=?charset?B?...?=", any letter case, an
// RFC 2231 language behind a '*' ignored) decoded and converted from their charsets to UTF-8.
// Adjacent words of one charset are joined before conversion, so a character split between
// them survives; blanks between two encoded words are dropped. A word in a charset that is not
// known stays as written. Text outside the words is UTF-8 when it is valid UTF-8, else taken
// in the console set DEFAULTLATIN1. Control characters become blanks. Valid UTF-8 always.
std::string headerWordsUtf8(std::string_view value, bool defaultLatin1);

}  // namespace tessa
