// Windows on the screen: the plain window, the window with a drop shadow and the list box.
#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include "ui/window.h"

#include <algorithm>
#include <cstdlib>
#include <ncursesw/curses.h>
#include <vector>

#include "app/fatal_error.h"
#include "app/options.h"

#include "text/charset.h"

#include "ui/color_scheme.h"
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

WINDOW* checked(WINDOW* w) {
    if (!w) fatalError("Could not create window.");
    return w;
}

// The eight ASCII codes that an 8-bit meta key sends for Alt-D, Alt-P, Alt-Q and Alt-X.
int metaAlt(wint_t ch) {
    if (ch < 0xC0 || ch > 0xFF) return 0;
    return key::altKey(static_cast<int>(ch & 0x7F));
}

}  // namespace

Window::Window(int lines, int columns, int row, int column, Attr attr)
    : win_(checked(newwin(lines, columns, row, column))) {
    fill(attr);
    keypad(win_, TRUE);
    hideCursor();
}

Window::~Window() {
    delwin(win_);
}

void Window::relocate(int row, int column) {
    // curses refuses a place where the window would leave the screen; it then stays.
    mvwin(win_, std::max(row, 0), std::max(column, 0));
}

int Window::lines() const {
    return getmaxy(win_);
}
int Window::columns() const {
    return getmaxx(win_);
}

void Window::fill(Attr attr) {
    const cchar_t blank = byteCell(attrFill(attr) ? attrFill(attr) : ' ', attr);
    wbkgrndset(win_, &blank);
    wmove(win_, 0, 0);
    wclrtobot(win_);
    // A plain blank again, so that the background adds no attributes to later text.
    const cchar_t plain = makeCell(U' ', 0);
    wbkgrndset(win_, &plain);
    setAttr(attr);
}

void Window::setAttr(Attr attr) {
    attr_ = attr & 0xFFFF;
    short pair = 0;
    const attr_t flags = cursesFlags(attr_, pair);
    wattr_set(win_, flags, pair, nullptr);
}

void Window::moveTo(int row, int column) {
    wmove(win_, row, column);
}

void Window::putChar(int row, int column, Cell cell) {
    if (row < 0 || column < 0 || row >= lines() || column >= columns()) return;
    const cchar_t c = byteCell(cellByte(cell), cellAttr(cell));
    mvwadd_wch(win_, row, column, &c);
}

void Window::putByte(int row, int column, unsigned char byte) {
    putChar(row, column, tessa::makeCell(byte, attr_));
}

void Window::putCells(int row, int column, const Cell* cells, int count) {
    if (row < 0 || column < 0 || row >= lines()) return;
    const int room = columns() - column;
    for (int i = 0; i < count && i < room && cells[i] != 0; ++i) {
        const cchar_t c = byteCell(cellByte(cells[i]), cellAttr(cells[i]));
        mvwadd_wch(win_, row, column + i, &c);
    }
}

void Window::putLineChar(int row, int column, LineChar which) {
    if (row < 0 || column < 0 || row >= lines() || column >= columns()) return;
    const cchar_t c = lineCell(which, attr_);
    mvwadd_wch(win_, row, column, &c);
}

void Window::putText(int row, int column, std::string_view text, int maxLen) {
    if (row < 0 || column < 0 || row >= lines() || column >= columns()) return;
    int n = columns() - column - (boxed_ ? 1 : 0);
    if (maxLen >= 0) n = std::min(n, maxLen);
    n = std::min<int>(n, static_cast<int>(text.size()));
    for (int i = 0; i < n; ++i) {
        const cchar_t c = byteCell(static_cast<unsigned char>(text[i]), attr_);
        mvwadd_wch(win_, row, column + i, &c);
    }
}

void Window::clearLine(int row, int column) {
    const int end = columns() - (boxed_ ? 1 : 0);
    if (column >= end) return;
    putText(row, column, std::string(static_cast<std::size_t>(end - column), ' '));
}

void Window::hline(int row, int length) {
    if (row < 0 || row >= lines() || length <= 0) return;
    const cchar_t c = lineCell(LineChar::Horizontal, attr_);
    mvwhline_set(win_, row, 1, &c, length);
}

void Window::box() {
    const cchar_t v = lineCell(LineChar::Vertical, attr_),
                  h = lineCell(LineChar::Horizontal, attr_);
    const cchar_t ul = lineCell(LineChar::UpperLeft, attr_),
                  ur = lineCell(LineChar::UpperRight, attr_);
    const cchar_t ll = lineCell(LineChar::LowerLeft, attr_),
                  lr = lineCell(LineChar::LowerRight, attr_);
    wborder_set(win_, &v, &v, &h, &h, &ul, &ur, &ll, &lr);
    boxed_ = true;
}

