// A screen of cells in memory and the surfaces of its windows, staged as curses stages them.
#include "ui/memory_screen.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "app/fatal_error.h"

#include "text/terminal_text.h"
#include "text/utf8.h"

#include "ui/glyphs.h"
#include "ui/keys.h"
#include "ui/screen.h"

namespace tessa {
namespace {

// Stands in for curses: each window surface keeps its own cells, and staging copies the changed
// ones into the one screen in memory, which can then be read as text. Drawing ends in place, which
// records a changed range of columns per row; stage copies those ranges and empties them, so the
// surface staged last wins where windows overlap. Keys, checks and resizes share one queue, from
// which readKey takes the next entry after staging its window. Surfaces hold a reference to the
// screen; the pointer here serves code that has none.
MemoryScreen* theMemoryScreen = nullptr;

constexpr Attr kShownBits = Attr{63} | ATTR_FLAGS;

// The place of ROW, COLUMN in cells kept row by row, WIDTH to a row.
std::size_t cellIndex(int row, int column, int width) {
    // Widened before the multiplication, so a large product does not overflow int. Row 2, column 5
    // of an 80-column grid is 165; with the line count and column 0 it gives the size of the whole
    // grid.
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(width) +
           static_cast<std::size_t>(column);
}

// The Unicode terminal's characters for the frames.
char32_t lineGlyph(LineChar which) {
    switch (which) {
        case LineChar::Vertical:
            return U'│';
        case LineChar::Horizontal:
            return U'─';
        case LineChar::UpperLeft:
            return U'┌';
        case LineChar::UpperRight:
            return U'┐';
        case LineChar::LowerLeft:
            return U'└';
        case LineChar::LowerRight:
            return U'┘';
        case LineChar::RightTee:
            return U'┤';
        case LineChar::LeftTee:
            return U'├';
    }
    return U'?';
}

// The cell that shows console byte BYTE in ATTR on a Unicode terminal, as the curses surface
// makes it: IBM PC pictures for ATTR_PC_GLYPH, substitutes in reverse video.
MemoryScreen::Shown byteShown(unsigned char byte, Attr a) {
    // With ATTR_PC_GLYPH the terminal's Latin-1 setting is not asked, and a substitute gets no
    // reverse video.
    if (a & ATTR_PC_GLYPH) return {glyphFor(byte, false).ch, a & kShownBits};
    const Screen* s = Screen::current();
    const Glyph g = glyphFor(byte, s && s->latin1());
    return {g.ch, (g.substitute ? a | ATTR_REVERSE : a) & kShownBits};
}

// A window's cells, with the columns of each row changed since the surface was last staged.
class MemorySurface : public Surface {
  public:
    // A size of 0 or less runs to the screen edge: on 24 lines, row 5 gives 19 lines. A window
    // that still does not fit ends the program, so stage needs no check for negative places.
    MemorySurface(MemoryScreen& screen, int lines, int columns, int row, int column)
        : screen_(screen),
          lines_(lines > 0 ? lines : screen.lines() - row),
          columns_(columns > 0 ? columns : screen.columns() - column),
          top_(row),
          left_(column) {
        if (lines_ <= 0 || columns_ <= 0 || row < 0 || column < 0 ||
            row + lines_ > screen.lines() || column + columns_ > screen.columns()) {
            fatalError("Could not create window.");
        }
        cells_.resize(cellIndex(lines_, 0, columns_));
        // A new surface counts as changed throughout, so its first stage covers whatever the
        // screen showed there.
        touchAll();
    }

    int lines() const override { return lines_; }
    int columns() const override { return columns_; }
    int top() const override { return top_; }
    int left() const override { return left_; }
    // A place where the window would not fit is ignored. Moving marks no cells as changed, so
    // those already staged reach the new place only through redraw or new drawing.
    void relocate(int row, int column) override {
        if (row < 0 || column < 0 || row + lines_ > screen_.lines() ||
            column + columns_ > screen_.columns()) {
            return;
        }
        top_ = row;
        left_ = column;
    }

