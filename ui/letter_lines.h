// The display lines of a letter: wrapping at the screen width, reflow of wrapped paragraphs,
// and the kind of each line (quote, tagline, signature, tear line, origin, kludge).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/charset.h"

namespace tessa {

// What a display line is; each kind has a colour of its own.
enum class LineKind { Text, Quoted, Tagline, Signature, Tearline, Origin, Kludge };

// One display line. A kludge line keeps its marker byte (1 or 2) as its first byte.
struct ViewLine {
    std::string text;
    LineKind kind = LineKind::Text;
    // Taken into a quoted reply (not tear lines, origins, the signature and its separator).
    bool quotable = true;
    // Length of an existing quote prefix of a quoted line; -1 for none, and for every line that
    // continues a paragraph.
    int quotePrefix = -1;
};

// How a letter's lines are built.
struct LineOptions {
    int width = 80;
    bool showKludges = false;
    // "->" at the start of a line is an arrow, not a quote.
    bool arrowNoQuote = false;
    // The text is UTF-8 for a UTF-8 terminal: the width counts cells, a grapheme cluster is never
    // split and broken sequences show as substitutes. Else every byte is one cell.
    bool utf8 = false;
};

// The lines of a letter and the text behind its last "... " line (at most 76 characters).
struct LetterLines {
    std::vector<ViewLine> lines;
    std::string tagline;
};

// The quote prefix length of LINE in bytes: the position after a '>' in the first five characters
// (none behind a '<'), 0 for a line beginning with ": " or "| ", -1 when the line is no quote.
// With UTF8 the characters are grapheme clusters of UTF-8 text, else bytes.
int quotePrefixLength(std::string_view line, bool arrowNoQuote, bool utf8 = false);

// Classifies LINE, the first display line of a paragraph. SIGNATURE carries the signature state
// from line to line; TAGLINE receives the text of a tagline (at most 76 characters; with UTF8
// whole clusters of at most 76 cells).
ViewLine classifyLine(std::string_view line, bool& signature, bool arrowNoQuote,
                      std::string* tagline, bool utf8 = false);

// Builds the display lines of TEXT (up to its end or a NUL byte). Without options.utf8 every
// byte is kept as it is; with it the lines are cut by cells (CellLineFiller) and hold valid
// UTF-8. Tabs become blanks, a CR before a line feed is dropped.
LetterLines buildLetterLines(std::string_view text, const LineOptions& options);

// ASCII letters of TEXT rotated by 13 places; every other byte unchanged.
void rot13(std::string& text);

}  // namespace tessa
