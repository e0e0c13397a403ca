// Windows on the screen: the plain window, the window with a drop shadow and the list box.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "ui/attributes.h"
#include "ui/surface.h"

namespace tessa {

// One window of the screen, drawn on a Surface: a curses window, or cells in memory while a
// MemoryScreen exists. Positions are row, column inside the window, from 0; drawing outside the
// window does nothing. Text is UTF-8 measured in cells by grapheme cluster on a UTF-8 screen
// (Screen::utf8), else console-set bytes, each shown as one cell (see glyphs.h). The cell calls
// putChar, putByte and putCells always take console-set bytes.
class Window {
  public:
    // LINES or COLUMNS 0 reach to the screen edge. Ends the program through fatalError when
    // curses cannot make the window.
    Window(int lines, int columns, int row, int column, Attr attr);
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    int lines() const;
    int columns() const;
    bool boxed() const { return boxed_; }

    // Clears the window in ATTR, filled with the fill character that ATTR carries (a blank when
    // none), and makes ATTR the current attribute.
    void fill(Attr attr);
    void setAttr(Attr attr);
    Attr attr() const { return attr_; }
    void moveTo(int row, int column);

    void putChar(int row, int column, Cell cell);
    void putByte(int row, int column, unsigned char byte);
    // Up to COUNT cells, stopping at a zero cell or the right edge.
    void putCells(int row, int column, const Cell* cells, int count);
    void putLineChar(int row, int column, LineChar which);
    // At most width - column cells (one fewer when boxed), and at most MAXLEN when it is not -1.
    // Never wraps. On a UTF-8 screen a wide cluster that would cross that limit leaves a blank,
    // broken UTF-8 shows U+FFFD, a mark without a base sits on U+25CC and clusters of no width
    // are left out; C0 controls and DEL show as their console byte does (glyphs.h: the PC
    // glyph of the IBM PC set, else a highlighted '?'), C1 controls as a highlighted '?'.
    void putText(int row, int column, std::string_view text, int maxLen = -1);
    // Whether texts of this window are UTF-8 (see Screen::utf8).
    bool utf8() const { return utf8_; }
    // Blanks from COLUMN to the last column inside the border.
    void clearLine(int row, int column);
    // A horizontal line of LENGTH characters from column 1.
    void hline(int row, int length);
    void box();
    // The border in ATTR with TITLE (may be null) between tees at the top, in TITLEATTR.
    void frame(Attr attr, const char* title, Attr titleAttr);

    // Moves the window's top left corner to ROW, COLUMN of the screen (after a resize); the
    // caller redraws. A place where the window would not fit leaves it where it is.
    virtual void relocate(int row, int column);

    // Stage for the next screen update, show at once, or touch everything and stage.
    void stage();
    void present();
    void redraw();
    void scroll(int n);

    void hideCursor();
    // SHAPE 1 normal, 2 block.
    void showCursor(int shape);

    // A window that does not block returns key::None after 5 seconds without a key.
    void setBlocking(bool blocking) { blocking_ = blocking; }
    // Reads one key: Enter for CR and LF, Backspace for the terminal's erase key, the program
    // codes for the Alt keys (Esc + letter, or on a byte terminal the meta byte in
    // KeyMode::Commands, key::metaAltKey), typed characters as keys.h describes them: on a UTF-8
    // screen every character as key::textKey gives it (C1 controls beep and are skipped), else as
    // console-set bytes (characters the set lacks beep and are skipped). A terminal resize is
    // handled here and never returned.
    int getKey(KeyMode mode = KeyMode::Commands);
    // Consumes a typed key if there is one; true when there was.
    bool keyPressed();

  protected:
    Surface& surface() { return *surface_; }

  private:
    // putText on a UTF-8 screen, ROOM cells from COLUMN.
    void putUtf8(int row, int column, std::string_view text, int room);
    // A control character whose UTF-8 form starts with LEAD, shown as its console byte is.
    void putControl(int row, int column, unsigned char lead);

    std::unique_ptr<Surface> surface_;
    Attr attr_ = 0;
    bool utf8_ = false;
    bool boxed_ = false;
    bool blocking_ = true;
};

// A window with a drop shadow one row lower and two columns to the right: a snapshot of what
// lay under it, in the Shadow colour when SHADED.
class ShadowWindow : public Window {
  public:
    // MARGIN columns at the right of the screen and the last screen row stay free of the shadow.
    ShadowWindow(int lines, int columns, int row, int column, Attr attr, const char* title,
                 Attr titleAttr, int margin, bool shaded);
    // Moves the window and takes its shadow again from what the next update shows there.
    void relocate(int row, int column) override;

  private:
    void takeShadow();

    int margin_;
    bool shaded_;
};

// The frame of a list with an inner window for its lines and the buffer a list formats a line
// into.
class ListBox {
  public:
    ListBox(int lines, int columns, int row, int column, Attr attr, const char* title,
            Attr titleAttr, int headerRows, int innerTop, int margin);

    ShadowWindow& frame() { return frame_; }
    Window& inner() { return inner_; }
    std::string& line() { return line_; }

    void stage(bool withFrame);
    void redraw(bool withFrame);
    // Writes the line buffer at ROW of the inner window in ATTR, cut to the inner width (in
    // cells on a UTF-8 screen).
    void drawLine(int row, Attr attr);
    void scroll(int n) { inner_.scroll(n); }

  private:
    ShadowWindow frame_;
    Window inner_;
    std::string line_;
};

}  // namespace tessa