    void setAttr(Attr attr) override { attr_ = attr & kShownBits; }
    void clear(Cell blank) override {
        const MemoryScreen::Shown fill = byteShown(cellByte(blank), cellAttr(blank));
        std::fill(cells_.begin(), cells_.end(), fill);
        touchAll();
    }
    // Only whether the cursor shows is kept, not where it stands.
    void moveTo(int, int) override {}
    void put(int row, int column, Cell cell) override {
        const MemoryScreen::Shown s = byteShown(cellByte(cell), cellAttr(cell));
        set(row, column, {s.ch, withWindowAttr(s.attr)});
    }
    void putCluster(int row, int column, std::string_view cluster, int cells, Attr attr) override {
        const Utf8Char first = decodeUtf8(cluster, 0);
        const Attr a = withWindowAttr(attr & kShownBits);
        // A wide cluster needs its second column inside the window; in the last column it is
        // stored as a single cell.
        const int wide = cells == 2 && column + 1 < columns_ ? 2 : 1;
        // Both columns are released before either is placed: a wide cluster written at 3 and 4
        // over an old one at 4 and 5 must blank column 5, which the old width at column 4 still
        // reveals.
        release(row, column);
        if (wide == 2) release(row, column + 1);
        place(row, column, {first.code, a, std::string(cluster.substr(first.length)), wide});
        if (wide == 2) place(row, column + 1, {U' ', a, {}, 0});
    }
    void putLine(int row, int column, LineChar which, Attr attr) override {
        set(row, column, {lineGlyph(which), withWindowAttr(attr)});
    }
    void hline(int row, int column, int length, Attr attr) override {
        for (int x = column; x < column + length && x < columns_; ++x) {
            putLine(row, x, LineChar::Horizontal, attr);
        }
    }
    void border(Attr attr) override {
        for (int x = 1; x < columns_ - 1; ++x) {
            putLine(0, x, LineChar::Horizontal, attr);
            putLine(lines_ - 1, x, LineChar::Horizontal, attr);
        }
        for (int y = 1; y < lines_ - 1; ++y) {
            putLine(y, 0, LineChar::Vertical, attr);
            putLine(y, columns_ - 1, LineChar::Vertical, attr);
        }
        putLine(0, 0, LineChar::UpperLeft, attr);
        putLine(0, columns_ - 1, LineChar::UpperRight, attr);
        putLine(lines_ - 1, 0, LineChar::LowerLeft, attr);
        putLine(lines_ - 1, columns_ - 1, LineChar::LowerRight, attr);
    }
    // A positive N moves the text up: with N 1, row 0 takes row 1 and the last row becomes blank.
    // The second vector keeps rows from being overwritten before they are copied, whichever way it
    // scrolls.
    void scroll(int n) override {
        std::vector<MemoryScreen::Shown> moved(cells_.size());
        for (int y = 0; y < lines_; ++y) {
            const int from = y + n;
            if (from < 0 || from >= lines_) continue;
            std::copy_n(cells_.begin() + static_cast<std::ptrdiff_t>(cellIndex(from, 0, columns_)),
                        columns_,
                        moved.begin() + static_cast<std::ptrdiff_t>(cellIndex(y, 0, columns_)));
        }
        cells_ = std::move(moved);
        touchAll();
    }
    void takeShadow(int margin, bool shaded, Attr shade) override;

    void stage() override {
        // The shadow must go first. A new one is marked as changed throughout and is blank where
        // the window lies over it; the window's cells then cover that part.
        if (shadow_) shadow_->stage();
        for (int y = 0; y < lines_; ++y) {
            Changed& c = changed_[static_cast<std::size_t>(y)];
            // A screen made smaller since keeps what fits.
            const int sy = top_ + y;
            for (int x = c.first; x >= 0 && x <= c.last && sy < screen_.lines(); ++x) {
                if (left_ + x >= screen_.columns()) break;
                screen_.cell(sy, left_ + x) = cells_[cellIndex(y, x, columns_)];
            }
            c = {};
        }
    }
    void present() override { stage(); }
    // stage copies changed cells alone, so restoring a window that others have covered means
    // marking it and its shadow first.
    void redraw() override {
        if (shadow_) shadow_->touchAll();
        touchAll();
        stage();
    }
    void setCursor(int shape) override { screen_.setCursor(shape); }

