// Where a window draws: a rectangle of cells on the terminal (curses_surface.h) or in memory
// (memory_screen.h), with the keys read through it.
#pragma once

#include <string_view>

#include "ui/attributes.h"

namespace tessa {

// Line-drawing characters of the frames.
enum class LineChar {
    Vertical,
    Horizontal,
    UpperLeft,
    UpperRight,
    LowerLeft,
    LowerRight,
    RightTee,
    LeftTee
};

// How a key read treats 8-bit characters: in commands the meta forms of Alt-D, Alt-P, Alt-Q and
// Alt-X count as those keys on a byte terminal; in text, and on a UTF-8 terminal, every typed
// character is text.
enum class KeyMode { Commands, Text };

// The cells of one window. Positions are row, column inside it, from 0; callers keep them
// inside. Drawing is staged as curses does it: what a surface changed reaches the screen when it
// is staged, and only what it changed since it was staged last (redraw stages all of it).
class Surface {
  public:
    virtual ~Surface() = default;

    virtual int lines() const = 0;
    virtual int columns() const = 0;
    // The screen row and column of the top left corner.
    virtual int top() const = 0;
    virtual int left() const = 0;
    // Moves the top left corner to ROW, COLUMN of the screen; a place where the surface would
    // not fit leaves it where it is.
    virtual void relocate(int row, int column) = 0;

    // The window's attribute: its flags are added to every cell drawn afterwards, and its pair
    // shows in cells of pair 0.
    virtual void setAttr(Attr attr) = 0;
    // Every cell becomes BLANK as it is, without the window's attribute.
    virtual void clear(Cell blank) = 0;
    // Where the terminal's cursor stands when the surface has it.
    virtual void moveTo(int row, int column) = 0;
    // The console-set byte of CELL in its attribute (see glyphs.h).
    virtual void put(int row, int column, Cell cell) = 0;
    // One grapheme cluster of a UTF-8 screen in ATTR: CLUSTER is valid UTF-8 that begins with a
    // character of its own (no bare mark, no control) and takes CELLS cells (1 or 2) from
    // COLUMN, all inside the surface. A 2-cell cluster covers the cell after COLUMN too.
    virtual void putCluster(int row, int column, std::string_view cluster, int cells,
                            Attr attr) = 0;
    virtual void putLine(int row, int column, LineChar which, Attr attr) = 0;
    // A horizontal line of LENGTH characters from COLUMN, cut at the right edge.
    virtual void hline(int row, int column, int length, Attr attr) = 0;
    // The four edges and corners in ATTR.
    virtual void border(Attr attr) = 0;
    // Moves the rows up by N (down when negative); the rows that come in are blank.
    virtual void scroll(int n) = 0;
    // A drop shadow one row lower and two columns right: what the screen is about to show
    // there, in SHADE when SHADED, keeping MARGIN columns at the right and the last row free.
    // It is staged before the surface from now on.
    virtual void takeShadow(int margin, bool shaded, Attr shade) = 0;

    // Stage the changes for the next screen update, show them at once, or stage everything.
    virtual void stage() = 0;
    virtual void present() = 0;
    virtual void redraw() = 0;
    // SHAPE 0 hides the terminal's cursor, 1 shows it normal, 2 as a block.
    virtual void setCursor(int shape) = 0;

    // One key as Window::getKey describes it; key::None when BLOCKING is false and no key came.
    virtual int readKey(KeyMode mode, bool blocking) = 0;
    // Consumes a typed key if there is one; true when there was.
    virtual bool keyPressed() = 0;
};

}  // namespace tessa
