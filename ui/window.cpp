// Windows on the screen: the plain window, the window with a drop shadow and the list box.
#include "ui/window.h"

#include <algorithm>
#include <string>

#include "app/options.h"

#include "text/display_width.h"
#include "text/utf8.h"

#include "ui/color_scheme.h"
#include "ui/curses_surface.h"
#include "ui/glyphs.h"
#include "ui/memory_screen.h"
#include "ui/screen.h"

namespace tessa {
namespace {

// Draws text, lines and boxes through a Surface, which comes from the current MemoryScreen if
// there is one and from curses otherwise. Window keeps the attribute for its text calls and
// remembers whether it is boxed, so that text stops short of the right border. On a UTF-8 screen
// text is drawn by grapheme and measured in cells; otherwise each byte fills one cell.
// ShadowWindow takes its shadow before the frame is drawn and again when relocated, and ListBox
// lays a plain inner window over a shadowed frame, which is staged first.
std::unique_ptr<Surface> makeSurface(int lines, int columns, int row, int column) {
    if (MemoryScreen* memory = MemoryScreen::current()) {
        return memory->makeSurface(lines, columns, row, column);
    }
    return makeCursesSurface(lines, columns, row, column);
}

// Without a screen of either kind the answer is false and text is drawn byte by byte. The Window
// constructor stores the answer in utf8_.
bool screenTakesUtf8() {
    if (const Screen* s = Screen::current()) return s->utf8();
    const MemoryScreen* memory = MemoryScreen::current();
    return memory && memory->utf8();
}

// A cluster is drawn with at most this many of its bytes (whole characters): enough for the
// longest emoji sequences, and a base with 10^5 marks does not travel through every cell.
constexpr std::size_t kMaxClusterBytes = 64;

// CLUSTER cut to kMaxClusterBytes at a character boundary (anywhere when it is broken there).
std::string_view capCluster(std::string_view cluster) {
    if (cluster.size() <= kMaxClusterBytes) return cluster;
    // Steps back while the first byte to be dropped continues a character. A one-byte base with
    // two-byte marks has a mark at bytes 63 and 64, so the cut falls at 63 and keeps 31 whole
    // marks.
    std::size_t end = kMaxClusterBytes;
    while (end > 0 && (static_cast<unsigned char>(cluster[end]) & 0xC0) == 0x80) --end;
    // Only continuation bytes were found, so there is no boundary to respect.
    if (end == 0) return cluster.substr(0, kMaxClusterBytes);
    // A joiner left at the end would join the cluster with whatever follows it.
    while (end > 3 && cluster.substr(end - 3, 3) == "\u200D") end -= 3;
    return cluster.substr(0, end);
}

// True when the cluster at the start of TEXT is a C0 control, DEL or a C1 control.
bool controlCluster(std::string_view text) {
    // TEXT must not be empty, since its first byte is read unchecked.
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x20 || lead == 0x7F) return true;
    // In UTF-8 the C1 controls are C2 80 to C2 9F; C2 A0 is the no-break space and no control.
    return lead == 0xC2 && text.size() > 1 && static_cast<unsigned char>(text[1]) < 0xA0;
}

// The console set's way of showing a control character: for C0 and DEL what a byte of it
// shows (a PC glyph of the IBM PC set, else a substitute), for C1 a substitute.
Glyph controlGlyph(unsigned char lead) {
    // For a C1 control LEAD is the first UTF-8 byte, 0xC2, not the control's own code, so it
    // cannot choose a glyph.
    if (lead >= 0x80) return {U'?', true};
    const Screen* s = Screen::current();
    return glyphFor(lead, s && s->latin1());
}

// Cells of TEXT as the window draws it.
int textCells(std::string_view text, bool utf8) {
    return utf8 ? displayWidth(text) : static_cast<int>(text.size());
}

}  // namespace

Window::Window(int lines, int columns, int row, int column, Attr attr)
    : surface_(makeSurface(lines, columns, row, column)), utf8_(screenTakesUtf8()) {
    fill(attr);
    hideCursor();
}

