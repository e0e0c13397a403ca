// Case-insensitive comparison and search of UTF-8 text by Unicode full case folding, with a
// byte-wise path for ASCII.
#pragma once

#include <bitset>
#include <cstddef>
#include <string>
#include <string_view>

namespace tessa {

// TEXT case-folded for comparison: Unicode full case folding followed by canonical
// decomposition, so "Straße" and "STRASSE", "Σίσυφος" and "ΣΊΣΥΦΟΣ" fold alike and a precomposed
// letter equals its decomposed form. Broken UTF-8 folds to REPLACEMENT_CHARACTER.
std::string foldCase(std::string_view text);

// Compares A and B as their folded forms, code point by code point, without building them:
// below 0, 0 or above 0. ASCII is compared byte by byte.
int compareFolded(std::string_view a, std::string_view b);

// A list or viewer search pattern made ready for testing many UTF-8 texts, with the syntax of
// parsePattern (a leading '!' negates, a backslash escapes '!' and '\'), as ListMatcher does
// for texts in the console set. An ASCII pattern is searched byte by byte; the full folding
// runs only over texts that hold bytes from 0x80 on, and for an ASCII pattern only when such a
// text holds a character that folds to one of the pattern's ("s" of "ß", "k" of the Kelvin
// sign). A hit never ends in front of a combining mark ("e" does not find the e of a decomposed
// "é"; an emoji finds its skin-toned forms).
class UnicodeMatcher {
  public:
    explicit UnicodeMatcher(std::string_view pattern);

    // True when TEXT holds the pattern ignoring case; a negated pattern matches the non-empty
    // texts that do not hold it; an empty pattern matches nothing.
    bool matches(std::string_view text) const;

    // The byte position in TEXT of the character where the first hit begins, ignoring the
    // negation; npos when there is none or the pattern is empty.
    std::size_t find(std::string_view text) const;

  private:
    std::size_t findAscii(std::string_view text) const;
    std::size_t findFolded(std::string_view text) const;
    // Where the folded pattern first occurs in FOLDED, not in front of a combining mark.
    std::size_t findIn(const std::string& folded) const;
    // For an ASCII pattern: whether a character of TEXT beyond ASCII folds to ASCII that the
    // pattern holds, so that TEXT may hold a hit the byte search does not see.
    bool mayFoldToPattern(std::string_view text) const;

    bool negated_ = false;
    bool ascii_ = false;             // the folded pattern is ASCII only
    std::bitset<128> patternAscii_;  // the characters of an ASCII folded pattern
    // Whether a character from U+0080 to U+0FFF folds to one of patternAscii_.
    bool firstBlockHits_ = false;
    std::string folded_;  // the pattern text, folded
    // Both letter cases of the folded pattern's first byte, for memchr.
    unsigned char first_[2] = {0, 0};
    mutable std::string scratch_;  // a tested text, folded (kept to reuse its memory)
};

}  // namespace tessa
