// The tagline box: the taglines file as a list to choose from, with keys to add, edit, delete,
// sort and pick at random; and the small box in which the letter view offers a tagline.
#include "ui/tagline_window.h"

#include <algorithm>
#include <cstring>

#include "app/text_utils.h"

#include "ui/color_scheme.h"
#include "ui/dialog_boxes.h"
#include "ui/dialogs.h"
#include "ui/help.h"
#include "ui/interface.h"
#include "ui/keys.h"
#include "ui/list_pattern.h"
#include "ui/screen.h"

namespace tessa {
namespace {

// Shows the taglines file as a list to pick from and carries the user's changes back to the file.
// A listed row leads through the filter to a source number, and order_ turns that into the
// position in the file, so sorting never touches the file itself. Changes are written through
// file_, after which load reads everything again and rebuilds the order and the listed rows.
// Adding, editing and the letter view's offer share edit, which passes the finished text to
// applyEdit. The chosen tagline leaves through handOver_.
enum Action { EDIT, ADD, KILL, SORT, RANDOM };

constexpr int kCtrlE = 5;

// Six entries have a slot, as many as drawHelp draws; the others work without being shown.
constexpr KeyBinding kTaglineKeys[] = {
    // The box shows the entries with a place below its list, in three columns.
    {'E', ADD, "E", ": Enter new tagline", barSlot(0, 0, 0), BarCondition::Always},
    {'K', KILL, "K", ": Kill tagline", barSlot(0, 0, 1), BarCondition::Always},
    {'R', RANDOM, "R", ": Random tagline", barSlot(0, 0, 2), BarCondition::Always},
    {kCtrlE, EDIT, "^E", ": Edit tagline", barSlot(0, 1, 0), BarCondition::Always},
    {'O', SORT, "O", ": change sort Order", barSlot(0, 1, 1), BarCondition::Always},
    {'Q', -1, "Q", ": Quit taglines", barSlot(0, 1, 2), BarCondition::Always},
    {key::Delete, KILL, "Del", ": Kill tagline", NO_SLOT, BarCondition::Always},
    {'|', LIST_FILTER, "|", ": Filter", NO_SLOT, BarCondition::Always},
    {key::Left, LIST_UP, "Left", ": Up one line", NO_SLOT, BarCondition::Always},
    {key::Right, LIST_DOWN, "Right", ": Down one line", NO_SLOT, BarCondition::Always},
};

void putHelp(Window& w, int row, int keyColumn, const char* keyText, int textColumn,
             const char* text) {
    w.setAttr(colorOf(Opt::TaglineBoxKeys));
    w.putText(row, keyColumn, keyText);
    w.setAttr(colorOf(Opt::TaglineBoxDescription));
    w.putText(row, textColumn, text);
}

}  // namespace

// UI may be null: the file is still loaded, but open makes no box and edit asks for nothing.
TaglineWindow::TaglineWindow(Interface* ui, Options& store, std::string path, HandOver handOver,
                             std::function<int()> random)
    : ui_(ui),
      store_(store),
      file_(std::move(path)),
      handOver_(std::move(handOver)),
      random_(std::move(random)) {
    load();
}

std::span<const KeyBinding> TaglineWindow::keyTable() const {
    return kTaglineKeys;
}

// order_[i] is the file position of source i. If the file holds C, A, B and taglineBefore ranks
// them alphabetically, sorting gives {1, 2, 0}. The sort is stable, so equal taglines keep their
// file order. The order must be complete before the listed rows are rebuilt, since the filter
// match reads through it.
void TaglineWindow::load() {
    file_.load();
    const std::vector<Tagline>& all = file_.taglines();
    order_.resize(all.size());
    for (std::size_t i = 0; i < all.size(); ++i) order_[i] = static_cast<int>(i);
    if (sorted_)
        std::stable_sort(order_.begin(), order_.end(), [&all](int a, int b) {
            return taglineBefore(all[static_cast<std::size_t>(a)].text(),
                                 all[static_cast<std::size_t>(b)].text());
        });
    rebuildListed();
}

// The view points into the taglines held by file_; copy it before anything that reloads or changes
// them, as handleKey does.
std::string_view TaglineWindow::taglineAt(int index) const {
    return file_.taglines()[static_cast<std::size_t>(fileIndexAt(index))].text();
}

std::string TaglineWindow::formatSource(int source, int width) const {
    const std::string_view text =
        file_.taglines()[static_cast<std::size_t>(order_[static_cast<std::size_t>(source)])].text();
    std::string line(text.substr(0, static_cast<std::size_t>(std::max(width, 0))));
    line.resize(static_cast<std::size_t>(std::max(width, 0)), ' ');
    return line;
}

bool TaglineWindow::sourceMatches(int source, std::string_view pattern) const {
    const std::vector<Tagline>& all = file_.taglines();
    return listPatternMatches(
        all[static_cast<std::size_t>(order_[static_cast<std::size_t>(source)])].text(), pattern);
}

std::string TaglineWindow::formatEntry(int index, int width) const {
    // The extra row while adding has no source behind it, so it must be answered before sourceOf
    // is asked.
    if (adding_ && index == ListWindow::count()) return std::string(std::max(width, 0), ' ');
    return formatSource(sourceOf(index), width);
}

Attr TaglineWindow::entryAttr(int) const {
    return colorOf(Opt::TaglineBoxList);
}

void TaglineWindow::drawHelp(int boxWidth) {
    Window& f = box_->frame();
    const int columns = f.columns() + 2;
    const int c = centreColumn(4, 21, 20, 17, columns), r = rightColumn(4, 17, columns);
    const int h = height();
    f.setAttr(colorOf(Opt::TaglineBoxBorder));
    f.hline(h + 1, boxWidth);
    // Each column's keys end in one column, their descriptions follow.
    const int keyEnds[3] = {3, c + 1, r + 1};
    const BarPage page = barPage(kTaglineKeys, 0, nullptr);
    for (int k = 0; k < 6; ++k) {
        const BarEntry& e = page[static_cast<std::size_t>(k)];
        if (!e.key) continue;
        // Keys are right-aligned: in the first column "^E" starts at column 2 and "E" at column 3,
        // and both descriptions start at column 4.
        const int end = keyEnds[k % 3];
        putHelp(f, h + 2 + k / 3, end + 1 - static_cast<int>(std::strlen(e.key)), e.key, end + 1,
                e.description);
    }
}

void TaglineWindow::open() {
    isOpen_ = true;
    // An earlier choice is withdrawn first, so leaving the box without Enter hands over nothing.
    handOver_(std::nullopt);
    if (!ui_) return;
    const int lines = ui_->screen().lines(), columns = ui_->screen().columns();
    const int w = columns - 4, h = lines - 15;
    setGeometry(h, std::min(w, static_cast<int>(TAGLINE_MAX)));
    const bool mark = sorted_ && store_.getBool(Opt::DrawSortMark);
    box_ = std::make_unique<ListBox>(
        h + 5, w + 2, 5, (columns - w - 2) / 2, colorOf(Opt::TaglineBoxBorder),
        mark ? "Select Tagline( )" : "Select Tagline", colorOf(Opt::TaglineBoxTopText), 5, 1, 3);
    if (mark) {
        box_->frame().setAttr(colorOf(Opt::TaglineBoxTopText));
        // The byte fills the blank between the parentheses, character 15 of a title that starts at
        // column 3; a changed title needs another column here.
        box_->frame().putByte(0, 18, 0x19);
    }
    drawHelp(w);
    drawFilterMark(w - 2);
    box_->stage(true);
    forceRedraw();
    draw();
}

void TaglineWindow::close() {
    box_.reset();
    isOpen_ = false;
}

void TaglineWindow::dropFilter() {
    if (!filter()) return;
    clearFilter();
    load();
}

void TaglineWindow::reportWrite(bool ok) {
    if (!ok) dialogs().warning("Could not write the taglines file", isOpen_);
}

void TaglineWindow::deleteCurrent() {
    if (ListWindow::count() == 0) return;
    if (dialogs().ask("Do you really want to delete this tagline?") == 1) {
        const int index = fileIndexAt(current());
        // A null text removes the tagline. The index was taken before this, because load renumbers
        // the rows.
        const bool ok = file_.rewrite(index, nullptr);
        beforeRemove();
        load();
        reportWrite(ok);
    }
    // Deleting the only tagline that matches a filter empties the list; with the option set, the
    // whole file is then shown again.
    if (ListWindow::count() == 0 && store_.getBool(Opt::ClearFilter)) dropFilter();
}

// Looks for the exact text among the listed rows only. A tagline hidden by the filter is not
// found, and the position saved by edit comes back.
void TaglineWindow::findTagline(std::string_view text) {
    if (ListWindow::count() == 0 && store_.getBool(Opt::ClearFilter)) dropFilter();
    for (int i = 0; i < ListWindow::count(); ++i) {
        if (taglineAt(i) == text) {
            setCurrent(i);
            clampPosition(ListWindow::count());
            return;
        }
    }
    restorePosition();
}

void TaglineWindow::randomTagline() {
    const int n = ListWindow::count();
    // With fewer than two rows there is no other one to move to.
    if (n < 2) return;
    setCurrent(randomOther(n, current(), random_));
    draw();
}

// The text is cleaned and cut before any comparison, so it is compared in the form in which it
// would be written. EXISTING counts only while the box is open; otherwise the text is added as
// new. Emptying an existing tagline asks to delete it, while an empty new one is dropped.
void TaglineWindow::applyEdit(int existing, std::string text) {
    cleanText(text);
    if (text.size() > TAGLINE_MAX) text.resize(TAGLINE_MAX);
    const bool editing = isOpen_ && existing >= 0;
    if (text.empty()) {
        if (editing) deleteCurrent();
        return;
    }
    // Unchanged text has to be caught before the search below, which would find the tagline itself
    // and warn of a duplicate.
    if (editing && taglineAt(existing) == text) {
        restorePosition();
        return;
    }
    // The search covers the whole file, including rows the filter hides.
    if (file_.find(text) >= 0) {
        dialogs().warning("Tagline already exists!", isOpen_);
        findTagline(text);
        return;
    }
    const bool ok = editing ? file_.rewrite(fileIndexAt(existing), &text) : file_.append(text);
    load();
    reportWrite(ok);
    // The reload may have moved the tagline, above all in a sorted list, so it is found again by
    // its text.
    findTagline(text);
}

// EXISTING is a listed row, or -1 for a new tagline. The position is saved first because adding
// moves the current row; Esc restores it.
void TaglineWindow::edit(int existing, const std::string& proposed) {
    savePosition();
    if (!ui_) return;
    std::string text = proposed;
    int result = EDIT_ESCAPE;
    const int columns = ui_->screen().columns();
    const Attr input = colorOf(Opt::TaglineBoxInput), done = colorOf(Opt::TaglineBoxList);
    const bool pos1 = store_.getBool(Opt::Pos1Input);
    auto shell = [this] { ui_->runShell(); };
    if (isOpen_ && box_) {
        int row;
        if (existing >= 0) {
            row = current() - top();
        } else {
            // Set before count() is asked, so that the blank row of formatEntry is the last one
            // and becomes current.
            adding_ = true;
            setCurrent(count() - 1);
            draw();
            row = current() - top();
        }
        const int w = columns - 4;
        // The editor lies exactly over the list row: with current 12 and top 9 the row is 3, which
        // is screen row 9, as the box starts at row 5 and its list one below.
        Window editor(1, w, 6 + row, (columns - w) / 2, done);
        Screen::Overlay overlay(editor);
        result = lineEdit(editor, 0, 0, text, static_cast<int>(TAGLINE_MAX), input, done, pos1,
                          nullptr, nullptr, shell);
    } else {
        ListBox offerBox(4, columns - 2, 11, 1, colorOf(Opt::TaglineBoxBorder), nullptr, 0, 2, 1,
                         2);
        ShadowWindow& f = offerBox.frame();
        Screen::Overlay overlay(f);
        f.setAttr(colorOf(Opt::TaglineBoxTopText));
        f.putText(1, 1, "Enter new tagline:");
        f.present();
        result = lineEdit(f, 2, 1, text, static_cast<int>(TAGLINE_MAX), input, done, pos1, nullptr,
                          nullptr, shell);
    }
    // The blank row must be gone before the position is restored or the list reloaded.
    adding_ = false;
    if (result == EDIT_ESCAPE) {
        restorePosition();
        return;
    }
    applyEdit(existing, text);
}

void TaglineWindow::offer(const std::string& text) {
    edit(-1, text);
    if (ui_) ui_->redrawState(false);
}

KeyResult TaglineWindow::handleKey(int key) {
    if (key == key::Enter) {
        if (ListWindow::count() > 0) {
            // The tagline is copied out before dropFilter, which may reload the file under the
            // view.
            handOver_(std::string(taglineAt(current())));
            dropFilter();
        }
        return KeyResult::Handled;
    }
    const KeyBinding* b = findKey(kTaglineKeys, key);
    if (!b) return KeyResult::Ignored;
    switch (b->action) {
        case EDIT:
            if (ListWindow::count() == 0) return KeyResult::Handled;
            edit(current(), std::string(taglineAt(current())));
            break;
        case ADD:
            edit(-1, std::string());
            break;
        case KILL:
            deleteCurrent();
            break;
        case SORT:
            sorted_ = !sorted_;
            load();
            break;
        case RANDOM:
            randomTagline();
            // randomTagline has already drawn the list, so the full redraw below is skipped.
            return KeyResult::Handled;
    }
    dialogs().redrawState(true);
    return KeyResult::Handled;
}

}  // namespace tessa
