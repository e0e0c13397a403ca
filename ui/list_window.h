// The framework every list derives from: position, scrolling, drawing, search and filter.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/attributes.h"
#include "ui/key_binding.h"
#include "ui/window.h"

namespace tessa {

// TEXT in exactly WIDTH columns of a list line, cut and padded: by cells on a UTF-8 terminal
// (TEXT is UTF-8 there; broken sequences show as substitutes), else by bytes.
std::string fitColumn(std::string_view text, int width);
// The longest part of TEXT that fits in WIDTH columns, by the same rule, unpadded.
std::string cutColumn(std::string_view text, int width);
// An area's or a service's TEXT in the console set LATIN1 as windows take it: UTF-8 on a
// UTF-8 terminal, else translated bytes (displayText).
std::string consoleText(std::string_view text, bool latin1);

// How move changes the position.
enum class ListMove { Up, Down, PageUp, PageDown, First, Last, UpByPage, DownByPage };

// Results of searchFrom.
enum SearchResult : int { SEARCH_FOUND = 0, SEARCH_NOT_FOUND = 1, SEARCH_STOPPED = 2 };

// A scrolling list. The position (top, current) lives apart from the window, and an entry's
// text comes from the pure formatEntry, so lists can be driven and checked without a terminal.
// The window exists only between open and close.
class ListWindow {
  public:
    ListWindow() = default;
    virtual ~ListWindow() = default;
    ListWindow(const ListWindow&) = delete;
    ListWindow& operator=(const ListWindow&) = delete;

    // Number of listed entries (after the filter).
    virtual int count() const { return static_cast<int>(listed_.size()); }
    // The text of listed entry INDEX, WIDTH characters wide.
    virtual std::string formatEntry(int index, int width) const = 0;
    // The colour of listed entry INDEX when it is not the current one.
    virtual Attr entryAttr(int index) const = 0;
    // Whether listed entry INDEX matches PATTERN (search).
    bool matches(int index, std::string_view pattern) const;
    // The list's own keys; Ignored for keys it has no use for.
    virtual KeyResult handleKey(int key) = 0;
    // Creates the window, builds the entries, draws fully; keeps position and filter.
    virtual void open() = 0;
    // Deletes the window.
    virtual void close() { box_.reset(); }
    // Forgets the filter (called before a back key).
    virtual void dropFilter() {}
    // Touches and stages the window.
    virtual void refresh();
    // Rescans what the list shows (lists of directories).
    virtual void rebuild() {}
    // What Enter does in this list (the area list opens the area, the letter list the letter,
    // the picker takes the area); nothing by default.
    virtual void enter() {}
    // Called when the list's state is left with a back key, to let go of what it showed.
    virtual void release() {}
    // Places the list where a newly opened service or area starts (the first unread entry).
    virtual void positionAfterOpen() {}
    // The list's keys and key-bar entries.
    virtual std::span<const KeyBinding> keyTable() const { return {}; }
    // The action that the list's key table binds KEY to now, or -1.
    int actionOf(int key) const;
    // Makes the entry at the position the current one of what the list shows (area, letter,
    // packet) before a key acts on it; lists without such a model do nothing.
    virtual void syncPosition() {}
    // Whether a condition of the list's own entries holds (SenderToPick and the like).
    virtual bool listCondition(BarCondition) const { return false; }

    // Position and moves.
    int top() const { return top_; }
    int current() const { return current_; }
    int height() const { return height_; }
    int width() const { return width_; }
    void setCurrent(int index) { current_ = index; }
    void setPageScroll(bool on) { pageScroll_ = on; }
    void clampPosition(int n);
    void move(ListMove mode);
    void savePosition();
    void restorePosition();
    void forceRedraw() { drawnTop_ = drawnCurrent_ = -2; }
    // Draws what changed since the last draw (nothing without a window).
    void draw();
    // The navigation keys (Space, page keys, Up, Down, Home, End) and the shared actions of the
    // key table (LIST_UP, LIST_DOWN, LIST_FILTER); every other key goes to handleKey.
    // LIST_ADDRESS_BOOK is Ignored here: the interface opens the address book.
    KeyResult listKey(int key);
    // Looks for the next entry after the current one that matches PATTERN; a typed key stops
    // the search. Never wraps.
    SearchResult searchFrom(std::string_view pattern);
    // Keeps the view full when the entry at the current position is about to be removed.
    void beforeRemove();

    // The filter: asks "Filter on:", rebuilds the entries; "No match" when nothing is left.
    // Returns false when the user cancelled.
    bool askFilter();
    const std::optional<std::string>& filter() const { return filter_; }
    void clearFilter();
    // Puts back a filter saved earlier and rebuilds the entries with it.
    void restoreFilter(std::optional<std::string> filter) {
        filter_ = std::move(filter);
        rebuildListed();
    }

    ListBox* box() { return box_.get(); }

  protected:
    // The index of listed entry INDEX among the list's own entries.
    int sourceOf(int index) const { return listed_[static_cast<std::size_t>(index)]; }
    // The number of the list's own entries, and whether entry SOURCE matches PATTERN (by
    // default its formatted text does).
    virtual int sourceCount() const = 0;
    virtual bool sourceMatches(int source, std::string_view pattern) const;
    // The formatted text of the list's own entry SOURCE.
    virtual std::string formatSource(int source, int width) const = 0;
    // Lists the entries that pass the filter. Lists whose entries are chosen by the mail core
    // (areas, letters) replace it and hand over their choice with setListed.
    virtual void rebuildListed();
    void setListed(std::vector<int> listed) { listed_ = std::move(listed); }
    // Draws row ROW of the window.
    virtual void drawEntry(int row);
    void setGeometry(int height, int width) {
        height_ = height;
        width_ = width;
    }
    // The filter mark: a blank and a small diamond at the top border while a filter is set.
    void drawFilterMark(int column);

    std::unique_ptr<ListBox> box_;

  private:
    // The shared actions of KEY's binding; the rest goes to handleKey.
    KeyResult sharedKey(int key);

    std::vector<int> listed_;
    std::optional<std::string> filter_;
    int drawnTop_ = -2, savedTop_ = 0, drawnCurrent_ = -2, savedCurrent_ = 0;
    int height_ = 0, width_ = 0, top_ = 0, current_ = 0;
    bool pageScroll_ = false;
};

}  // namespace tessa
