// The pattern test of searches and filters in the lists.
#include "ui/list_pattern.h"

#include <cctype>

namespace tessa {
namespace {

bool containsIgnoringCase(std::string_view text, std::string_view part) {
    if (part.size() > text.size()) return false;
    for (std::size_t i = 0; i + part.size() <= text.size(); ++i) {
        std::size_t j = 0;
        while (j < part.size() && std::toupper(static_cast<unsigned char>(text[i + j])) ==
                                      std::toupper(static_cast<unsigned char>(part[j])))
            ++j;
        if (j == part.size()) return true;
    }
    return false;
}

}  // namespace

ListPattern parseListPattern(std::string_view pattern) {
    if (pattern.size() > 1 && pattern[0] == '!') return {true, pattern.substr(1)};
    if (pattern.size() > 1 && pattern[0] == '\\' && (pattern[1] == '!' || pattern[1] == '\\'))
        return {false, pattern.substr(1)};
    return {false, pattern};
}

bool listPatternMatches(std::string_view text, std::string_view pattern) {
    const ListPattern p = parseListPattern(pattern);
    if (p.text.empty()) return false;
    if (p.negated) return !text.empty() && !containsIgnoringCase(text, p.text);
    return containsIgnoringCase(text, p.text);
}

}  // namespace tessa
