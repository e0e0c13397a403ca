// The framework every list derives from: position, scrolling, drawing, search and filter.
#include "ui/list_window.h"

#include <algorithm>

#include "text/display_width.h"
#include "text/utf8.h"

#include "ui/dialogs.h"
#include "ui/display_text.h"
#include "ui/key_poll.h"
#include "ui/keys.h"
#include "ui/list_pattern.h"

namespace tessa {

// Keeps a filtered, scrolling view of a derived class's entries and redraws as few rows as it can.
// rebuildListed maps listed positions to source entries, and both search and filter test an entry
// through sourceMatches. Keys enter at listKey, which moves and draws for navigation, while
// sharedKey takes the shared actions and hands the rest to handleKey. A move may push top_ and
// current_ out of range; clampPosition brings them back, and draw compares them with drawnTop_ and
// drawnCurrent_ to find what changed.
std::string fitColumn(std::string_view text, int width) {
    return utf8Display() ? fitToCells(text, width) : fitText(text, width);
}

std::string cutColumn(std::string_view text, int width) {
    // A negative width cast to size_t would turn huge and keep the whole text.
    if (width <= 0) return {};
    if (!utf8Display()) return std::string(text.substr(0, static_cast<std::size_t>(width)));
    // Cut the sanitized text, so that what is kept is valid UTF-8 too.
    const std::string valid = sanitizeUtf8(text);
    return valid.substr(0, prefixByCells(valid, width).bytes);
}

std::string consoleText(std::string_view text, bool latin1) {
    return displayText(text, TextEncoding::console(latin1));
}

// INDEX counts listed entries, so it is checked here before sourceOf, which indexes listed_
// unchecked.
bool ListWindow::matches(int index, std::string_view pattern) const {
    if (index < 0 || index >= count()) return false;
    return sourceMatches(sourceOf(index), pattern);
}

// Tests the line as formatted for width_, so only what that line holds can be found.
bool ListWindow::sourceMatches(int source, std::string_view pattern) const {
    return listPatternMatches(formatSource(source, width_), pattern);
}

void ListWindow::refresh() {
    if (box_) box_->redraw(true);
}

// Current is settled first and top follows it. With N 0 both end at 0. With height 10 and N 30, a
// page down from top 20, current 20 gives 30 and 30; current becomes 29, top follows to 29, and
// the last step pulls top back to 20 so the window stays full.
void ListWindow::clampPosition(int n) {
    if (current_ >= n) current_ = n - 1;
    if (current_ < 0) current_ = 0;
    if (current_ < top_) top_ = current_;
    if (current_ >= top_ + height_) top_ = current_ - height_ + 1;
    if (height_ < n) {
        top_ = std::max(top_, 0);
        top_ = std::min(top_, n - height_);
    } else {
        top_ = 0;
    }
}

void ListWindow::move(ListMove mode) {
    const int n = count();
    switch (mode) {
        case ListMove::Up:
            --current_;
            break;
        case ListMove::Down:
            ++current_;
            break;
        case ListMove::PageUp:
            top_ -= height_;
            current_ -= height_;
            break;
        case ListMove::PageDown:
            top_ += height_;
            current_ += height_;
            break;
        case ListMove::First:
            current_ = 0;
            break;
        case ListMove::Last:
            current_ = n - 1;
            break;
        case ListMove::UpByPage:
            --current_;
            // With height 10, going up from entry 10 at top 10 gives top 0, so entry 9 stands on
            // the last row.
            if (current_ < top_) top_ -= height_;
            break;
        case ListMove::DownByPage:
            ++current_;
            // The new current entry becomes the first visible one.
            if (current_ >= top_ + height_) top_ = current_;
            break;
    }
    clampPosition(n);
}

// There is one slot: a second save overwrites the first.
void ListWindow::savePosition() {
    savedTop_ = top_;
    savedCurrent_ = current_;
}

void ListWindow::restorePosition() {
    top_ = savedTop_;
    current_ = savedCurrent_;
}

// Needs a window, and a ROW whose entry exists; draw checks both before it calls this.
void ListWindow::drawEntry(int row) {
    const int index = top_ + row;
    box_->line() = formatEntry(index, width_);
    box_->drawLine(row, highlight(entryAttr(index), index == current_));
}

// Clamps first, since the number of entries may have changed since the last move. A top that moved
// by one line scrolls, a larger change draws the visible rows again, and an unchanged top touches
// only the old and the new current row.
void ListWindow::draw() {
    const int n = count();
    clampPosition(n);
    if (n > 0 && box_) {
        bool full = false;
        if (top_ != drawnTop_) {
            if (drawnTop_ >= 0 && (top_ - drawnTop_ == 1 || drawnTop_ - top_ == 1)) {
                // One line of movement scrolls the window instead of drawing it again.
                box_->scroll(top_ - drawnTop_);
                const int newRow = top_ > drawnTop_ ? height_ - 1 : 0;
                if (top_ + newRow < n) drawEntry(newRow);
            } else {
                full = true;
                for (int row = 0; row < height_ && top_ + row < n; ++row) drawEntry(row);
                box_->inner().stage();
            }
        }
        if (!full) {
            // The old row is counted from the new top, because scrolling moved its line along. If
            // top goes from 0 to 1 and current from 9 to 10, entry 9 now stands on row 8 and must
            // lose its highlight there. The test against N keeps an entry that is gone from being
            // formatted.
            const int oldRow = drawnCurrent_ - top_;
            if (drawnCurrent_ != current_ && oldRow >= 0 && oldRow < height_ && drawnCurrent_ < n)
                drawEntry(oldRow);
            drawEntry(current_ - top_);
            box_->inner().stage();
        }
    }
    // Recorded even when nothing was drawn, so a new window or changed entries need forceRedraw
    // first; otherwise an unchanged top leaves the other rows as they are.
    drawnTop_ = top_;
    drawnCurrent_ = current_;
}

KeyResult ListWindow::listKey(int key) {
    ListMove mode;
    switch (key) {
        case ' ':
        case key::PageDown:
            mode = ListMove::PageDown;
            break;
        case key::PageUp:
            mode = ListMove::PageUp;
            break;
        case key::Down:
            mode = pageScroll_ ? ListMove::DownByPage : ListMove::Down;
            break;
        case key::Up:
            mode = pageScroll_ ? ListMove::UpByPage : ListMove::Up;
            break;
        case key::Home:
            mode = ListMove::First;
            break;
        case key::End:
        case key::LowerLeft:
            mode = ListMove::Last;
            break;
        default:
            // The keys above are taken before the key table is asked, so a list cannot rebind
            // them.
            return sharedKey(key);
    }
    move(mode);
    draw();
    return KeyResult::Handled;
}

int ListWindow::actionOf(int key) const {
    const KeyBinding* b = findKey(keyTable(), key);
    return b ? b->action : -1;
}

KeyResult ListWindow::sharedKey(int key) {
    switch (actionOf(key)) {
        case LIST_UP:
            move(ListMove::Up);
            draw();
            return KeyResult::Handled;
        case LIST_DOWN:
            move(ListMove::Down);
            draw();
            return KeyResult::Handled;
        case LIST_FILTER:
            syncPosition();
            askFilter();
            // Runs after a cancelled prompt too, as askFilter's result is not used here.
            dialogs().redrawState(true);
            return KeyResult::Handled;
        case LIST_ADDRESS_BOOK:
            return KeyResult::Ignored;
        default:
            return handleKey(key);
    }
}

// Starts behind the current entry, so repeating the search goes on to the next match. The position
// changes only on a match; a stopped or failed search leaves it alone.
SearchResult ListWindow::searchFrom(std::string_view pattern) {
    const int n = count();
    KeyPoll poll;
    for (int i = current_ + 1; i < n; ++i) {
        if (box_ && poll.due() && box_->inner().keyPressed()) return SEARCH_STOPPED;
        if (matches(i, pattern)) {
            current_ = i;
            draw();
            return SEARCH_FOUND;
        }
    }
    return SEARCH_NOT_FOUND;
}

// Must run while count() still includes the entry. With 30 entries, height 10 and top 20, the view
// moves to top 19, which is the last full page of 29, and the cursor keeps its row. Afterwards
// current_ no longer points at the entry to be removed.
void ListWindow::beforeRemove() {
    if (top_ > 0 && top_ + height_ >= count()) {
        --top_;
        --current_;
    }
}

// Keeps the source order: if only entries 1 and 3 of five pass, listed_ is {1, 3} and sourceOf(1)
// is 3.
void ListWindow::rebuildListed() {
    listed_.clear();
    const int n = sourceCount();
    for (int i = 0; i < n; ++i) {
        if (!filter_ || sourceMatches(i, *filter_)) listed_.push_back(i);
    }
}

bool ListWindow::askFilter() {
    std::string text = filter_.value_or("");
    text = cutColumn(text, 56);
    if (dialogs().inputBox("Filter on:", text, 56, true) == EDIT_ESCAPE) return false;
    savePosition();
    // An empty text removes the filter, also in lists that keep an entry whatever the filter.
    if (text.empty()) {
        filter_.reset();
        rebuildListed();
        return true;
    }
    filter_ = text;
    rebuildListed();
    if (count() > 0) return true;
    if (!text.empty()) dialogs().warning("No match", true);
    // Falls back to the unfiltered list, not to a filter set before. The position saved above is
    // put back because any draw of the empty list would have clamped it to 0.
    filter_.reset();
    rebuildListed();
    restorePosition();
    return true;
}

void ListWindow::clearFilter() {
    filter_.reset();
    rebuildListed();
}

// Draws nothing without a filter and does not erase an earlier mark; that takes a new frame.
void ListWindow::drawFilterMark(int column) {
    if (!box_ || !filter_) return;
    ShadowWindow& f = box_->frame();
    f.putByte(0, column, ' ');
    f.putByte(0, column + 1, 0x04);
}

}  // namespace tessa