    int readKey(KeyMode, bool blocking) override {
        // Reading a key shows what the window changed, as curses does before it waits.
        stage();
        // A resize is handled here and never returned; the loop goes on to the next queued key, so
        // a read that does not block may still end with key::None.
        for (;;) {
            const int k = screen_.nextKey(blocking);
            if (k != key::Resize) return k;
            if (Screen* s = Screen::current()) s->handleResize();
        }
    }
    bool keyPressed() override { return false; }

    void set(int row, int column, MemoryScreen::Shown shown) {
        release(row, column);
        place(row, column, std::move(shown));
    }

  private:
    void place(int row, int column, MemoryScreen::Shown shown) {
        cells_[cellIndex(row, column, columns_)] = std::move(shown);
        // Widens the row's range to take in this column: after columns 3 and 10 it is 3 to 10, and
        // the cells between are staged again unchanged.
        Changed& c = changed_[static_cast<std::size_t>(row)];
        c.first = c.first < 0 ? column : std::min(c.first, column);
        c.last = std::max(c.last, column);
    }
    // Drawing over one half of a wide cluster blanks its other half, as curses does.
    void release(int row, int column) {
        const MemoryScreen::Shown& old = cells_[cellIndex(row, column, columns_)];
        // Width 2 has its partner on the right, width 0 on the left; a single cell gives -1 and
        // nothing to blank.
        const int other = old.width == 2 ? column + 1 : old.width == 0 ? column - 1 : -1;
        if (other < 0 || other >= columns_) return;
        const Attr a = cells_[cellIndex(row, other, columns_)].attr;
        place(row, other, {U' ', a});
    }

    // curses adds the window's flags to every cell and gives cells of pair 0 the window's pair.
    Attr withWindowAttr(Attr a) const {
        // With window pair 5, a cell of pair 0 takes 5 and a cell of pair 3 keeps 3.
        const Attr pair = attrPair(a) != 0 ? attrPair(a) : attrPair(attr_);
        return (a & ATTR_FLAGS) | (attr_ & ATTR_FLAGS) | pair;
    }
    void touchAll() { changed_.assign(static_cast<std::size_t>(lines_), {0, columns_ - 1}); }

