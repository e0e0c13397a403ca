// The surface of a curses window: cells as curses' wide characters, the drop shadow as a
// second window, keys through wget_wch.
#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include "ui/curses_surface.h"

#include <algorithm>
#include <cstdlib>
#include <ncursesw/curses.h>
#include <optional>
#include <vector>
#include <wchar.h>

#include "app/fatal_error.h"

#include "text/charset.h"
#include "text/utf8.h"

#include "ui/glyphs.h"
#include "ui/keys.h"
#include "ui/screen.h"

namespace tessa {
namespace {

// The wait of a window that does not block, and of the key after an Esc.
constexpr int kClockDelayMs = 5000;
constexpr int kAltDelayMs = 50;

bool latin1Console() {
    const Screen* s = Screen::current();
    return s && s->latin1();
}

// Whether the terminal takes Unicode; otherwise only ASCII and the line characters show.
bool unicodeTerminal() {
    return MB_CUR_MAX > 1;
}

// Whether texts are UTF-8 and typed characters come as key::textKey.
bool utf8Screen() {
    const Screen* s = Screen::current();
    return s && s->utf8();
}

attr_t cursesFlags(Attr a, short& pair) {
    attr_t flags = A_NORMAL;
    if (a & ATTR_BOLD) flags |= A_BOLD;
    if (a & ATTR_BLINK) flags |= A_BLINK;
    if (a & ATTR_REVERSE) flags |= A_REVERSE;
    pair = static_cast<short>(attrPair(a));
    const Screen* s = Screen::current();
    if ((a & ATTR_BOLD) && s && s->brightPairs()) pair = static_cast<short>(pair + 64);
    return flags;
}

cchar_t makeCell(char32_t ch, Attr a) {
    short pair = 0;
    const attr_t flags = cursesFlags(a, pair);
    wchar_t text[2] = {static_cast<wchar_t>(ch), 0};
    cchar_t cell;
    setcchar(&cell, text, flags, pair, nullptr);
    return cell;
}

// BASE (one of the terminal's WACS characters) in ATTR.
cchar_t fromTerminalChar(const cchar_t* base, Attr a) {
    wchar_t text[CCHARW_MAX + 1] = {};
    attr_t baseAttr = 0;
    short basePair = 0;
    getcchar(base, text, &baseAttr, &basePair, nullptr);
    short pair = 0;
    const attr_t flags = cursesFlags(a, pair) | (baseAttr & A_ALTCHARSET);
    cchar_t cell;
    setcchar(&cell, text, flags, pair, nullptr);
    return cell;
}

// The cell that shows console byte BYTE in ATTR; with ATTR_PC_GLYPH the byte is IBM PC text.
cchar_t byteCell(unsigned char byte, Attr a) {
    if (a & ATTR_PC_GLYPH) {
        a &= ~ATTR_PC_GLYPH;
        // A terminal without Unicode has no pictures: the look-alike of the Latin-1 set.
        if (unicodeTerminal()) return makeCell(glyphFor(byte, false).ch, a);
        byte = byte < 0x80 ? byte : ibmToLatin1(byte);
    }
    const Glyph g = glyphFor(byte, latin1Console());
    if (!unicodeTerminal()) {
        if (byte == 0xB0 && !latin1Console()) return fromTerminalChar(WACS_CKBOARD, a);
        if (g.ch < 0x20 || g.ch > 0x7E) return makeCell(U'?', a | ATTR_REVERSE);
    }
    return makeCell(g.ch, g.substitute ? a | ATTR_REVERSE : a);
}

// The cell that shows CLUSTER (valid UTF-8) in ATTR, when curses gives it WIDTH columns as
// well: the base and as many of the zero-width characters right behind it as a cell holds.
std::optional<cchar_t> clusterCell(std::string_view cluster, int width, Attr a) {
    wchar_t text[CCHARW_MAX + 1] = {};
    int n = 0;
    for (std::size_t pos = 0; pos < cluster.size() && n < CCHARW_MAX;) {
        const Utf8Char c = decodeUtf8(cluster, pos);
        pos += c.length;
        const auto ch = static_cast<wchar_t>(c.code);
        // curses measures with the C library; a cluster it would draw at another width than
        // the layout gave it is drawn as a substitute of the layout's width.
        if (n == 0) {
            if (wcwidth(ch) != width) return std::nullopt;
        } else if (wcwidth(ch) != 0) {
            // The rest of an emoji sequence (the next person of a family, the second half of a
            // flag) is no mark that a cell can carry.
            break;
        }
        text[n++] = ch;
    }
    // A joiner left at the end would join whatever the terminal draws next.
    while (n > 1 && text[n - 1] == 0x200D) text[--n] = 0;
    short pair = 0;
    const attr_t flags = cursesFlags(a, pair);
    cchar_t cell;
    if (setcchar(&cell, text, flags, pair, nullptr) == ERR) {
        text[1] = 0;
        if (setcchar(&cell, text, flags, pair, nullptr) == ERR) return std::nullopt;
    }
    return cell;
}

// A line-drawing character of the terminal in ATTR.
cchar_t lineCell(LineChar which, Attr a) {
    const cchar_t* base = nullptr;
    switch (which) {
        case LineChar::Vertical:
            base = WACS_VLINE;
            break;
        case LineChar::Horizontal:
            base = WACS_HLINE;
            break;
        case LineChar::UpperLeft:
            base = WACS_ULCORNER;
            break;
        case LineChar::UpperRight:
            base = WACS_URCORNER;
            break;
        case LineChar::LowerLeft:
            base = WACS_LLCORNER;
            break;
        case LineChar::LowerRight:
            base = WACS_LRCORNER;
            break;
        case LineChar::RightTee:
            base = WACS_RTEE;
            break;
        case LineChar::LeftTee:
            base = WACS_LTEE;
            break;
    }
    return fromTerminalChar(base, a);
}

// The widths of the cells of screen row SY as the next update shows it: 2 for the first cell of
// a wide character, 0 for its second, else 1.
std::vector<int> screenCellWidths(int sy) {
    std::vector<int> widths(static_cast<std::size_t>(std::max(COLS, 0)), 1);
    for (int x = 0; x + 1 < COLS; ++x) {
        cchar_t c;
        wchar_t text[CCHARW_MAX + 1] = {};
        attr_t a = 0;
        short p = 0;
        if (mvwin_wch(newscr, sy, x, &c) == ERR || getcchar(&c, text, &a, &p, nullptr) == ERR)
            continue;
        if (wcwidth(text[0]) == 2) {
            widths[static_cast<std::size_t>(x)] = 2;
            widths[static_cast<std::size_t>(++x)] = 0;
        }
    }
    return widths;
}

WINDOW* checked(WINDOW* w) {
    if (!w) fatalError("Could not create window.");
    return w;
}

class CursesSurface : public Surface {
  public:
    CursesSurface(int lines, int columns, int row, int column)
        : win_(checked(newwin(lines, columns, row, column))) {
        keypad(win_, TRUE);
    }
    ~CursesSurface() override {
        if (shadow_) delwin(shadow_);
        delwin(win_);
    }
    CursesSurface(const CursesSurface&) = delete;
    CursesSurface& operator=(const CursesSurface&) = delete;

