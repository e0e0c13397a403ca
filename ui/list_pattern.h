// The pattern test of searches and filters in the lists.
#pragma once

#include <string_view>

namespace tessa {

// A pattern split into its negation and the text searched for: "!" before at least one
// character negates, a backslash before "!" or a backslash is dropped.
struct ListPattern {
    bool negated;
    std::string_view text;
};
ListPattern parseListPattern(std::string_view pattern);

// True when TEXT matches PATTERN: a case-insensitive substring search; a negated pattern
// matches the non-empty texts that do not contain its text; an empty pattern matches nothing.
bool listPatternMatches(std::string_view text, std::string_view pattern);

}  // namespace tessa
