// The curses session: colour pairs, terminal modes around outside commands, size checks and the
// bookkeeping of colour pairs for the ANSI viewer.
#pragma once

#include <array>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/attributes.h"

namespace tessa {

class MemoryScreen;

// Smallest and largest screens the interface draws on.
inline constexpr int MIN_COLUMNS = 80;
inline constexpr int MIN_LINES = 24;
inline constexpr int MAX_COLUMNS = 1000;

// The message shown (or the fatal error given) for a screen that is too small or too wide;
// null when COLUMNS x LINES is a size the interface can draw on.
const char* screenSizeProblem(int columns, int lines);

// Owns the curses session for as long as it exists; only one exists at a time. The screen is
// given back to the terminal when it is destroyed, and also by a fatal error or a signal.
class Screen {
  public:
    // Starts curses on the terminal in the locale's character set, defines the 64 colour pairs
    // (pair 63 black on black) and sets raw input without echo. While a MemoryScreen exists
    // the screen is that one instead, and the terminal is left alone.
    Screen();
    ~Screen();
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    // The screen that exists, or null.
    static Screen* current();

    int lines() const;
    int columns() const;

    // Shows everything staged.
    void flush();
    void beep();
    // Moves the cursor of the whole screen and shows it.
    void moveCursor(int row, int column);
    // Gives the terminal to an outside program, and takes it back afterwards (the caller
    // redraws). A terminal that leaves its alternate screen for the program shows the text
    // from before the start: NOTE (made terminal-safe) and a line end are written
    // there, so that the user sees what runs.
    void shellMode(std::string_view note);
    // Blanks the whole screen at once (before an outside command takes it).
    void clearScreen();
    // Shows or hides the terminal's cursor (SHAPE 0 hidden, 1 normal, 2 block).
    void setCursor(int shape);
    void programMode();
    // Ctrl-Z: gives the terminal back and stops the program's job as the terminal's suspend
    // key does; when the job goes on, the terminal is taken again and the screen shown again
    // (a changed size comes as a resize with the next key read). Nothing happens when the
    // program was started with the stop signal ignored.
    void suspend();

    // Whether console-set bytes are Latin-1 (else code page 437).
    void setLatin1(bool latin1) { latin1_ = latin1; }
    bool latin1() const { return latin1_; }
    // Whether the terminal takes UTF-8: texts handed to windows are then UTF-8 and measured in
    // cells, else console-set bytes, one cell each. Set from the locale (LC_CTYPE) at start,
    // from the MemoryScreen in tests.
    bool utf8() const { return utf8_; }
    // Whether bold colours are drawn through the second range of (bright) pairs.
    bool brightPairs() const { return brightPairs_; }

    // Called when the terminal has changed its size, before the next key is read.
    void setResizeHandler(std::function<void()> handler) { resizeHandler_ = std::move(handler); }
    // Rebuilds the screen through the resize handler, then shows the open dialogs again.
    void handleResize();

    // Where a dialog stands on a screen of the current size: its top row and left column.
    using Placement = std::function<std::pair<int, int>()>;

    // A dialog window that stays in front while it exists, also across a resize; with a
    // PLACE it moves to where PLACE puts it on the new screen.
    class Overlay {
      public:
        explicit Overlay(class Window& window, Placement place = nullptr);
        ~Overlay();
        Overlay(const Overlay&) = delete;
        Overlay& operator=(const Overlay&) = delete;

      private:
        class Window& window_;
    };

    // Colour pairs of the ANSI viewer. reservePairs marks the pairs of the viewer's own three
    // attributes and makes pair 63 white on white; markOrConvert turns an ANSI attribute
    // (foreground bits 3-5, background bits 0-2, bold, blink, reverse) into a screen
    // attribute, only marking its pair when MARKONLY; borrowPair finds a free pair for black on
    // black text when the picture needs one; replacePair0 moves cells of pair 0 onto it;
    // releasePairs undoes all of it.
    void reservePairs(Attr a, Attr b, Attr c);
    Attr markOrConvert(Attr ansi, bool markOnly);
    bool borrowPair();
    void replacePair0(Cell* cells, int count) const;
    void releasePairs();
    int borrowedPair() const { return spareFg_ * 8 + spareBg_; }

  private:
    void definePair(int pair, int fg, int bg);

    MemoryScreen* memory_;
    bool latin1_ = false;
    bool utf8_ = false;
    bool brightPairs_ = false;
    std::function<void()> resizeHandler_;
    struct Shown {
        class Window* window;
        Placement place;
    };
    std::vector<Shown> overlays_;
    std::array<bool, 64> pairInUse_{};
    int spareFg_ = 0;
    int spareBg_ = 0;
};

}  // namespace tessa