    int lines() const override { return getmaxy(win_); }
    int columns() const override { return getmaxx(win_); }
    int top() const override { return getbegy(win_); }
    int left() const override { return getbegx(win_); }
    void relocate(int row, int column) override {
        // curses refuses a place where the window would leave the screen; it then stays.
        mvwin(win_, row, column);
    }

    void setAttr(Attr attr) override {
        short pair = 0;
        const attr_t flags = cursesFlags(attr, pair);
        wattr_set(win_, flags, pair, nullptr);
    }
    void clear(Cell blank) override {
        const cchar_t fill = byteCell(cellByte(blank), cellAttr(blank));
        wbkgrndset(win_, &fill);
        wmove(win_, 0, 0);
        wclrtobot(win_);
        // A plain blank again, so that the background adds no attributes to later text.
        const cchar_t plain = makeCell(U' ', 0);
        wbkgrndset(win_, &plain);
    }
    void moveTo(int row, int column) override { wmove(win_, row, column); }
    void put(int row, int column, Cell cell) override {
        const cchar_t c = byteCell(cellByte(cell), cellAttr(cell));
        mvwadd_wch(win_, row, column, &c);
    }
    void putCluster(int row, int column, std::string_view cluster, int cells, Attr attr) override {
        // Each cluster goes to its own column: curses would advance by its own measure.
        if (const std::optional<cchar_t> c = clusterCell(cluster, cells, attr)) {
            mvwadd_wch(win_, row, column, &*c);
            return;
        }
        // A 2-cell cluster that curses takes for one cell (an emoji sequence the C library does
        // not know as wide, a flag) shows its base, text style, and a blank: the columns behind
        // stay where the layout has them.
        const Utf8Char base = decodeUtf8(cluster, 0);
        std::optional<cchar_t> c;
        if (cells == 2) c = clusterCell(cluster.substr(0, base.length), 1, attr);
        if (!c) c = makeCell(unicodeTerminal() ? REPLACEMENT_CHARACTER : U'?', attr);
        mvwadd_wch(win_, row, column, &*c);
        if (cells == 2) {
            const cchar_t blank = makeCell(U' ', attr);
            mvwadd_wch(win_, row, column + 1, &blank);
        }
    }
    void putLine(int row, int column, LineChar which, Attr attr) override {
        const cchar_t c = lineCell(which, attr);
        mvwadd_wch(win_, row, column, &c);
    }
    void hline(int row, int column, int length, Attr attr) override {
        const cchar_t c = lineCell(LineChar::Horizontal, attr);
        mvwhline_set(win_, row, column, &c, length);
    }
    void border(Attr attr) override {
        const cchar_t v = lineCell(LineChar::Vertical, attr),
                      h = lineCell(LineChar::Horizontal, attr);
        const cchar_t ul = lineCell(LineChar::UpperLeft, attr),
                      ur = lineCell(LineChar::UpperRight, attr);
        const cchar_t ll = lineCell(LineChar::LowerLeft, attr),
                      lr = lineCell(LineChar::LowerRight, attr);
        wborder_set(win_, &v, &v, &h, &h, &ul, &ur, &ll, &lr);
    }
    void scroll(int n) override {
        scrollok(win_, TRUE);
        wscrl(win_, n);
        scrollok(win_, FALSE);
    }
    void takeShadow(int margin, bool shaded, Attr shade) override;