void Window::frame(Attr attr, const char* title, Attr titleAttr) {
    setAttr(attr);
    box();
    if (title) {
        const int n = static_cast<int>(std::string_view(title).size());
        putLineChar(0, 2, LineChar::RightTee);
        putLineChar(0, n + 3, LineChar::LeftTee);
        setAttr(titleAttr);
        putText(0, 3, title);
        setAttr(attr);
    }
}

void Window::stage() {
    wnoutrefresh(win_);
}
void Window::present() {
    wrefresh(win_);
}

void Window::redraw() {
    touchwin(win_);
    wnoutrefresh(win_);
}

void Window::scroll(int n) {
    scrollok(win_, TRUE);
    wscrl(win_, n);
    scrollok(win_, FALSE);
}

void Window::hideCursor() {
    leaveok(win_, TRUE);
    curs_set(0);
}

void Window::showCursor(int shape) {
    leaveok(win_, FALSE);
    curs_set(shape);
}

int Window::getKey(KeyMode mode) {
    wtimeout(win_, blocking_ ? -1 : kClockDelayMs);
    int failures = 0;
    int result = key::None;
    for (;;) {
        wint_t ch = 0;
        const int rc = wget_wch(win_, &ch);
        if (rc == ERR) {
            if (!blocking_) break;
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
        if (mode == KeyMode::Commands && metaAlt(ch) != 0) {
            result = metaAlt(ch);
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

bool Window::keyPressed() {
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

ShadowWindow::ShadowWindow(int lines, int columns, int row, int column, Attr attr,
                           const char* title, Attr titleAttr, int margin, bool shaded)
    : Window(lines, columns, row, column, attr), margin_(margin), shaded_(shaded) {
    takeShadow(row, column);
    frame(attr, title, titleAttr);
}

void ShadowWindow::takeShadow(int row, int column) {
    if (shadow_) delwin(shadow_);
    shadow_ = nullptr;
    int width = Window::columns();
    while (width > 0 && width + column > COLS - margin_) --width;
    int height = Window::lines();
    while (height > 0 && height + row > LINES - 2) --height;
    if (width <= 0 || height <= 0) return;
    // What the shadow shows: the two cells right of each row but the last, and the row below
    // the window, as the next screen update will show them (staged windows included).
    struct Saved {
        int y, x;
        cchar_t cell;
    };
    std::vector<Saved> saved;
    auto save = [&](int sy, int sx) {
        if (sy < 0 || sx < 0 || sy >= LINES || sx >= COLS) return;
        cchar_t c;
        if (mvwin_wch(newscr, sy, sx, &c) == ERR) return;
        saved.push_back({sy - (row + 1), sx - (column + 2), c});
    };
    for (int i = 0; i < height - 1; ++i) {
        save(row + 1 + i, column + width);
        save(row + 1 + i, column + width + 1);
    }
    for (int x = 0; x < width; ++x) save(row + height, column + 2 + x);
    shadow_ = checked(newwin(height, width, row + 1, column + 2));
    leaveok(shadow_, TRUE);
    const Attr shade = colorOf(Opt::Shadow);
    for (Saved& s : saved) {
        if (shaded_) {
            wchar_t text[CCHARW_MAX + 1] = {};
            attr_t a = 0;
            short p = 0;
            getcchar(&s.cell, text, &a, &p, nullptr);
            short pair = 0;
            const attr_t flags = cursesFlags(shade, pair) | (a & A_ALTCHARSET);
            setcchar(&s.cell, text, flags, pair, nullptr);
        }
        mvwadd_wch(shadow_, s.y, s.x, &s.cell);
    }
}

void ShadowWindow::relocate(int row, int column) {
    Window::relocate(row, column);
    takeShadow(getbegy(win_), getbegx(win_));
}

ShadowWindow::~ShadowWindow() {
    if (shadow_) delwin(shadow_);
}

void ShadowWindow::stage() {
    if (shadow_) wnoutrefresh(shadow_);
    Window::stage();
}

void ShadowWindow::present() {
    if (shadow_) wrefresh(shadow_);
    Window::present();
}

void ShadowWindow::redraw() {
    if (shadow_) {
        touchwin(shadow_);
        wnoutrefresh(shadow_);
    }
    Window::redraw();
}

ListBox::ListBox(int lines, int columns, int row, int column, Attr attr, const char* title,
                 Attr titleAttr, int headerRows, int innerTop, int margin)
    : frame_(lines, columns, row, column, attr, title, titleAttr, margin, true),
      inner_(lines - headerRows, columns - 2, row + innerTop, column + 1, attr),
      line_(static_cast<std::size_t>(columns) + 1, ' ') {}

void ListBox::stage(bool withFrame) {
    if (withFrame) frame_.stage();
    inner_.stage();
}

void ListBox::redraw(bool withFrame) {
    if (withFrame) frame_.redraw();
    inner_.redraw();
}

void ListBox::drawLine(int row, Attr attr) {
    inner_.setAttr(attr);
    inner_.putText(row, 0, line_, inner_.columns());
}

}  // namespace tessa
