// The one-line editor of the input boxes, the address book, the tagline box and the reply box:
// its editing rules apart from the screen.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessa {

// The state of one edit. The proposed text is taken over by the first editing key; any other
// first key starts from an empty text, so typing replaces the proposal. Besides the arrow and
// editing keys the readline keys work: Ctrl-A and Ctrl-E to the start and end, Ctrl-B and
// Ctrl-F one step, Ctrl-U, Ctrl-K and Ctrl-W kill to the start, to the end and the word before
// the cursor, and Ctrl-Y yanks back what the last kills (in a row) took.
class LineEditor {
  public:
    // INITIAL is cleaned (control bytes become blanks, trailing blanks go) and cut to MAXLEN;
    // VISIBLE is the width of the field.
    LineEditor(std::string_view initial, int maxLen, int visible, bool startAtBegin);

    // Handles KEY; returns the EditResult when KEY finishes the edit.
    std::optional<int> key(int code);

    // The text as it stands: before the first key the proposed text.
    const std::string& text() const { return started_ ? buffer_ : given_; }
    int position() const { return position_; }
    int offset() const { return offset_; }
    bool insertMode() const { return insert_; }
    int visible() const { return visible_; }
    // The part of the field that shows, VISIBLE characters (blanks after the text).
    std::string field() const;
    // Where the first drawing starts in the proposed text.
    int initialOffset() const;

  private:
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
    bool started_ = false;
    bool insert_ = true;
    int position_ = 0;
    int offset_ = 0;
};

}  // namespace tessa