    void stage() override {
        if (shadow_) wnoutrefresh(shadow_);
        wnoutrefresh(win_);
    }
    void present() override {
        if (shadow_) wrefresh(shadow_);
        wrefresh(win_);
    }
    void redraw() override {
        if (shadow_) {
            touchwin(shadow_);
            wnoutrefresh(shadow_);
        }
        touchwin(win_);
        wnoutrefresh(win_);
    }
    void setCursor(int shape) override {
        leaveok(win_, shape == 0 ? TRUE : FALSE);
        curs_set(shape);
    }

    int readKey(KeyMode mode, bool blocking) override;
    bool keyPressed() override;

  private:
    WINDOW* win_;
    WINDOW* shadow_ = nullptr;
};

void CursesSurface::takeShadow(int margin, bool shaded, Attr shade) {
    if (shadow_) delwin(shadow_);
    shadow_ = nullptr;
    const int row = getbegy(win_), column = getbegx(win_);
    int width = columns();
    while (width > 0 && width + column > COLS - margin) --width;
    int height = lines();
    while (height > 0 && height + row > LINES - 2) --height;
    if (width <= 0 || height <= 0) return;
    // What the shadow shows: the two cells right of each row but the last, and the row below
    // the window, as the next screen update will show them (staged windows included).
    struct Saved {
        int y, x;
        cchar_t cell;
        int width;  // 2 for the first cell of a wide character, 0 for its second, else 1
    };
    std::vector<Saved> saved;
    std::vector<int> widths;
    int widthsRow = -1;
    auto save = [&](int sy, int sx) {
        if (sy < 0 || sx < 0 || sy >= LINES || sx >= COLS) return;
        cchar_t c;
        if (mvwin_wch(newscr, sy, sx, &c) == ERR) return;
        if (sy != widthsRow) {
            widths = screenCellWidths(sy);
            widthsRow = sy;
        }
        saved.push_back(
            {sy - (row + 1), sx - (column + 2), c, widths[static_cast<std::size_t>(sx)]});
    };
    for (int i = 0; i < height - 1; ++i) {
        save(row + 1 + i, column + width);
        save(row + 1 + i, column + width + 1);
    }
    for (int x = 0; x < width; ++x) save(row + height, column + 2 + x);
    shadow_ = checked(newwin(height, width, row + 1, column + 2));
    leaveok(shadow_, TRUE);
    for (std::size_t i = 0; i < saved.size(); ++i) {
        Saved& s = saved[i];
        wchar_t text[CCHARW_MAX + 1] = {};
        attr_t a = 0;
        short p = 0;
        getcchar(&s.cell, text, &a, &p, nullptr);
        const bool pairedWithNext = s.width == 2 && i + 1 < saved.size() && saved[i + 1].y == s.y &&
                                    saved[i + 1].x == s.x + 1;
        if (s.width == 0 && i > 0 && saved[i - 1].width == 2 && saved[i - 1].y == s.y &&
            saved[i - 1].x == s.x - 1) {
            continue;  // drawn with its first cell
        }
        // Half a wide character, the other half under the window or off the shadow, shows as
        // a blank.
        if (s.width != 1 && !pairedWithNext) text[0] = L' ', text[1] = 0;
        short pair = p;
        attr_t flags = a;
        if (shaded) flags = cursesFlags(shade, pair) | (a & A_ALTCHARSET);
        setcchar(&s.cell, text, flags, pair, nullptr);
        mvwadd_wch(shadow_, s.y, s.x, &s.cell);
    }
}

int CursesSurface::readKey(KeyMode mode, bool blocking) {
    wtimeout(win_, blocking ? -1 : kClockDelayMs);
    int failures = 0;
    int result = key::None;
    for (;;) {
        wint_t ch = 0;
        const int rc = wget_wch(win_, &ch);
        if (rc == ERR) {
            if (!blocking) break;
            // A blocking read only fails when the terminal has gone; never spin on it.
            if (++failures > 1000) fatalError("Lost the terminal.");
            continue;
        }
        if (rc == KEY_CODE_YES) {
            if (ch == KEY_RESIZE) {
                if (Screen* s = Screen::current()) s->handleResize();
                continue;
            }
            result = ch == KEY_ENTER ? key::Enter : static_cast<int>(ch);
            break;
        }
        if (ch == key::Escape) {
            // Terminals send Alt with a letter as Esc and the letter.
            wtimeout(win_, kAltDelayMs);
            wint_t next = 0;
            const int rc2 = wget_wch(win_, &next);
            result = key::Escape;
            if (rc2 == OK && key::altKey(static_cast<int>(next)) && next < 0x80) {
                result = key::altKey(static_cast<int>(next));
            } else if (rc2 == OK) {
                unget_wch(static_cast<wchar_t>(next));
            } else if (rc2 == KEY_CODE_YES) {
                ungetch(static_cast<int>(next));
            }
            break;
        }
        if (ch == '\r' || ch == '\n') {
            result = key::Enter;
            break;
        }
        // Backspace sends DEL or the terminal's erase character; Ctrl-H stays itself unless it
        // is that erase character.
        if (ch == key::Del || static_cast<int>(ch) == erasechar()) {
            result = key::Backspace;
            break;
        }
        if (ch == key::CtrlZ) {
            // Raw input turns the suspend key into a byte; it suspends here, under every window.
            if (Screen* s = Screen::current()) s->suspend();
            continue;
        }
        if (ch < 0x20) {
            result = static_cast<int>(ch);
            break;
        }
        if (const int alt = key::metaAltKey(static_cast<int>(ch), utf8Screen());
            mode == KeyMode::Commands && alt != 0) {
            result = alt;
            break;
        }
        if (utf8Screen()) {
            // C1 controls are no text either.
            if ((ch < 0xA0 && ch >= 0x7F) || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) {
                ::beep();
                continue;
            }
            result = key::textKey(static_cast<char32_t>(ch));
            break;
        }
        const int byte = byteForCharacter(static_cast<char32_t>(ch), latin1Console());
        if (byte < 0) {
            ::beep();
            continue;
        }
        result = byte;
        break;
    }
    wtimeout(win_, -1);
    return result;
}

bool CursesSurface::keyPressed() {
    nodelay(win_, TRUE);
    wint_t ch = 0;
    const int rc = wget_wch(win_, &ch);
    nodelay(win_, FALSE);
    if (rc == KEY_CODE_YES && ch == KEY_RESIZE) {
        ungetch(KEY_RESIZE);
        return false;
    }
    return rc != ERR;
}

}  // namespace

std::unique_ptr<Surface> makeCursesSurface(int lines, int columns, int row, int column) {
    return std::make_unique<CursesSurface>(lines, columns, row, column);
}

}  // namespace tessa
