// The one-line editor of the input boxes, the address book, the tagline box and the reply box:
// its editing rules apart from the screen.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessa {

// TEXT cut to at most MAXBYTES bytes; with UTF8 only behind a whole grapheme cluster.
std::string_view cutToBytes(std::string_view text, std::size_t maxBytes, bool utf8);

// The state of one edit. The proposed text is taken over by the first editing key; any other
// first key starts from an empty text, so typing replaces the proposal. Besides the arrow and
// editing keys the readline keys work: Ctrl-A and Ctrl-E to the start and end, Ctrl-B and
// Ctrl-F one step, Ctrl-U, Ctrl-K and Ctrl-W kill to the start, to the end and the word before
// the cursor, and Ctrl-Y yanks back what the last kills (in a row) took.
//
// With UTF8 the text is UTF-8, typed characters come as key::textKey gives them, and every step,
// deletion and kill takes whole grapheme clusters; the field is measured in cells. The maximum
// length stays a number of bytes (of the UTF-8 text), so that the text fits every byte field it
// is stored in. Without UTF8 the text is console-set bytes, one cell each.
class LineEditor {
  public:
    // INITIAL is cleaned (control characters become blanks, broken UTF-8 U+FFFD, trailing blanks
    // go) and cut to MAXLEN bytes; VISIBLE is the width of the field in cells.
    LineEditor(std::string_view initial, int maxLen, int visible, bool startAtBegin,
               bool utf8 = false);

    // Handles KEY; returns the EditResult when KEY finishes the edit.
    std::optional<int> key(int code);

    // The text as it stands: before the first key the proposed text.
    const std::string& text() const { return started_ ? buffer_ : given_; }
    // The cursor and the first byte shown, as byte offsets of the text.
    int position() const { return position_; }
    int offset() const { return offset_; }
    // The cell of the field that the cursor stands on (before the first key where it waits).
    int cursorColumn() const;
    bool insertMode() const { return insert_; }
    int visible() const { return visible_; }
    // The part of the field that shows, VISIBLE cells (blanks after the text).
    std::string field() const;
    // Where the first drawing starts in the proposed text.
    int initialOffset() const;
    // The cell where the cursor waits before the first key: behind the proposed text, or on its
    // last character when it fills maxLen.
    int initialCursor() const;

  private:
    // The offsets where the clusters of T start, and T's size behind them.
    std::vector<std::size_t> boundaries(std::string_view t) const;
    std::size_t nextBoundary(std::string_view t, std::size_t pos) const;
    std::size_t previousBoundary(std::string_view t, std::size_t pos) const;
    // The cells of T from FROM up to TO, and of the cluster at POS (1 at the end).
    int cells(std::string_view t, std::size_t from, std::size_t to) const;
    int cellsAt(std::string_view t, std::size_t pos) const;
    // The last place the cursor may take in T: behind it, or on its last cluster when a typed
    // character could no longer go behind it.
    std::size_t lastCursor(std::string_view t) const;
    // The first offset from which the field shows the cursor at CURSOR of T.
    std::size_t offsetShowing(std::string_view t, std::size_t from, std::size_t cursor) const;
    void insertText(int code);
    // Drops clusters from the end until the text fits in maxLen.
    void trimToMaxLen();
    // Removes the characters FROM up to TO and keeps them as the killed text; with APPEND they
    // join the killed text of the kill just before.
    void kill(int from, int to, bool append);
    // Inserts the killed text at the position, as much as fits in maxLen.
    void yank();

    std::string given_;
    std::string killed_;
    bool lastWasKill_ = false;
    std::string buffer_;
    int maxLen_;
    int visible_;
    bool startAtBegin_;
    bool utf8_;
    bool started_ = false;
    bool insert_ = true;
    int position_ = 0;
    int offset_ = 0;
};

}  // namespace tessa
