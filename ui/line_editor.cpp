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
    switch (code) {
        case key::Right:
            if (position_ < length) ++position_;
            break;
        case key::Left:
            if (position_ > 0) --position_;
            break;
        case key::Home:
            position_ = 0;
            break;
        case key::End:
        case key::LowerLeft:
            position_ = length;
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

std::string LineEditor::field() const {
    const std::string& t = text();
    std::string out;
    if (static_cast<std::size_t>(offset_) < t.size()) out = t.substr(offset_, visible_);
    out.resize(static_cast<std::size_t>(visible_), ' ');
    return out;
}

}  // namespace tessa