Window::~Window() = default;

void Window::relocate(int row, int column) {
    // Only negative positions are corrected; one too far down or right is passed on as it is.
    surface_->relocate(std::max(row, 0), std::max(column, 0));
}

int Window::lines() const {
    return surface_->lines();
}
int Window::columns() const {
    return surface_->columns();
}

void Window::fill(Attr attr) {
    // The fill character is taken from the whole attribute, before setAttr keeps just the low 16
    // bits; an attribute without one fills with spaces.
    surface_->clear(makeCell(attrFill(attr) ? attrFill(attr) : ' ', attr));
    setAttr(attr);
}

void Window::setAttr(Attr attr) {
    attr_ = attr & 0xFFFF;
    surface_->setAttr(attr_);
}

void Window::moveTo(int row, int column) {
    surface_->moveTo(row, column);
}

void Window::putChar(int row, int column, Cell cell) {
    if (row < 0 || column < 0 || row >= lines() || column >= columns()) return;
    surface_->put(row, column, cell);
}

void Window::putByte(int row, int column, unsigned char byte) {
    putChar(row, column, makeCell(byte, attr_));
}

void Window::putCells(int row, int column, const Cell* cells, int count) {
    if (row < 0 || column < 0 || row >= lines()) return;
    const int room = columns() - column;
    // A zero cell ends the run early. With COLUMN at or past the right edge the room is zero or
    // less, so nothing is drawn and no separate check is needed.
    for (int i = 0; i < count && i < room && cells[i] != 0; ++i) {
        surface_->put(row, column + i, cells[i]);
    }
}

void Window::putLineChar(int row, int column, LineChar which) {
    if (row < 0 || column < 0 || row >= lines() || column >= columns()) return;
    surface_->putLine(row, column, which, attr_);
}

void Window::putText(int row, int column, std::string_view text, int maxLen) {
    if (row < 0 || column < 0 || row >= lines() || column >= columns()) return;
    // The last column of a boxed window belongs to the border: with 80 columns, text from column 3
    // has 80 - 3 - 1 = 76 cells. A negative maxLen sets no further limit.
    int n = columns() - column - (boxed_ ? 1 : 0);
    if (maxLen >= 0) n = std::min(n, maxLen);
    if (utf8_) {
        putUtf8(row, column, text, n);
        return;
    }
    n = std::min<int>(n, static_cast<int>(text.size()));
    for (int i = 0; i < n; ++i) {
        surface_->put(row, column + i, makeCell(static_cast<unsigned char>(text[i]), attr_));
    }
}

void Window::putUtf8(int row, int column, std::string_view text, int room) {
    const int end = column + room;
    int x = column;
    for (std::size_t pos = 0; pos < text.size() && x < end;) {
        const Grapheme g = nextGrapheme(text, pos);
        const std::string_view cluster = text.substr(pos, g.end - pos);
        pos = g.end;
        // A cluster without width has no cell of its own to be drawn in.
        if (g.cells == 0) continue;
        if (x + g.cells > end) {
            // Half a wide character never shows.
            surface_->putCluster(row, x, " ", 1, attr_);
            break;
        }
        if (controlCluster(cluster)) {
            putControl(row, x, static_cast<unsigned char>(cluster[0]));
        } else if (g.broken || g.bare) {
            // A mark without a base gets a dotted circle to stand on. The circle adds three bytes,
            // so a cluster already cut to 64 could reach 67; hence the second cut below.
            std::string shown = g.bare ? std::string(DOTTED_CIRCLE_UTF8) : std::string();
            shown += sanitizeUtf8(capCluster(cluster));
            surface_->putCluster(row, x, capCluster(shown), g.cells, attr_);
        } else {
            surface_->putCluster(row, x, capCluster(cluster), g.cells, attr_);
        }
        x += g.cells;
    }
}

