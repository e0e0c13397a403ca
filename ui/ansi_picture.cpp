// Text with ANSI colour and cursor sequences turned into a picture of cells, stored line by
// line or replayed on a screen as a terminal would show it.
#include "ui/ansi_picture.h"

#include <algorithm>

namespace tessa {
namespace {

// The program's colour numbers of the ANSI colours black, red, green, yellow, blue, magenta,
// cyan and white.
constexpr int kAnsiColours[8] = {BLACK, RED, GREEN, YELLOW, BLUE, MAGENTA, CYAN, WHITE};
// Characters beyond this count are still read but dropped, so the letter that ends a long sequence
// is found all the same.
constexpr std::size_t kMaxParameters = 31;

// The numbers of a parameter text, separated by ';'; an empty one is -1.
std::vector<int> numbers(std::string_view parameters) {
    // "1;;5" gives 1, -1, 5, and "5;" gives 5, -1, because the value after the last ';' is added
    // too. Spaces, which parse() puts in for '=' and '?', are passed over.
    std::vector<int> out;
    if (parameters.empty()) return out;
    int value = -1;
    for (char c : parameters) {
        if (c == ';') {
            out.push_back(value);
            value = -1;
        } else if (c >= '0' && c <= '9') {
            // Cutting after each digit keeps the value from overflowing: 9999 followed by a 9
            // becomes 99999 and is cut back to 9999.
            value = std::min((value < 0 ? 0 : value) * 10 + (c - '0'), AnsiPicture::MAX_NUMBER);
        }
    }
    out.push_back(value);
    return out;
}

// Parameter I of NUMBERS, 1 when absent or empty.
int parameter(const std::vector<int>& n, std::size_t i) {
    // A written 0 stays 0, so a move by 0 leaves the cursor where it is.
    return i < n.size() && n[i] >= 0 ? n[i] : 1;
}

}  // namespace

AnsiPicture::AnsiPicture(int width, Attr blank, AnsiConvert convert)
    : width_(std::max(width, 1)), blank_(blank), convert_(std::move(convert)) {}

// LINE must be a stored line; just the column may lie past what was written.
Cell AnsiPicture::cell(int line, int column) const {
    const auto& cells = lines_[static_cast<std::size_t>(line)].cells;
    if (column < static_cast<int>(cells.size())) return cells[static_cast<std::size_t>(column)];
    return makeCell(' ', blank_);
}

Cell ansiChar(unsigned char c, bool latin1, ConsoleCharset console, Attr a) {
    // Equal values mean IBM PC text: a text not in Latin-1 with the toggle off, or a Latin-1 one
    // with it on.
    const bool pcText = latin1 == console.toggled;
    if (console.latin1 && pcText && (c < 0x20 || c >= 0x80)) return makeCell(c, a | ATTR_PC_GLYPH);
    return makeCell(charToDisplay(c, latin1, console), a);
}

// Yields one character per stored cell, so an offset in the result is also a column;
// AnsiViewer::search() relies on this to mark matches.
std::string AnsiPicture::text(int line) const {
    std::string out;
    for (Cell c : lines_[static_cast<std::size_t>(line)].cells) {
        // A searched pattern is typed in the console set.
        const unsigned char byte = cellByte(c);
        out += static_cast<char>(cellAttr(c) & ATTR_PC_GLYPH ? ibmToLatin1(byte) : byte);
    }
    return out;
}

void AnsiPicture::forEachLine(const std::function<void(Cell*, int)>& f) {
    for (AnsiLine& line : lines_) f(line.cells.data(), static_cast<int>(line.cells.size()));
}

// The attribute starts as blank_, not as converted white on black, so text ahead of the first
// colour sequence looks like the viewer's empty cells.
void AnsiPicture::reset() {
    bold_ = blink_ = reverse_ = false;
    foreground_ = WHITE;
    background_ = BLACK;
    attribute_ = blank_;
    column_ = row_ = savedColumn_ = savedRow_ = 0;
}

void AnsiPicture::parse(std::string_view text, bool latin1, ConsoleCharset console,
                        AnsiScreen* screen) {
    latin1_ = latin1;
    console_ = console;
    screen_ = screen;
    stopped_ = false;
    reset();
    if (!screen_) {
        // One empty line is there from the start, because sequence() looks at lines_.back() when a
        // page is cleared.
        lines_.assign(1, AnsiLine{});
        pageBase_ = 0;
    }
    const std::size_t n = text.size();
    for (std::size_t pos = 0; pos < n && !stopped_;) {
        const unsigned char c = static_cast<unsigned char>(text[pos++]);
        switch (c) {
            case 0:
                return;
            case 7:
            case 26:
                break;
            case 1:
                // A kludge line is not shown.
                if (column_ == 0) {
                    // The newline is skipped as well, so the hidden line leaves no empty row;
                    // without a newline the rest of the text is dropped.
                    const std::size_t end = text.find('\n', pos);
                    pos = end == std::string_view::npos ? n : end + 1;
                }
                break;
            case 8:
                column_ = std::max(column_ - 1, 0);
                break;
            case '\t':
                // Tab stops are 8 apart and no cells are written: column 3 goes to 8, and at width
                // 80 column 75 goes to 80, which becomes column 0 of the next row.
                column_ = (column_ / 8 + 1) * 8;
                if (column_ >= width_) {
                    column_ -= width_;
                    moveToRow(row_ + 1);
                }
                break;
            case '\n':
                moveToRow(row_ + 1);
                column_ = 0;
                break;
            case '\r':
                column_ = 0;
                break;
            case 12:
                if (screen_) {
                    screen_->clear();
                    row_ = column_ = 0;
                }
                break;
            // Escape and backquote act alike: before '[' they start a sequence, otherwise a
            // backquote is shown and the next byte is read as usual.
            case 27:
            case '`':
                if (pos < n && text[pos] == '[') {
                    ++pos;
                    std::string parameters;
                    while (pos < n) {
                        const char p = text[pos];
                        if ((p >= '0' && p <= '9') || p == ';' || p == '=' || p == '?') {
                            if (parameters.size() < kMaxParameters)
                                parameters += p == '=' || p == '?' ? ' ' : p;
                            ++pos;
                            continue;
                        }
                        break;
                    }
                    if (pos >= n || text[pos] == 0) return;
                    sequence(parameters, text[pos++]);
                } else {
                    output('`');
                }
                break;
            default:
                output(c);
                break;
        }
    }
}

// Rows count from pageBase_, so an upward move stops at the first row of the current page. On a
// screen the row may pass the bottom; output() scrolls when it draws there.
void AnsiPicture::moveToRow(int row) {
    row_ = std::max(row, 0);
    // A stored picture never gets longer than MAX_LINES.
    if (!screen_ && pageBase_ + row_ >= MAX_LINES) row_ = MAX_LINES - 1 - pageBase_;
}

void AnsiPicture::sequence(std::string_view parameters, char final) {
    const std::vector<int> n = numbers(parameters);
    switch (final) {
        case 'A':
            moveToRow(row_ - parameter(n, 0));
            break;
        case 'B':
            // A sequence moves the cursor at most MAX_NUMBER rows into the page.
            moveToRow(std::min(row_ + parameter(n, 0), MAX_NUMBER));
            // Unlike a newline, this move stops at the bottom row and causes no scrolling.
            if (screen_) row_ = std::min(row_, screen_->rows() - 1);
            break;
        case 'C':
            column_ = std::min(column_ + parameter(n, 0), width_ - 1);
            break;
        case 'D':
            column_ = std::max(column_ - parameter(n, 0), 0);
            break;
        case 'H':
        case 'f':
            // Positions in the text count from 1: "5;10" is row 4, column 9 here, and without
            // numbers both become 0.
            moveToRow(std::min(parameter(n, 0) - 1, MAX_NUMBER));
            column_ = std::clamp(parameter(n, 1) - 1, 0, width_ - 1);
            break;
        case 'J':
            if (n.size() != 1 || n[0] != 2) break;
            if (screen_) {
                screen_->clear();
            } else {
                // A new page starts below what is stored, so later cursor moves cannot
                // overwrite it.
                const int last = lineCount() - 1;
                // An empty last line serves as the first row of the new page; otherwise the page
                // starts one below. With 25 lines and the last one used, pageBase_ becomes 25, a
                // line output() creates when it first writes there.
                pageBase_ = lines_.back().cells.empty() ? last : std::min(last + 1, MAX_LINES - 1);
            }
            // Saved rows are relative to pageBase_ too, so a position kept from the old page would
            // mean another line.
            row_ = column_ = savedRow_ = savedColumn_ = 0;
            break;
        case 'K': {
            const int row = row_, column = column_;
            while (column_ < width_ && row_ == row) output(' ');
            row_ = row;
            column_ = column;
            break;
        }
        case 'm':
            setAttributes(parameters);
            break;
        case 's':
            savedRow_ = row_;
            savedColumn_ = column_;
            break;
        case 'u':
            row_ = savedRow_;
            column_ = savedColumn_;
            break;
        default:
            break;
    }
}

void AnsiPicture::setAttributes(std::string_view parameters) {
    const std::vector<int> n = numbers(parameters);
    if (n.empty()) return;
    // Numbers work from left to right on the state left by earlier sequences: "0;1;33" clears
    // everything, then sets bold and yellow. Unlisted numbers change nothing.
    for (int value : n) {
        if (value < 0) value = 1;
        if (value == 0) {
            bold_ = blink_ = reverse_ = false;
            foreground_ = WHITE;
            background_ = BLACK;
        } else if (value == 1) {
            bold_ = true;
        } else if (value == 5) {
            blink_ = true;
        } else if (value == 7) {
            reverse_ = true;
        } else if (value >= 30 && value <= 37) {
            foreground_ = kAnsiColours[value - 30];
        } else if (value >= 40 && value <= 47) {
            background_ = kAnsiColours[value - 40];
        }
    }
    const Attr ansi = static_cast<Attr>(foreground_ * 8 + background_) | (bold_ ? ATTR_BOLD : 0) |
                      (blink_ ? ATTR_BLINK : 0) | (reverse_ ? ATTR_REVERSE : 0);
    attribute_ = convert_ ? convert_(ansi, screen_ == nullptr) : ansi;
}

void AnsiPicture::output(unsigned char c) {
    const Cell cell = ansiChar(c, latin1_, console_, attribute_);
    if (screen_) {
        const int last = screen_->rows() - 1;
        // Newlines can take the row below the window, and scrolling waits until a character is
        // drawn there. With 24 rows and row_ at 25, the window scrolls by 2 and the cell goes to
        // row 23.
        if (row_ > last) {
            screen_->scrollUp(std::min(row_ - last, screen_->rows()));
            row_ = last;
        }
        screen_->put(row_, column_, cell);
        if (screen_->keyPressed()) stopped_ = true;
    } else {
        const std::size_t line = static_cast<std::size_t>(pageBase_ + row_);
        // Rows passed over by cursor moves become empty lines, and a gap left of the column is
        // filled with blanks.
        if (lines_.size() <= line) lines_.resize(line + 1);
        auto& cells = lines_[line].cells;
        if (cells.size() <= static_cast<std::size_t>(column_))
            cells.resize(static_cast<std::size_t>(column_) + 1, makeCell(' ', blank_));
        cells[static_cast<std::size_t>(column_)] = cell;
    }
    if (++column_ >= width_) {
        column_ = 0;
        moveToRow(row_ + 1);
    }
}

}  // namespace tessa
