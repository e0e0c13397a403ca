// The dialog boxes on the screen: query, info and input boxes and the line editor.
#include "ui/dialog_boxes.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "app/options.h"

#include "text/display_width.h"

#include "ui/color_scheme.h"
#include "ui/dialogs.h"
#include "ui/keys.h"
#include "ui/line_editor.h"
#include "ui/screen.h"
#include "ui/window.h"

namespace tessa {
namespace {

// Counts bytes. The answers and toggle labels measured with it are placed as if each byte took one
// cell.
int len(const char* s) {
    return static_cast<int>(std::strlen(s));
}

// Without a current screen the minimum size stands in, so the layout code still has a width to
// work with.
int screenColumns() {
    return Screen::current() ? Screen::current()->columns() : MIN_COLUMNS;
}
int screenLines() {
    return Screen::current() ? Screen::current()->lines() : MIN_LINES;
}

// The cells TEXT takes in a box: by grapheme cluster on a UTF-8 screen, else a byte each.
int textCells(std::string_view text) {
    const Screen* s = Screen::current();
    return s && s->utf8() ? displayWidth(text) : static_cast<int>(text.size());
}

// Box widths stop short of the screen edge, leaving the shadow its room.
constexpr int kEdgeRoom = 4;

}  // namespace

// Gives every answer an equal step of the width and centres each label on its step. For Yes/No and
// a 20-cell message on 80 columns: the answers need (3 + 2) * 3 = 15, the message needs 24, so the
// width is 24 and the step 8. "Yes" starts at 8 - 1 = 7 and "No" at 16 - 1 = 15, with 7 cells free
// on either side.
QueryLayout queryLayout(int messageLength, std::span<const char* const> answers, int columns) {
    const int count = static_cast<int>(answers.size());
    int longest = 0;
    for (const char* a : answers) longest = std::max(longest, len(a));
    QueryLayout l;
    l.width = (longest + 2) * (count + 1);
    if (l.width < messageLength + 4) l.width = messageLength + 4;
    // A message up to the 79 characters of an error text would make the box wider than the
    // screen, so the box is held inside it and the message cut.
    l.width = std::min(l.width, columns - kEdgeRoom);
    // Two cells stay free on each side. On 80 columns the width ends at 76, so a longer message is
    // cut to 72 cells.
    l.messageLength = std::min(messageLength, l.width - 4);
    l.messageColumn = (l.width - l.messageLength) / 2;
    const int step = l.width / (count + 1);
    int adjust = 0;
    if (count > 0) {
        const int first = len(answers[0]), last = len(answers[count - 1]);
        // Integer division leaves its remainder at the right. With width 26 and Yes/No the step is
        // still 8, the right side has 9 free cells and the left 7, so all answers move one cell
        // right and both sides get 8. A difference of 1 cannot be evened out and is left.
        const int rightSpace = l.width - (count * step - last / 2) - last;
        const int leftSpace = step - first / 2;
        adjust = rightSpace - leftSpace > 1 ? 1 : 0;
    }
    for (int i = 0; i < count; ++i)
        l.columns.push_back(step * (i + 1) - len(answers[i]) / 2 + adjust);
    return l;
}

// The 6 extra cells are the three on each side of the text, matching column 3 and the cut to width
// - 6 in infoBox.
int infoWidth(int messageLength, int columns) {
    return std::min(messageLength + 6, columns - kEdgeRoom);
}

int queryBox(Window& keys, std::string_view message, std::span<const char* const> answers,
             bool shadows) {
    const int count = static_cast<int>(answers.size());
    // A message of several lines (a failed command's last words) makes the box taller.
    std::vector<std::string_view> lines;
    // Runs at least once, so an empty message still gives one empty line and extra below never
    // becomes negative. On the last line end is npos, and substr clamps the oversized count to the
    // end of the message.
    for (std::size_t start = 0;;) {
        const std::size_t end = message.find('\n', start);
        lines.push_back(message.substr(start, end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    int longest = 0;
    for (std::string_view line : lines) longest = std::max(longest, textCells(line));
    const int extra = static_cast<int>(lines.size()) - 1;
    // One blank row separates the message from the answers. With two lines extra is 1: the message
    // takes rows 2 and 3, the answers row 5, and the box is 8 rows high.
    const int answerRow = 4 + extra;
    const QueryLayout l = queryLayout(longest, answers, screenColumns());
    const Attr text = colorOf(Opt::WarningText), hot = colorOf(Opt::WarningKeys);
    // Keeps the box size by value but reads the screen size on each call, so every call gives the
    // centred position for the screen as it is then.
    const auto place = [width = l.width, extra] {
        return std::pair(screenLines() / 2 - 4 - extra / 2, (screenColumns() - width) / 2);
    };
    ShadowWindow box(7 + extra, l.width, place().first, place().second, text, nullptr, 0, 3,
                     shadows);
    Screen::Overlay overlay(box, place);
    for (int i = 0; i <= extra; ++i)
        box.putText(2 + i, l.messageColumn, lines[static_cast<std::size_t>(i)], l.messageLength);
    for (int i = 0; i < count; ++i) {
        // The first letter takes the key colour because it is also the key that picks the answer
        // in the loop below.
        box.setAttr(hot);
        box.putByte(answerRow, l.columns[i], static_cast<unsigned char>(answers[i][0]));
        box.setAttr(text);
        box.putText(answerRow, l.columns[i] + 1, answers[i] + 1);
    }
    int chosen = 0;
    for (;;) {
        // The brackets use the cells just before and just after each label. Answers not chosen get
        // blanks there, which wipes the brackets of the previous choice.
        for (int i = 0; i < count; ++i) {
            const int x = l.columns[i];
            box.putByte(answerRow, x - 1, i == chosen ? '[' : ' ');
            box.putByte(answerRow, x + len(answers[i]), i == chosen ? ']' : ' ');
        }
        box.present();
        const int k = keys.getKey();
        if (k == key::None) continue;  // the letter view's clock ticks under the box
        int picked = -1;
        // Compares first letters regardless of case, and the first match wins, so answers sharing
        // a first letter can only be told apart with the arrows. The limit of 256 keeps larger key
        // codes away from toupper, which is defined only for unsigned char values and EOF.
        for (int i = 0; i < count && picked < 0; ++i) {
            const int first = static_cast<unsigned char>(answers[i][0]);
            if (k < 256 && (std::toupper(k) == std::toupper(first))) picked = i;
        }
        // A letter answers at once, without Enter.
        if (picked >= 0) {
            chosen = picked;
            break;
        }
        if (k == key::Left) {
            chosen = chosen == 0 ? count - 1 : chosen - 1;
        } else if (k == key::Right || k == key::Tab) {
            chosen = chosen == count - 1 ? 0 : chosen + 1;
        } else if (k == key::Enter) {
            break;
        } else if (k == key::Escape) {
            // One past the last answer, so that the return below yields -1.
            chosen = count;
            break;
        }
    }
    // Answers count down from the left: of two, index 0 gives 1 and index 1 gives 0. After Esc it
    // is 2 - 1 - 2 = -1.
    return count - 1 - chosen;
}

void infoBox(std::string_view message, int seconds, const std::function<void()>& redraw) {
    const int columns = screenColumns();
    const int width = infoWidth(textCells(message), columns);
    ShadowWindow box(3, width, screenLines() / 2 - 4, (columns - width) / 2, colorOf(Opt::InfoText),
                     nullptr, 0, 3, true);
    box.putText(1, 3, message, width - 6);
    box.present();
    // Blocks this thread for the whole time; no key is read meanwhile, so the box cannot be
    // dismissed early.
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    if (redraw) redraw();
}

int lineEdit(Window& window, int row, int column, std::string& text, int maxLen, Attr inputAttr,
             Attr doneAttr, bool startAtBegin, ToggleBar* toggles, Window* other,
             const std::function<void()>& shell) {
    // The right border of a boxed window costs one cell: 60 columns with the field at column 2
    // leave 57.
    const int visible = window.columns() - column - (window.boxed() ? 1 : 0);
    LineEditor editor(text, maxLen, visible, startAtBegin, window.utf8());
    window.setAttr(inputAttr);
    window.putText(row, column, editor.field());
    // Before the first key the cursor waits behind the proposed text (or at its start).
    window.showCursor(1);
    window.moveTo(row, column + editor.cursorColumn());
    window.present();
    for (;;) {
        // Drawn on every pass before a key is read, so a flipped toggle shows although its branch
        // below goes straight back to the top of the loop.
        if (toggles) {
            int width = -1;
            for (const Toggle& t : toggles->toggles) width += len(t.label) + 1;
            std::string bar;
            for (const Toggle& t : toggles->toggles) {
                if (t.on) bar += std::string(t.label) + ' ';
            }
            // The bar always has the width of all labels together, so blanks overwrite labels
            // switched off. Labels of 1 and 2 bytes give -1 + 2 + 3 = 4; with both on, the resize
            // drops only the trailing blank.
            bar.resize(static_cast<std::size_t>(std::max(width, 0)), ' ');
            window.setAttr(doneAttr);
            window.putText(toggles->row, toggles->column, bar);
            window.moveTo(row, column + editor.cursorColumn());
        }
        const int k = window.getKey(KeyMode::Text);
        // Handled before the editor sees the key. The shell may have written over the screen, so
        // the cursor shape, both windows and the cursor position are restored, even when no shell
        // function was given.
        if (k == key::Shell) {
            if (shell) shell();
            window.showCursor(editor.insertMode() ? 1 : 2);
            window.redraw();
            if (other) other->redraw();
            window.moveTo(row, column + editor.cursorColumn());
            window.present();
            continue;
        }
        // Toggle keys are taken out before the editor, so they cannot be typed into the text.
        if (toggles) {
            auto& list = toggles->toggles;
            auto it =
                std::find_if(list.begin(), list.end(), [k](const Toggle& t) { return t.key == k; });
            if (it != list.end()) {
                it->on = !it->on;
                // Exclusion works one way, and only on switching on. For two toggles to exclude
                // each other, each must name the other's index.
                if (it->on && it->exclusiveWith >= 0 &&
                    it->exclusiveWith < static_cast<int>(list.size()))
                    list[static_cast<std::size_t>(it->exclusiveWith)].on = false;
                continue;
            }
        }
        const bool wasInsert = editor.insertMode();
        const std::optional<int> done = editor.key(k);
        // Tests whether there is a result, not its value: EDIT_ESCAPE is 0 and must end the loop
        // too. The text is handed back for every result, as callers of Dialogs::inputBox are
        // promised.
        if (done) {
            text = editor.text();
            window.setAttr(doneAttr);
            // A fresh editor starting at the beginning supplies the field to leave on screen,
            // independent of where the cursor stood when editing ended.
            LineEditor shown(text, maxLen, visible, true, window.utf8());
            window.putText(row, column, shown.field());
            window.hideCursor();
            window.present();
            return *done;
        }
        // Cursor shape 1 stands for insert mode and 2 for overwriting; it is set only when the key
        // changed the mode.
        if (wasInsert != editor.insertMode()) window.showCursor(editor.insertMode() ? 1 : 2);
        window.setAttr(inputAttr);
        window.putText(row, column, editor.field());
        window.moveTo(row, column + editor.cursorColumn());
        window.present();
    }
}

int inputBox(std::string_view prompt, std::string& text, int maxLen, bool queryColours,
             bool shadows, bool startAtBegin, const std::function<void()>& shell) {
    const Attr border = colorOf(queryColours ? Opt::QueryBoxBorder : Opt::FileBoxBorder);
    const Attr header = colorOf(queryColours ? Opt::QueryBoxHeader : Opt::FileBoxHeader);
    const Attr input = colorOf(queryColours ? Opt::QueryBoxInput : Opt::FileBoxInput);
    // Centres the 4 by 60 box: on 24 lines and 80 columns it lands at row 10, column 10. The
    // overlay gets the same function.
    const auto place = [] {
        return std::pair((screenLines() - 4) / 2, (screenColumns() - 60) / 2);
    };
    ShadowWindow box(4, 60, place().first, place().second, border, nullptr, 0, 3, shadows);
    Screen::Overlay overlay(box, place);
    box.setAttr(header);
    box.putText(1, 2, prompt);
    box.stage();
    // The same colour is passed for editing and for the finished field, so the field does not
    // change its look at the end.
    return lineEdit(box, 2, 2, text, maxLen, input, input, startAtBegin, nullptr, nullptr, shell);
}

}  // namespace tessa
