// The pattern test of searches and filters in the lists.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "text/case_fold.h"
#include "text/charset_conversion.h"

namespace tessa {

// A pattern split into its negation and the text searched for: "!" before at least one
// character negates, a backslash before "!" or a backslash is dropped.
struct ListPattern {
    bool negated;
    std::string_view text;
};
ListPattern parseListPattern(std::string_view pattern);

// A byte map applied to a text before it is compared (the translation to the display charset).
using ByteMap = std::array<unsigned char, 256>;

// A pattern made ready for testing many texts: parsed once, its text folded with std::toupper
// of each byte, and the bytes that fold to its first one found once, so that a text is scanned
// with memchr for them rather than compared at every position.
class ListMatcher {
  public:
    // MAP, when given, replaces each byte of a tested text before it is folded (the translation
    // to the display charset).
    explicit ListMatcher(std::string_view pattern, const ByteMap* map = nullptr);
    // As listPatternMatches(TEXT, pattern), TEXT taken through the map.
    bool matches(std::string_view text) const;

  private:
    bool contains(std::string_view text) const;

    bool negated_;
    std::string folded_;  // the pattern text, folded
    ByteMap fold_;        // each byte of a tested text as it is compared
    // The bytes that fold to the first byte of folded_ (the first two), and how many there are:
    // with at most two (the rule for letters) memchr finds the places worth comparing.
    unsigned char first_[2] = {0, 0};
    int firstKinds_ = 0;
};

// True when TEXT matches PATTERN: a case-insensitive substring search; a negated pattern
// matches the non-empty texts that do not contain its text; an empty pattern matches nothing.
// On a UTF-8 terminal (utf8Display) TEXT is UTF-8 and compared in Unicode (UnicodeMatcher),
// else byte by byte.
bool listPatternMatches(std::string_view text, std::string_view pattern);

// True when TEXT holds no byte from 0x80 on.
bool isAsciiText(std::string_view text);

// A list search on a UTF-8 terminal over texts in their own encodings (letter header fields),
// each tested in Unicode as the screen shows it (UnicodeMatcher over the UTF-8 form). An ASCII
// pattern over an ASCII text keeps ListMatcher's byte search, and ASCII and UTF-8 texts are
// tested where they lie, unconverted.
class FieldMatcher {
  public:
    // TOGGLED: the translation toggle inverts the console set of console-set texts.
    FieldMatcher(std::string_view pattern, bool toggled);

    // As ListMatcher::matches for TEXT in ENCODING.
    bool matches(std::string_view text, const TextEncoding& encoding) const;

  private:
    bool asciiPattern_;
    bool toggled_;
    std::optional<ListMatcher> bytes_;  // for an ASCII pattern over ASCII texts
    UnicodeMatcher unicode_;
    // The decoders of the two console sets (ISO-8859-1 at 1), made when first needed.
    mutable std::optional<TextDecoder> console_[2];
};

}  // namespace tessa
