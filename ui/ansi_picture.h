// Text with ANSI colour and cursor sequences turned into a picture of cells, stored line by
// line or replayed on a screen as a terminal would show it.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "text/charset.h"

#include "ui/attributes.h"

namespace tessa {

// The cell that shows byte C of a text of the set LATIN1 in attribute A on CONSOLE. On a
// Latin-1 console, IBM PC text (after the toggle) keeps its control and high bytes as they
// are, marked ATTR_PC_GLYPH, so that its box and block characters are drawn as pictures
// rather than as look-alikes; every other byte is translated as charToDisplay does.
Cell ansiChar(unsigned char c, bool latin1, ConsoleCharset console, Attr a);

// Where an animation draws: a window of rows() rows that shows every cell at once.
class AnsiScreen {
  public:
    virtual ~AnsiScreen() = default;
    virtual int rows() const = 0;
    virtual void clear() = 0;
    virtual void scrollUp(int n) = 0;
    virtual void put(int row, int column, Cell cell) = 0;
    // True when a key was typed (and consumed): the animation stops.
    virtual bool keyPressed() = 0;
};

// One stored line: the cells that were written, up to the last one used; the rest is blank.
struct AnsiLine {
    std::vector<Cell> cells;
};

// Turns an ANSI attribute (foreground x 8 + background with the bold, blink and reverse flags)
// into a screen attribute; MARKONLY while a picture is stored.
using AnsiConvert = std::function<Attr(Attr ansi, bool markOnly)>;

// The picture of a text WIDTH columns wide. Unknown or broken sequences are skipped; numbers
// are cut at 9999 and the stored picture at MAX_LINES lines, so no text makes it grow without
// bound.
class AnsiPicture {
  public:
    static constexpr int MAX_LINES = 200000;
    static constexpr int MAX_NUMBER = 9999;

    // BLANK is the attribute of the viewer's empty cells and of text before any colour is set.
    AnsiPicture(int width, Attr blank, AnsiConvert convert);

    // Parses TEXT (up to a NUL) of the set LATIN1 for CONSOLE: stored as lines, or with SCREEN
    // drawn on it instead (the stored lines stay as they were).
    void parse(std::string_view text, bool latin1, ConsoleCharset console, AnsiScreen* screen);

    const std::vector<AnsiLine>& lines() const { return lines_; }
    int lineCount() const { return static_cast<int>(lines_.size()); }
    int width() const { return width_; }
    Attr blank() const { return blank_; }
    // The cell at LINE, COLUMN (a blank past the used part).
    Cell cell(int line, int column) const;
    // The characters of LINE in the console set, as far as it is used (pictures of IBM PC
    // bytes as their look-alikes).
    std::string text(int line) const;
    // True when the last animation was stopped by a key.
    bool stopped() const { return stopped_; }
    // Applies F to every stored cell (the borrowed colour pair replaces pair 0).
    void forEachLine(const std::function<void(Cell*, int)>& f);

  private:
    void reset();
    void output(unsigned char c);
    void sequence(std::string_view parameters, char final);
    void setAttributes(std::string_view parameters);
    void moveToRow(int row);

    int width_;
    Attr blank_;
    AnsiConvert convert_;
    ConsoleCharset console_;
    bool latin1_ = false;
    AnsiScreen* screen_ = nullptr;
    bool stopped_ = false;

    std::vector<AnsiLine> lines_;
    int column_ = 0, row_ = 0;
    int savedColumn_ = 0, savedRow_ = 0;
    bool bold_ = false, blink_ = false, reverse_ = false;
    int foreground_ = 7, background_ = 0;
    Attr attribute_ = 0;
    int pageBase_ = 0;
};

}  // namespace tessa
