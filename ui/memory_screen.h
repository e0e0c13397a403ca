// A screen of cells in memory: while one exists, windows draw into it instead of curses and
// read their keys from its queue, so that the interface runs and is read without a terminal.
#pragma once

#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/attributes.h"
#include "ui/surface.h"

namespace tessa {

class MemoryScreen {
  public:
    // One cell as the screen shows it: a Unicode character and its pair and flags. On a UTF-8
    // screen a cell holds a grapheme cluster: its first character, the rest as UTF-8, and the
    // cells it takes (2 for a wide cluster, whose second cell has width 0).
    struct Shown {
        char32_t ch = U' ';
        Attr attr = 0;
        std::string rest = {};
        int width = 1;
        // The cluster of the cell as UTF-8; empty for the second cell of a wide cluster.
        std::string text() const;
    };

    // Installs a blank screen COLUMNS x LINES; only one exists at a time. Windows and the
    // Screen made while it exists belong to it and must be gone before it is.
    explicit MemoryScreen(int columns = 80, int lines = 24);
    ~MemoryScreen();
    MemoryScreen(const MemoryScreen&) = delete;
    MemoryScreen& operator=(const MemoryScreen&) = delete;

    // The screen that exists, or null.
    static MemoryScreen* current();

    int lines() const { return lines_; }
    int columns() const { return columns_; }
    // Whether the Screen made on it takes UTF-8 (see Screen::utf8); false unless set before.
    void setUtf8(bool utf8) { utf8_ = utf8; }
    bool utf8() const { return utf8_; }

    // A window's surface of LINES x COLUMNS at ROW, COLUMN (0 reaches to the screen edge).
    std::unique_ptr<Surface> makeSurface(int lines, int columns, int row, int column);

    // What a UTF-8 terminal shows once everything staged is shown: one row as UTF-8 text with its
    // trailing blanks, all rows joined by line feeds, single cells. A wide cluster comes once;
    // half of one (another window covers the other half) shows as a blank.
    std::string row(int row) const;
    std::string text() const;
    const Shown& at(int row, int column) const;
    // The first row whose text holds TEXT, or -1.
    int find(std::string_view text) const;

    // Keys that the windows read next, as Window::getKey returns them (console-set bytes or
    // key::textKey characters, key:: codes); the bytes of TEXT as typed keys, on a UTF-8 screen
    // its characters (key::textKey). key::Resize makes the reading window
    // handle a resize. A blocking read that finds no key left ends the program through
    // fatalError; a read that does not block gets key::None. Keys in the queue come after
    // what runs: keyPressed never takes one.
    void type(std::initializer_list<int> keys);
    void typeText(std::string_view text);
    // Runs CHECK when the reads reach this place of the queue, before the next key is read.
    void then(std::function<void()> check);
    std::size_t keysLeft() const { return keys_.size(); }
    int nextKey(bool blocking);

    // Gives the screen a new size, blank, with key::Resize as the next key.
    void resize(int columns, int lines);
    // Blanks every cell.
    void clear();

    void beep() { ++beeps_; }
    int beeps() const { return beeps_; }
    void setCursor(int shape) { cursorShape_ = shape; }
    // 0 hidden, 1 normal, 2 block.
    int cursorShape() const { return cursorShape_; }

    // The cell that the surfaces stage into.
    Shown& cell(int row, int column);

  private:
    int columns_, lines_;
    bool utf8_ = false;
    std::vector<Shown> cells_;
    struct Queued {
        int key;
        std::function<void()> check;
    };
    std::deque<Queued> keys_;
    int beeps_ = 0;
    int cursorShape_ = 0;
};

}  // namespace tessa