void Window::putControl(int row, int column, unsigned char lead) {
    const Glyph g = controlGlyph(lead);
    std::string shown;
    appendUtf8(shown, g.ch);
    // Reverse video sets a substitute apart from the same character in ordinary text.
    surface_->putCluster(row, column, shown, 1, g.substitute ? attr_ | ATTR_REVERSE : attr_);
}

void Window::clearLine(int row, int column) {
    const int end = columns() - (boxed_ ? 1 : 0);
    // Besides skipping an empty rest, this keeps the length below from going negative and turning
    // into a huge unsigned size.
    if (column >= end) return;
    putText(row, column, std::string(static_cast<std::size_t>(end - column), ' '));
}

void Window::hline(int row, int length) {
    if (row < 0 || row >= lines() || length <= 0) return;
    // The line starts at column 1, leaving the left border alone; LENGTH is not cut to the window
    // here.
    surface_->hline(row, 1, length, attr_);
}

void Window::box() {
    surface_->border(attr_);
    // From now on putText and clearLine spare the last column.
    boxed_ = true;
}

void Window::frame(Attr attr, const char* title, Attr titleAttr) {
    setAttr(attr);
    box();
    if (title) {
        // Counted in cells, since a UTF-8 title can have more bytes than cells. A title of 4 cells
        // fills columns 3 to 6 between tees at 2 and 7.
        const int n = textCells(title, utf8_);
        putLineChar(0, 2, LineChar::RightTee);
        putLineChar(0, n + 3, LineChar::LeftTee);
        setAttr(titleAttr);
        putText(0, 3, title);
        setAttr(attr);
    }
}

void Window::stage() {
    surface_->stage();
}
void Window::present() {
    surface_->present();
}
void Window::redraw() {
    surface_->redraw();
}

void Window::scroll(int n) {
    surface_->scroll(n);
}

void Window::hideCursor() {
    surface_->setCursor(0);
}

void Window::showCursor(int shape) {
    surface_->setCursor(shape);
}

int Window::getKey(KeyMode mode) {
    return surface_->readKey(mode, blocking_);
}

bool Window::keyPressed() {
    return surface_->keyPressed();
}

ShadowWindow::ShadowWindow(int lines, int columns, int row, int column, Attr attr,
                           const char* title, Attr titleAttr, int margin, bool shaded)
    : Window(lines, columns, row, column, attr), margin_(margin), shaded_(shaded) {
    takeShadow();
    frame(attr, title, titleAttr);
}

void ShadowWindow::takeShadow() {
    surface().takeShadow(margin_, shaded_, colorOf(Opt::Shadow));
}

void ShadowWindow::relocate(int row, int column) {
    Window::relocate(row, column);
    // The shadow belongs to the place where the window stands, so it is taken again after the
    // move.
    takeShadow();
}

// The inner window leaves out the two border columns: a box of 60 columns at column 10 has its
// borders at 10 and 69 and the list from 11 to 68. The list window is not boxed itself, so its
// text may use all 58 columns.
ListBox::ListBox(int lines, int columns, int row, int column, Attr attr, const char* title,
                 Attr titleAttr, int headerRows, int innerTop, int margin)
    : frame_(lines, columns, row, column, attr, title, titleAttr, margin, true),
      inner_(lines - headerRows, columns - 2, row + innerTop, column + 1, attr),
      line_(static_cast<std::size_t>(columns) + 1, ' ') {}

void ListBox::stage(bool withFrame) {
    // The frame goes first because the inner window lies over it.
    if (withFrame) frame_.stage();
    inner_.stage();
}

void ListBox::redraw(bool withFrame) {
    if (withFrame) frame_.redraw();
    inner_.redraw();
}

void ListBox::drawLine(int row, Attr attr) {
    inner_.setAttr(attr);
    // putText does not pad, so cells to the right of a shorter line_ keep what they showed before.
    inner_.putText(row, 0, line_, inner_.columns());
}

}  // namespace tessa
