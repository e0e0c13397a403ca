// Display width of UTF-8 text by grapheme cluster: measuring, cutting and padding to a number
// of terminal cells, and the letter viewer's word wrap counted in cells.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tessa {

// One grapheme cluster (a user-perceived character: a base with its combining marks, an emoji
// ZWJ sequence, a flag) and the cells it takes.
struct Grapheme {
    std::size_t end;  // the byte behind the cluster
    int cells;        // 0, 1 or 2
    bool broken;      // holds a broken UTF-8 sequence, shown as REPLACEMENT_CHARACTER
    bool bare;        // begins with a combining mark that has no base character
};

// The base a line of CellLineFiller gives to a bare cluster (U+25CC DOTTED CIRCLE).
inline constexpr std::string_view DOTTED_CIRCLE_UTF8 = "\xE2\x97\x8C";

// The cluster that starts at POS (< TEXT.size()). Cells: 2 for East Asian wide and emoji
// characters, for a base followed by the emoji presentation selector and for a pair of regional
// indicators (a flag); at least 1 for a bare cluster (marks without a base); 0 for a
// zero-width character alone (a zero-width space); a control character counts 1, the substitute the
// screen shows for it; a broken UTF-8 sequence is read as the REPLACEMENT_CHARACTER that
// sanitizeUtf8 puts there (one cell, marks behind it join it), so a text measures the same before
// and after. Work is linear in the length of the cluster.
Grapheme nextGrapheme(std::string_view text, std::size_t pos);

// The cells TEXT takes on one line.
int displayWidth(std::string_view text);

// The longest prefix of whole clusters that fits in CELLS cells: its length in bytes and cells.
struct CellPrefix {
    std::size_t bytes;
    int cells;
};
CellPrefix prefixByCells(std::string_view text, int cells);

// TEXT in exactly CELLS cells, as one list column or header field: cut at a cluster boundary
// and padded with blanks. When the text is cut and MARK (valid UTF-8, e.g. "…" or ">") is given
// and fits, the mark ends the result in the last cells. Broken UTF-8 comes out as REPLACEMENT_UTF8,
// so the result is valid UTF-8. CELLS below 1 gives an empty text.
std::string fitToCells(std::string_view text, int cells, std::string_view mark = {});

// Builds one display line of at most a given number of cells with the letter viewer's rules:
// a tab moves to the next multiple of 8 cells (never beyond the line), a cluster is never split,
// a word that does not fit at the end of a full line moves to the next line unless it began the
// line, blanks behind a wrap are skipped and trailing blanks cut. Callers drive it source line by
// source line so that they can join wrapped paragraphs (reflow) as they like. Broken UTF-8 is
// stored as REPLACEMENT_UTF8, a bare cluster behind DOTTED_CIRCLE_UTF8, so that a line measures
// what the filler counted whatever stands in front of it; a blank is a lone space, and a wide
// character (CJK, emoji) may start or end a line on its own.
class CellLineFiller {
  public:
    // WIDTH below 1 is taken as 1.
    explicit CellLineFiller(int width);

    // Why fill stopped.
    enum class Stop {
        Full,      // the width is reached (also at the end of TEXT) or no further cluster fits
        LineFeed,  // POS is on a line feed, which is not consumed (a CR before it is skipped)
        End,       // the end of TEXT
    };

    // Adds the clusters of TEXT from POS on, moving POS behind them, until one of the stops.
    // A cluster wider than a whole empty line is still taken, alone: the only way a line can
    // exceed the width, and only when the width is 1.
    Stop fill(std::string_view text, std::size_t& pos);

    // For joining the next source line to a wrapped one: cuts trailing blanks and adds one.
    void joinBlank();

    // Ends a full line in front of more text (POS not on a line feed): moves the last word back
    // into TEXT when it does not begin the line, skips the blanks and tabs behind the break and
    // cuts trailing blanks. False, changing nothing but the trailing blanks, when POS is at the
    // end of TEXT or on a CR LF or line feed, which it then consumes: the line ended exactly at
    // the edge.
    bool breakLine(std::string_view text, std::size_t& pos);

    // Cuts trailing blanks (a line that ends at a line feed or the end keeps them otherwise).
    void trimBlanks();

    // The line so far, its cells, and a fresh start for the next line.
    const std::string& text() const { return line_; }
    int cells() const { return cells_; }
    std::string take();

  private:
    int width_;
    std::string line_;
    int cells_ = 0;
    // The current run of non-blanks: its first cell (-1 when the line ends in a blank or is
    // empty), its byte in line_ and its position in the source text.
    int runCell_ = -1;
    std::size_t runByte_ = 0;
    std::size_t runSource_ = 0;
};

// LINE (one source line; a line feed in it ends it, with a CR before it) wrapped at WIDTH cells by
// CellLineFiller's rules, without reflow. An empty line gives one empty display line.
std::vector<std::string> wrapLine(std::string_view line, int width);

}  // namespace tessa
