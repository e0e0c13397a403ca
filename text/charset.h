// Character sets of letters: IBM PC (code page 437) and ISO-8859-1 tables, charset names and
// kludges, UTF-8 folding, case rules with national pairs, and the search-pattern syntax.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace tessa {

// The IBM PC byte C as ISO-8859-1; bytes below 0x80 are returned unchanged.
unsigned char ibmToLatin1(unsigned char c);
// The ISO-8859-1 byte C as IBM PC; bytes below 0x80 are returned unchanged.
unsigned char latin1ToIbm(unsigned char c);

// C moved from the set FROMLATIN1 to the set TOLATIN1 (unchanged when both are the same).
unsigned char translateChar(unsigned char c, bool fromLatin1, bool toLatin1);
// Every byte of TEXT moved from one set to the other, in place.
void translateText(std::string& text, bool fromLatin1, bool toLatin1);

// The console's character set and the viewer's translation toggle (key C).
struct ConsoleCharset {
    bool latin1 = false;   // the console shows ISO-8859-1, else IBM PC
    bool toggled = false;  // the assumed set of the shown text is inverted
};

// A byte of a text whose flag is LATIN1, as the console shows it: the effective set of the text
// (LATIN1 inverted when the toggle is set) translated to the console set.
unsigned char charToDisplay(unsigned char c, bool latin1, ConsoleCharset console);
// TEXT translated for display in place, as charToDisplay does for each byte.
void toDisplay(std::string& text, bool latin1, ConsoleCharset console);
// A byte typed on the console, moved into the set LATIN1 of the letter; the toggle plays no part.
unsigned char charToLetterCharset(unsigned char c, bool latin1, ConsoleCharset console);
// TEXT typed or edited on the console, moved into the set LATIN1, in place.
void toLetterCharset(std::string& text, bool latin1, ConsoleCharset console);

// The console set named by the value of ConsoleCharset: true (ISO-8859-1) when its first
// character is 'L' or 'l'; false for "IBMPC" and for an unset (null) value.
bool isLatin1Name(const char* value);

// One MIME charset name that the program knows, with the set its text is in.
struct CharsetName {
    const char* name;
    bool latin1;      // text in it is shown as ISO-8859-1
    bool singleByte;  // false for UTF-8
};

// The known charset names, in lookup order.
std::span<const CharsetName> charsetNames();

// The entry whose name TEXT begins with (ignoring case), when the character behind the name is
// not a digit, so "ISO-8859-15" is not taken for "ISO-8859-1". With ENCODEDWORD the name must
// be followed by '?'. Null when no entry matches.
const CharsetName* matchCharsetName(std::string_view text, bool encodedWord);

// Looks in TEXT for MARKER followed by "CHRS: ", else MARKER followed by "CHARSET: ". A value
// beginning with "LATIN-1" sets LATIN1, one beginning with "IBMPC" clears it (ignoring case);
// any other value, or no kludge, leaves LATIN1 as it was.
void findCharsetKludge(std::string_view text, char marker, bool& latin1);

// Finds "charset=" in the Content-Type VALUE (ignoring case), skips blanks and double quotes
// and looks the name up. On a match sets LATIN1 and SINGLEBYTE and returns true; otherwise
// leaves both and returns false.
bool parseContentTypeCharset(std::string_view value, bool& latin1, bool& singleByte);

// Folds two-byte UTF-8 of the ISO-8859-1 range in place: a lead byte 0xC2 or 0xC3 followed by
// a byte 0x80-0xBF becomes the one byte of that code point; every other byte stays. Returns the
// number of bytes removed.
std::size_t foldUtf8(std::string& text);

// foldUtf8 line by line, leaving lines that begin with the byte 1 (kludge lines) unchanged.
void foldUtf8Lines(std::string& text);

// Case pairs of the option UpperLower: PAIRS is read as (upper, lower) byte pairs.
// The lower form of C: the lower member of the pair whose upper member is C, else ASCII.
unsigned char caseFold(unsigned char c, std::string_view pairs);
// The upper form of C: the upper member of the pair whose lower member is C, else ASCII.
unsigned char caseRaise(unsigned char c, std::string_view pairs);

// Compares at most N characters of A and B ignoring case, with the end of a text read as NUL.
// Returns the difference of the folded bytes at the first difference (or where A ends), else 0.
int compareNoCase(std::string_view a, std::string_view b, std::size_t n, std::string_view pairs);

// The position of the first occurrence of PATTERN in TEXT ignoring case, npos when there is
// none or PATTERN is empty.
std::size_t findNoCase(std::string_view text, std::string_view pattern, std::string_view pairs);

// A search pattern as the user typed it, parsed: a leading '!' negates it (when something
// follows), a leading backslash in front of '\' or '!' is dropped.
struct SearchPattern {
    bool negated = false;
    std::string_view text;  // points into the typed pattern
};

// Parses PATTERN; the result refers to PATTERN's characters.
SearchPattern parsePattern(std::string_view pattern);

// Where PATTERN matches LINE: findNoCase of its text with PAIRS; for a negated pattern 0 when
// the text does not occur in a non-empty LINE, npos when it occurs (or LINE is empty).
std::size_t matchPattern(std::string_view line, const SearchPattern& pattern,
                         std::string_view pairs);

}  // namespace tessa
