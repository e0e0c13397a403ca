// The one-line editor's editing rules apart from the screen.
#include "ui/line_editor.h"

#include <algorithm>

#include "app/text_utils.h"

#include "text/display_width.h"
#include "text/utf8.h"

#include "ui/dialogs.h"
#include "ui/keys.h"

namespace tessa {
namespace {

// A proposed UTF-8 text as the editor holds it: broken sequences become U+FFFD, control
// characters (C0, DEL, C1) blanks, trailing blanks go.
std::string cleanUtf8(std::string_view text) {
    // Broken sequences must be replaced first, so the loop below decodes only well-formed
    // characters and each step moves on by a whole one.
    const std::string out = sanitizeUtf8(text);
    std::string clean;
    clean.reserve(out.size());
    for (std::size_t pos = 0; pos < out.size();) {
        const Utf8Char c = decodeUtf8(out, pos);
        if (c.code < 0x20 || (c.code >= 0x7F && c.code < 0xA0)) {
            clean += ' ';
        } else {
            clean.append(out, pos, c.length);
        }
        pos += c.length;
    }
    cleanText(clean);
    return clean;
}

// Decides what the first key does to the proposed text: a key listed here keeps it for editing,
// typed text replaces it. The list has to match the cases of the switch in LineEditor::key; a key
// handled there but missing here would be ignored as the first key.
bool isEditingKey(int code) {
    switch (code) {
        case key::Home:
        case key::End:
        case key::LowerLeft:
        case key::Left:
        case key::Right:
        case key::Del:
        case key::Delete:
        case key::Insert:
        case key::CtrlH:
        case key::Backspace:
        case key::Down:
        case key::Tab:
        case key::Up:
        case key::Enter:
        case key::Escape:
        case key::CtrlA:
        case key::CtrlB:
        case key::CtrlE:
        case key::CtrlF:
        case key::CtrlK:
        case key::CtrlU:
        case key::CtrlW:
        case key::CtrlY:
            return true;
        default:
            return false;
    }
}

}  // namespace

// Returns a view into TEXT, which must outlive the result. In UTF-8 the cut falls back to the last
// whole cluster that fits, so the result can be shorter than maxBytes, even empty: "aé" is three
// bytes and cut to two gives "a".
std::string_view cutToBytes(std::string_view text, std::size_t maxBytes, bool utf8) {
    if (text.size() <= maxBytes) return text;
    if (!utf8) return text.substr(0, maxBytes);
    std::size_t end = 0;
    while (end < text.size()) {
        const std::size_t next = nextGrapheme(text, end).end;
        if (next > maxBytes) break;
        end = next;
    }
    return text.substr(0, end);
}

// maxLen counts bytes and visible counts cells. Both are raised to at least 1, and visible_ is
// computed from maxLen_, so maxLen_ must be declared before it in the class. given_ has to be
// final before initialOffset reads it.
LineEditor::LineEditor(std::string_view initial, int maxLen, int visible, bool startAtBegin,
                       bool utf8)
    : maxLen_(std::max(maxLen, 1)),
      visible_(std::max(1, std::min(visible, maxLen_))),
      startAtBegin_(startAtBegin),
      utf8_(utf8) {
    if (utf8_) {
        given_ = cleanUtf8(initial);
    } else {
        given_ = initial;
        cleanText(given_);
    }
    given_ = std::string(cutToBytes(given_, static_cast<std::size_t>(maxLen_), utf8_));
    offset_ = initialOffset();
}

// Every position the cursor may stand on, ascending, with 0 first and the text's size last; an
// empty text gives just 0. The binary searches in this class rely on that order and on both ends
// being present.
std::vector<std::size_t> LineEditor::boundaries(std::string_view t) const {
    std::vector<std::size_t> out;
    out.reserve(t.size() + 1);
    for (std::size_t pos = 0; pos < t.size(); pos = nextBoundary(t, pos)) out.push_back(pos);
    out.push_back(t.size());
    return out;
}

std::size_t LineEditor::nextBoundary(std::string_view t, std::size_t pos) const {
    if (pos >= t.size()) return t.size();
    return utf8_ ? nextGrapheme(t, pos).end : pos + 1;
}

// In UTF-8 this is the last boundary before pos, so a pos inside a cluster goes to that cluster's
// start. As pos is above 0 and the first boundary is 0, there is always an entry to step back to.
std::size_t LineEditor::previousBoundary(std::string_view t, std::size_t pos) const {
    if (pos == 0) return 0;
    if (!utf8_) return pos - 1;
    const std::vector<std::size_t> b = boundaries(t);
    return *(std::lower_bound(b.begin(), b.end(), pos) - 1);
}

int LineEditor::cells(std::string_view t, std::size_t from, std::size_t to) const {
    if (to <= from) return 0;
    return utf8_ ? displayWidth(t.substr(from, to - from)) : static_cast<int>(to - from);
}

// Behind the text the cursor still needs one cell, and a cluster without width counts as one too.
int LineEditor::cellsAt(std::string_view t, std::size_t pos) const {
    if (!utf8_ || pos >= t.size()) return 1;
    return std::max(1, nextGrapheme(t, pos).cells);
}

// The rightmost cursor position: behind the text while it is shorter than maxLen_, else on its
// last place. With maxLen_ 5 both "abcd" and "abcde" give 4; in UTF-8 the limit is rounded down to
// the start of a cluster.
std::size_t LineEditor::lastCursor(std::string_view t) const {
    const auto limit = static_cast<std::size_t>(maxLen_ - 1);
    if (t.size() <= limit) return t.size();
    if (!utf8_) return limit;
    const std::vector<std::size_t> b = boundaries(t);
    return *(std::upper_bound(b.begin(), b.end(), limit) - 1);
}

// Scrolls no further than needed to keep the cursor in the field. In bytes, with visible_ 10 and
// from 0, a cursor at 9 leaves the offset at 0 and a cursor at 10 moves it to 1.
std::size_t LineEditor::offsetShowing(std::string_view t, std::size_t from,
                                      std::size_t cursor) const {
    if (cursor <= from) return cursor;
    if (!utf8_) {
        const auto room = static_cast<std::size_t>(visible_);
        return cursor >= from + room ? cursor - room + 1 : from;
    }
    // The cluster under the cursor shows whole.
    int width = cells(t, from, cursor) + cellsAt(t, cursor);
    // Clusters leave on the left until the rest fits; stopping at the cursor ends the loop even
    // when its own cluster is wider than the field.
    while (width > visible_ && from < cursor) {
        const Grapheme g = nextGrapheme(t, from);
        width -= g.cells;
        from = g.end;
    }
    return from;
}

int LineEditor::initialOffset() const {
    // The cursor goes behind the text, or onto its last character when the text fills maxLen;
    // the field shows as much of the start as lets the cursor be seen.
    if (startAtBegin_) return 0;
    return static_cast<int>(offsetShowing(given_, 0, lastCursor(given_)));
}

int LineEditor::initialCursor() const {
    const auto from = static_cast<std::size_t>(initialOffset());
    return cells(given_, from, lastCursor(given_));
}

// Before the first key position_ is not set from the proposal yet, so the column is worked out
// from given_.
int LineEditor::cursorColumn() const {
    if (!started_) return startAtBegin_ ? 0 : initialCursor();
    return cells(text(), static_cast<std::size_t>(offset_), static_cast<std::size_t>(position_));
}

// Returns nothing while editing goes on, else the EDIT_ code that ends it. The cases may leave
// position_ and offset_ off a boundary or out of range; the code behind the switch puts both
// right.
std::optional<int> LineEditor::key(int code) {
    if (!started_) {
        // A key that neither edits nor inserts (a stray control or function key) leaves the
        // proposed text in place for the key after it.
        if (!isEditingKey(code) && !key::isText(code)) return std::nullopt;
        started_ = true;
        if (isEditingKey(code)) {
            buffer_ = given_;
            if (!startAtBegin_) position_ = static_cast<int>(buffer_.size());
        } else {
            // Typing replaces the proposal, so the field shows the new text from its start.
            offset_ = 0;
        }
    }
    const auto at = static_cast<std::size_t>(position_);
    const int length = static_cast<int>(buffer_.size());
    // Kills in a row gather into one killed text, as readline does.
    const bool afterKill = lastWasKill_;
    // Only kill sets this again, so any other key between two kills, even a cursor move, makes the
    // next one start a new killed text.
    lastWasKill_ = false;
    switch (code) {
        case key::Right:
        case key::CtrlF:
            position_ = static_cast<int>(nextBoundary(buffer_, at));
            break;
        case key::Left:
        case key::CtrlB:
            position_ = static_cast<int>(previousBoundary(buffer_, at));
            break;
        case key::Home:
        case key::CtrlA:
            position_ = 0;
            break;
        case key::End:
        case key::LowerLeft:
        case key::CtrlE:
            position_ = length;
            break;
        case key::CtrlK:
            kill(position_, length, afterKill);
            break;
        case key::CtrlU:
            kill(0, position_, afterKill);
            break;
        case key::CtrlW: {
            // First the blanks before the cursor are passed, then the word: in "ab cd " with the
            // cursor at 6, i goes to 5, then to 3, and "cd " is killed.
            const std::vector<std::size_t> b = boundaries(buffer_);
            auto i = std::lower_bound(b.begin(), b.end(), at);
            const auto blankBefore = [&](auto it) {
                return *it - *(it - 1) == 1 && buffer_[*(it - 1)] == ' ';
            };
            while (i != b.begin() && blankBefore(i)) --i;
            while (i != b.begin() && !blankBefore(i)) --i;
            kill(static_cast<int>(*i), position_, afterKill);
            break;
        }
        case key::CtrlY:
            yank();
            break;
        case key::Del:
        case key::Delete:
            if (at < buffer_.size()) buffer_.erase(at, nextBoundary(buffer_, at) - at);
            break;
        case key::CtrlH:
        case key::Backspace:
            if (position_ > 0) {
                const std::size_t from = previousBoundary(buffer_, at);
                buffer_.erase(from, at - from);
                position_ = static_cast<int>(from);
            }
            break;
        case key::Insert:
            insert_ = !insert_;
            break;
        case key::Escape:
            return EDIT_ESCAPE;
        case key::Enter:
            return EDIT_ENTER;
        case key::Up:
            return EDIT_UP;
        case key::Tab:
        case key::Down:
            return EDIT_DOWN;
        default:
            // Function keys without a meaning here insert nothing.
            if (key::isText(code)) insertText(code);
            break;
    }
    // The cursor stands on a cluster boundary, inside the text and maxLen.
    const std::vector<std::size_t> b = boundaries(buffer_);
    auto cursor = std::min(static_cast<std::size_t>(std::max(position_, 0)), buffer_.size());
    // An edit can join clusters: typing "e" before a lone combining accent leaves position_ at 1
    // inside a three-byte cluster, and it moves on to 3.
    cursor = *std::lower_bound(b.begin(), b.end(), cursor);
    position_ = static_cast<int>(std::min(cursor, lastCursor(buffer_)));
    auto first = std::min(static_cast<std::size_t>(offset_), buffer_.size());
    // The offset is rounded down instead, so the cluster at the left edge shows whole.
    first = *(std::upper_bound(b.begin(), b.end(), first) - 1);
    offset_ = static_cast<int>(offsetShowing(buffer_, first, static_cast<std::size_t>(position_)));
    return std::nullopt;
}

void LineEditor::insertText(int code) {
    std::string piece;
    if (utf8_) {
        appendUtf8(piece, key::textChar(code));
    } else {
        piece = static_cast<char>(code & 0xFF);
    }
    const auto at = static_cast<std::size_t>(position_);
    // Overwriting replaces the whole cluster under the cursor, whatever its byte length; at the
    // end of the text it appends.
    if (insert_ || at >= buffer_.size()) {
        buffer_.insert(at, piece);
    } else {
        buffer_.replace(at, nextBoundary(buffer_, at) - at, piece);
    }
    position_ += static_cast<int>(piece.size());
    trimToMaxLen();
}

// Typing into a full text pushes characters out at the end: with maxLen_ 5, "x" typed before
// "abcde" leaves "xabcd". position_ may then be too large until key clamps it.
void LineEditor::trimToMaxLen() {
    while (buffer_.size() > static_cast<std::size_t>(maxLen_))
        buffer_.erase(previousBoundary(buffer_, buffer_.size()));
}

// A kill that finds nothing keeps killed_ and still counts as one in a row. When appending, text
// from before the cursor goes in front and text from behind it goes last: Ctrl-U and then Ctrl-K
// at 3 in "ab cd" gather "ab cd". position_ must keep its old value until that choice is made.
void LineEditor::kill(int from, int to, bool append) {
    lastWasKill_ = true;
    if (from >= to) return;
    const auto at = static_cast<std::size_t>(from), count = static_cast<std::size_t>(to - from);
    const std::string cut = buffer_.substr(at, count);
    if (!append) {
        killed_ = cut;
    } else if (from < position_) {
        killed_.insert(0, cut);
    } else {
        killed_ += cut;
    }
    buffer_.erase(at, count);
    position_ = from;
}

void LineEditor::yank() {
    // Cannot wrap, as buffer_ never exceeds maxLen_ between keys. Unlike typing, a yank pushes
    // nothing out; the killed text is cut to the room left.
    const auto room = static_cast<std::size_t>(maxLen_) - buffer_.size();
    const std::string_view piece = cutToBytes(killed_, room, utf8_);
    buffer_.insert(static_cast<std::size_t>(position_), piece);
    position_ += static_cast<int>(piece.size());
}

// offset_ is a byte position while visible_ is a width. Without UTF-8 the result is padded to
// exactly visible_ bytes, also when the offset stands at the end of the text.
std::string LineEditor::field() const {
    const std::string& t = text();
    const auto from = static_cast<std::size_t>(offset_);
    if (utf8_) return fitToCells(from < t.size() ? std::string_view(t).substr(from) : "", visible_);
    std::string out;
    if (from < t.size()) out = t.substr(from, static_cast<std::size_t>(visible_));
    out.resize(static_cast<std::size_t>(visible_), ' ');
    return out;
}

}  // namespace tessa
