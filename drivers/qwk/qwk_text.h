// Small text helpers of the QWK parsers: blank trimming and ASCII case-blind comparisons.
#pragma once

#include <string_view>

namespace tessa::qwk {

// TEXT without leading and trailing blanks and tabs.
std::string_view trimBlanks(std::string_view text);
// TEXT without trailing blanks (and NULs, which some producers pad fields with).
std::string_view trimTrailing(std::string_view text);

// Comparisons that ignore the case of ASCII letters.
bool equalsNoCase(std::string_view a, std::string_view b);
bool startsWithNoCase(std::string_view text, std::string_view prefix);
bool endsWithNoCase(std::string_view text, std::string_view suffix);

// The leading decimal number of a header field (blanks before it skipped), as atoi reads it
// but never overflowing: 0 when there is no digit, values beyond 2^31 - 1 cut to it.
int leadingNumber(std::string_view field);

}  // namespace tessa::qwk
