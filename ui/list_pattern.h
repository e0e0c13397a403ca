// The pattern test of searches and filters in the lists.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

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
bool listPatternMatches(std::string_view text, std::string_view pattern);

}  // namespace tessa