    struct Changed {
        int first = -1, last = -1;
    };
    MemoryScreen& screen_;
    int lines_, columns_, top_, left_;
    Attr attr_ = 0;
    std::vector<MemoryScreen::Shown> cells_;
    std::vector<Changed> changed_;
    std::unique_ptr<MemorySurface> shadow_;
};

// Copies the strip to the right and below from the screen as it is now, so whatever lies behind
// must be staged already. For 10 lines by 20 columns at row 5, column 10, with room to spare, that
// is columns 30 and 31 of rows 6 to 14, and columns 12 to 31 of row 15.
void MemorySurface::takeShadow(int margin, bool shaded, Attr shade) {
    shadow_.reset();
    const int row = top_, column = left_;
    // Shrinks until the shadow fits. It lies two columns to the right, so near the edge MARGIN
    // must be at least 2. If nothing is left, the window goes without a shadow.
    int width = columns_;
    while (width > 0 && width + column > screen_.columns() - margin) --width;
    int height = lines_;
    while (height > 0 && height + row > screen_.lines() - 2) --height;
    if (width <= 0 || height <= 0) return;
    auto shadow = std::make_unique<MemorySurface>(screen_, height, width, row + 1, column + 2);
    auto save = [&](int sy, int sx) {
        if (sy < 0 || sx < 0 || sy >= screen_.lines() || sx >= screen_.columns()) return;
        MemoryScreen::Shown s = screen_.cell(sy, sx);
        if (shaded) s.attr = shade & kShownBits;
        // Each shadow cell is set once, onto a blank, so release changes nothing and a lone half
        // of a wide cluster is kept as it is.
        shadow->set(sy - (row + 1), sx - (column + 2), s);
    };
    for (int i = 0; i < height - 1; ++i) {
        save(row + 1 + i, column + width);
        save(row + 1 + i, column + width + 1);
    }
    for (int x = 0; x < width; ++x) save(row + height, column + 2 + x);
    shadow_ = std::move(shadow);
}

}  // namespace

MemoryScreen::MemoryScreen(int columns, int lines)
    : columns_(columns), lines_(lines), cells_(cellIndex(lines, 0, columns)) {
    if (theMemoryScreen) fatalError("A memory screen exists already.");
    theMemoryScreen = this;
}

MemoryScreen::~MemoryScreen() {
    theMemoryScreen = nullptr;
}

MemoryScreen* MemoryScreen::current() {
    return theMemoryScreen;
}

std::unique_ptr<Surface> MemoryScreen::makeSurface(int lines, int columns, int row, int column) {
    return std::make_unique<MemorySurface>(*this, lines, columns, row, column);
}

MemoryScreen::Shown& MemoryScreen::cell(int row, int column) {
    return cells_[cellIndex(row, column, columns_)];
}

const MemoryScreen::Shown& MemoryScreen::at(int row, int column) const {
    return cells_[cellIndex(row, column, columns_)];
}

std::string MemoryScreen::Shown::text() const {
    std::string out;
    if (width == 0) return out;
    appendUtf8(out, ch);
    return out + rest;
}

std::string MemoryScreen::row(int row) const {
    std::string out;
    for (int x = 0; x < columns_; ++x) {
        const Shown& s = at(row, x);
        // A wide cluster counts as whole when width 2 is followed by width 0. If a window covers
        // its second cell, the width 2 stands alone and gives a blank, as does a width 0 whose
        // first cell is covered.
        const bool lead = s.width == 2 && x + 1 < columns_ && at(row, x + 1).width == 0;
        const bool tail = s.width == 0 && x > 0 && at(row, x - 1).width == 2;
        if (tail) continue;
        if ((s.width == 2 && !lead) || s.width == 0) {
            out += ' ';
        } else {
            out += s.text();
        }
    }
    return out;
}

std::string MemoryScreen::text() const {
    std::string out;
    for (int y = 0; y < lines_; ++y) {
        if (y > 0) out += '\n';
        out += row(y);
    }
    return out;
}

int MemoryScreen::find(std::string_view text) const {
    for (int y = 0; y < lines_; ++y) {
        if (row(y).find(text) != std::string::npos) return y;
    }
    return -1;
}

void MemoryScreen::type(std::initializer_list<int> keys) {
    for (const int k : keys) keys_.push_back({k, nullptr});
}

void MemoryScreen::typeText(std::string_view text) {
    if (!utf8_) {
        for (const char c : text) keys_.push_back({static_cast<unsigned char>(c), nullptr});
        return;
    }
    for (std::size_t pos = 0; pos < text.size();) {
        const Utf8Char c = decodeUtf8(text, pos);
        keys_.push_back({key::textKey(c.code), nullptr});
        pos += c.length;
    }
}

void MemoryScreen::then(std::function<void()> check) {
    keys_.push_back({key::None, std::move(check)});
}

int MemoryScreen::nextKey(bool blocking) {
    for (;;) {
        if (keys_.empty()) {
            if (!blocking) return key::None;
            fatalError("The memory screen has no more keys.");
        }
        // Taken off the queue before its check runs, so the check may queue more keys or read the
        // next one itself. Keys it adds with type go behind those already waiting.
        Queued q = std::move(keys_.front());
        keys_.pop_front();
        if (!q.check) return q.key;
        q.check();
    }
}

void MemoryScreen::resize(int columns, int lines) {
    columns_ = columns;
    lines_ = lines;
    cells_.assign(cellIndex(lines, 0, columns), Shown{});
    // At the front, so that the next read meets the new size before keys queued earlier. Surfaces
    // keep their old size here; stage leaves out what no longer fits.
    keys_.push_front({key::Resize, nullptr});
}

// The surfaces are not told: what they staged before comes back only through redraw or new
// drawing.
void MemoryScreen::clear() {
    std::fill(cells_.begin(), cells_.end(), Shown{});
}

}  // namespace tessa
