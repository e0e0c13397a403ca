// The curses session: colour pairs, terminal modes around outside commands, size checks and the
// bookkeeping of colour pairs for the ANSI viewer.
#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include "ui/screen.h"

#include <clocale>
#include <cstdio>
#include <ncursesw/curses.h>
#include <signal.h>
#include <string>

#include "app/exit_cleanup.h"

#include "text/terminal_text.h"

#include "ui/display_text.h"
#include "ui/keys.h"
#include "ui/memory_screen.h"
#include "ui/window.h"

namespace tessa {
namespace {

static_assert(key::Down == KEY_DOWN && key::Up == KEY_UP && key::Left == KEY_LEFT &&
              key::Right == KEY_RIGHT && key::Home == KEY_HOME && key::Backspace == KEY_BACKSPACE &&
              key::F1 == KEY_F(1) && key::Delete == KEY_DC && key::Insert == KEY_IC &&
              key::PageDown == KEY_NPAGE && key::PageUp == KEY_PPAGE && key::Enter == KEY_ENTER &&
              key::LowerLeft == KEY_LL && key::BackTab == KEY_BTAB && key::End == KEY_END &&
              key::Resize == KEY_RESIZE && key::FirstFunction == KEY_MIN &&
              key::LastFunction == KEY_MAX);

// Curses numbers its colours in another order than the program does.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// How long an Esc waits for the key that makes it an Alt key.
constexpr int kEscDelayMs = 50;

Screen* theScreen = nullptr;
bool cursesActive = false;

// How the program answers a stop signal, kept while an outside command has the terminal.
struct sigaction stopInProgram {};
bool stopHandlerKept = false;

// Registered with the fatal-error and signal paths, so the terminal never stays in raw mode.
void restoreTerminal() {
    if (cursesActive) {
        endwin();
        cursesActive = false;
    }
}

}  // namespace

const char* screenSizeProblem(int columns, int lines) {
    if (columns < MIN_COLUMNS || lines < MIN_LINES) return "A screen at least 80x24 is required.";
    if (columns >= MAX_COLUMNS) return "Too many columns.";
    return nullptr;
}

Screen::Screen() : memory_(MemoryScreen::current()) {
    if (memory_) {
        utf8_ = memory_->utf8();
        theScreen = this;
        return;
    }
    // Only the character type follows the environment: dates and numbers keep the C forms.
    std::setlocale(LC_CTYPE, "");
    utf8_ = TerminalText::fromLocale().utf8();
    initscr();
    cursesActive = true;
    theScreen = this;
    setScreenRestorer(restoreTerminal);
    refresh();
    set_escdelay(kEscDelayMs);
    if (has_colors()) {
        start_color();
        // Pair 0 is the program's white on black, not whatever the terminal's default is.
        assume_default_colors(COLOR_WHITE, COLOR_BLACK);
        // Bold does not brighten colours on every terminal; where there are bright colours a
        // second range of pairs carries them for bold text.
        brightPairs_ = COLORS >= 16 && COLOR_PAIRS >= 128;
        for (int fg = 0; fg < 8; ++fg) {
            for (int bg = 0; bg < 8; ++bg) definePair(fg * 8 + bg, fg, bg);
        }
        definePair(63, BLACK, BLACK);
    }
    raw();
    noecho();
    nonl();
    curs_set(0);
    // A stop signal from outside is answered by curses' own handler, which gives the terminal
    // back, stops, and on going on takes the terminal's new size and queues KEY_RESIZE. A key
    // read that waits must then return to fetch it, not wait on: the read is not restarted.
    struct sigaction tstp {};
    if (sigaction(SIGTSTP, nullptr, &tstp) == 0 && tstp.sa_handler != SIG_DFL &&
        tstp.sa_handler != SIG_IGN && (tstp.sa_flags & SA_RESTART)) {
        tstp.sa_flags &= ~SA_RESTART;
        sigaction(SIGTSTP, &tstp, nullptr);
    }
}

Screen::~Screen() {
    if (memory_) {
        theScreen = nullptr;
        return;
    }
    if (cursesActive) {
        // The blank screen is drawn for a terminal that keeps what the program showed; one with
        // rmcup gives back its own screen, and the drawing would only delay the end.
        const char* leave = tigetstr("rmcup");
        if (!leave || leave == reinterpret_cast<char*>(-1) || !*leave) {
            touchwin(stdscr);
            refresh();
        }
        endwin();
        cursesActive = false;
    }
    setScreenRestorer(nullptr);
    theScreen = nullptr;
}

Screen* Screen::current() {
    return theScreen;
}

int Screen::lines() const {
    return memory_ ? memory_->lines() : LINES;
}
int Screen::columns() const {
    return memory_ ? memory_->columns() : COLS;
}

void Screen::flush() {
    if (!memory_) doupdate();
}
void Screen::beep() {
    if (memory_) {
        memory_->beep();
        return;
    }
    ::beep();
}

void Screen::moveCursor(int row, int column) {
    if (memory_) return;
    move(row, column);
    refresh();
}

void Screen::shellMode(std::string_view note) {
    if (memory_) return;
    def_prog_mode();
    endwin();
    // Ctrl-Z in the command stops the whole job, the program with it; curses must not take the
    // terminal back from the command when the job goes on.
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    stopHandlerKept = sigaction(SIGTSTP, nullptr, &stopInProgram) == 0 &&
                      stopInProgram.sa_handler != SIG_IGN &&
                      sigaction(SIGTSTP, &stop, nullptr) == 0;
    // endwin sends rmcup where the terminal has one: the program's screen, and the box that
    // says a command runs, are out of sight until it comes back.
    const char* leave = tigetstr("rmcup");
    if (!leave || leave == reinterpret_cast<char*>(-1) || !*leave) return;
    const std::string line = terminalSafeText(note) + '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

void Screen::clearScreen() {
    if (memory_) {
        memory_->clear();
        return;
    }
    touchwin(stdscr);
    refresh();
}

void Screen::setCursor(int shape) {
    if (memory_) {
        memory_->setCursor(shape);
        return;
    }
    curs_set(shape);
}

void Screen::programMode() {
    if (memory_) {
        memory_->clear();
        return;
    }
    if (stopHandlerKept) sigaction(SIGTSTP, &stopInProgram, nullptr);
    stopHandlerKept = false;
    reset_prog_mode();
    raw();
    noecho();
    nonl();
    touchwin(stdscr);
    refresh();
}

void Screen::suspend() {
    if (memory_) return;
    struct sigaction previous {};
    if (sigaction(SIGTSTP, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) return;
    def_prog_mode();
    endwin();
    std::fflush(stdout);
    // The whole job stops, as with the terminal's own suspend key, whatever handler curses put
    // in place for the signal.
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, nullptr);
    sigset_t tstp, before;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &tstp, &before);
    kill(0, SIGTSTP);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    sigaction(SIGTSTP, &previous, nullptr);

    reset_prog_mode();
    raw();
    noecho();
    nonl();
    // The terminal shows the shell's text now: everything is painted again. Refreshing after
    // endwin, curses also compares the terminal's size with its own (a stopped job hears of no
    // resize) and queues KEY_RESIZE when it changed, so the next key read rebuilds the screen.
    wrefresh(curscr);
}

void Screen::handleResize() {
    // Too small a screen cannot show the desktop; it shows why until it is large enough again.
    if (!memory_) keypad(stdscr, TRUE);
    while (const char* problem = memory_ ? nullptr : screenSizeProblem(COLS, LINES)) {
        erase();
        mvaddnstr(0, 0, problem, COLS);
        refresh();
        getch();
    }
    if (resizeHandler_) resizeHandler_();
    for (const Shown& o : overlays_) {
        if (o.place) {
            const auto [row, column] = o.place();
            o.window->relocate(row, column);
        }
        o.window->redraw();
    }
    flush();
}

Screen::Overlay::Overlay(Window& window, Placement place) : window_(window) {
    if (theScreen) theScreen->overlays_.push_back({&window_, std::move(place)});
}

Screen::Overlay::~Overlay() {
    if (!theScreen) return;
    std::erase_if(theScreen->overlays_, [this](const Shown& o) { return o.window == &window_; });
}

void Screen::definePair(int pair, int fg, int bg) {
    if (memory_ || !has_colors()) return;
    if (pair != 0) init_pair(static_cast<short>(pair), kCursesColour[fg], kCursesColour[bg]);
    if (brightPairs_) {
        init_pair(static_cast<short>(pair + 64), static_cast<short>(kCursesColour[fg] + 8),
                  kCursesColour[bg]);
    }
}

void Screen::reservePairs(Attr a, Attr b, Attr c) {
    pairInUse_.fill(false);
    pairInUse_[attrPair(a)] = pairInUse_[attrPair(b)] = pairInUse_[attrPair(c)] = true;
    spareFg_ = spareBg_ = 0;
    definePair(63, WHITE, WHITE);
}

Attr Screen::markOrConvert(Attr ansi, bool markOnly) {
    int fg = (ansi >> 3) & 7, bg = ansi & 7;
    Attr flags = ansi & (ATTR_BOLD | ATTR_BLINK);
    if (ansi & ATTR_REVERSE) std::swap(fg, bg);
    const int pair = fg * 8 + bg;
    if (markOnly) {
        pairInUse_[pair] = true;
        return flags | static_cast<Attr>(pair);
    }
    return flags | static_cast<Attr>(pair == 0 ? borrowedPair() : pair);
}

bool Screen::borrowPair() {
    if (!pairInUse_[0]) return false;
    for (int p = 1; p < 64; ++p) {
        if (!pairInUse_[p]) {
            spareFg_ = p / 8;
            spareBg_ = p % 8;
            definePair(p, BLACK, BLACK);
            return true;
        }
    }
    return false;
}

void Screen::replacePair0(Cell* cells, int count) const {
    for (int i = 0; i < count; ++i) {
        if (attrPair(cellAttr(cells[i])) == 0) {
            cells[i] = makeCell(cellByte(cells[i]), withPair(cellAttr(cells[i]), borrowedPair()));
        }
    }
}

void Screen::releasePairs() {
    if (spareFg_ != 0 || spareBg_ != 0) definePair(borrowedPair(), spareFg_, spareBg_);
    spareFg_ = spareBg_ = 0;
    definePair(63, BLACK, BLACK);
}

}  // namespace tessa
