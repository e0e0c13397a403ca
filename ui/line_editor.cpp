// The one-line editor's editing rules apart from the screen.
#include "ui/line_editor.h"

#include <algorithm>

#include "app/text_utils.h"

#include "ui/dialogs.h"
#include "ui/keys.h"

namespace tessa {
namespace {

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

LineEditor::LineEditor(std::string_view initial, int maxLen, int visible, bool startAtBegin)
    : given_(initial),
      maxLen_(std::max(maxLen, 1)),
      visible_(std::max(1, std::min(visible, maxLen_))),
      startAtBegin_(startAtBegin) {
    cleanText(given_);
    if (given_.size() > static_cast<std::size_t>(maxLen_)) given_.resize(maxLen_);
    offset_ = initialOffset();
}

int LineEditor::initialOffset() const {
    // The cursor goes behind the text, or onto its last character when the text fills maxLen;
    // the field shows as much of the start as lets the cursor be seen.
    const int cursor = std::min(static_cast<int>(given_.size()), maxLen_ - 1);
    if (cursor < visible_ || startAtBegin_) return 0;
    return cursor - visible_ + 1;
}

std::optional<int> LineEditor::key(int code) {
    if (!started_) {
        // A key that neither edits nor inserts (a stray control or function key) leaves the
        // proposed text in place for the key after it.
        if (!isEditingKey(code) && (key::isFunctionKey(code) || (code & 0xFF) < 32))
            return std::nullopt;
        started_ = true;
        if (isEditingKey(code)) {
            buffer_ = given_;
            if (!startAtBegin_) position_ = static_cast<int>(buffer_.size());
        }
    }
    const int length = static_cast<int>(buffer_.size());
    // Kills in a row gather into one killed text, as readline does.
    const bool afterKill = lastWasKill_;
    lastWasKill_ = false;
    switch (code) {
        case key::Right:
        case key::CtrlF:
            if (position_ < length) ++position_;
            break;
        case key::Left:
        case key::CtrlB:
            if (position_ > 0) --position_;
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
            int start = position_;
            while (start > 0 && buffer_[static_cast<std::size_t>(start - 1)] == ' ') --start;
            while (start > 0 && buffer_[static_cast<std::size_t>(start - 1)] != ' ') --start;
            kill(start, position_, afterKill);
            break;
        }
        case key::CtrlY:
            yank();
            break;
        case key::Del:
        case key::Delete:
            if (position_ < length) buffer_.erase(static_cast<std::size_t>(position_), 1);
            break;
        case key::CtrlH:
        case key::Backspace:
            if (position_ > 0) {
                buffer_.erase(static_cast<std::size_t>(position_ - 1), 1);
                --position_;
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
            if (key::isFunctionKey(code) || (code & 0xFF) < 32) break;
            {
                const char ch = static_cast<char>(code & 0xFF);
                const auto at = static_cast<std::size_t>(position_);
                if (insert_ || at >= buffer_.size()) {
                    buffer_.insert(at, 1, ch);
                    if (buffer_.size() > static_cast<std::size_t>(maxLen_)) buffer_.pop_back();
                } else {
                    buffer_[at] = ch;
                }
                ++position_;
            }
            break;
    }
    position_ = std::min(position_, maxLen_ - 1);
    position_ = std::min(position_, static_cast<int>(buffer_.size()));
    if (position_ >= offset_ + visible_) offset_ = position_ - visible_ + 1;
    if (position_ < offset_) offset_ = position_;
    return std::nullopt;
}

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
    const auto room = static_cast<std::size_t>(maxLen_) - buffer_.size();
    const std::string piece = killed_.substr(0, room);
    buffer_.insert(static_cast<std::size_t>(position_), piece);
    position_ += static_cast<int>(piece.size());
}

std::string LineEditor::field() const {
    const std::string& t = text();
    std::string out;
    if (static_cast<std::size_t>(offset_) < t.size()) out = t.substr(offset_, visible_);
    out.resize(static_cast<std::size_t>(visible_), ' ');
    return out;
}

}  // namespace tessa
