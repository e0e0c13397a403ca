// The address book as a list: entries to choose a recipient from, with keys to add, edit,
// delete, sort, show subjects and pick the sender of the letter being read.
#include "ui/address_book_window.h"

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

enum Action { ADD, EDIT, KILL, SORT, SUBJECTS, PICK };

// A control key's code is its letter's place in the alphabet, and E is the fifth.
constexpr int kCtrlE = 5;
// What the editors take: no more than a line of the file gives back.
constexpr int kNameEdit = static_cast<int>(ADDRESS_NAME_MAX);
constexpr int kAddressEdit = 99;
constexpr int kSubjectEdit = static_cast<int>(ADDRESS_LINE_MAX);

// The two S rows share one slot and their conditions exclude each other, so the help names
// whichever display the key would switch to. Rows with NO_SLOT have no place in the help.
constexpr KeyBinding kAddressKeys[] = {
    // The book shows the entries with a place below its list, in three columns.
    {'E', ADD, "E", ": Enter new address", barSlot(0, 0, 0), BarCondition::Always},
    {'O', SORT, "O", ": change sort Order", barSlot(0, 0, 1), BarCondition::Always},
    {kCtrlE, EDIT, "^E", ": Edit address", barSlot(0, 1, 0), BarCondition::Always},
    {'P', PICK, "P", ": Pick from letter", barSlot(0, 1, 1), BarCondition::SenderToPick},
    {'K', KILL, "K", ": Kill address", barSlot(0, 2, 0), BarCondition::Always},
    {'S', SUBJECTS, "S", ": display Subjects", barSlot(0, 2, 1), BarCondition::AddressColumn},
    {'S', SUBJECTS, "S", ": default display", barSlot(0, 2, 1), BarCondition::SubjectColumn},
    {'Q', -1, "Q", ": Quit addressbook", barSlot(0, 2, 2), BarCondition::Always},
    {key::Delete, KILL, "Del", ": Kill address", NO_SLOT, BarCondition::Always},
    {'|', LIST_FILTER, "|", ": Filter", NO_SLOT, BarCondition::Always},
    {key::Left, LIST_UP, "Left", ": Up one line", NO_SLOT, BarCondition::Always},
    {key::Right, LIST_DOWN, "Right", ": Down one line", NO_SLOT, BarCondition::Always},
};

// On a very narrow screen the computed column widths can fall below zero; they count as zero here.
std::string fit(std::string_view text, int width) {
    return fitColumn(text, std::max(width, 0));
}

void putHelp(Window& w, int row, int keyColumn, const char* keyText, int textColumn,
             const char* text) {
    w.setAttr(colorOf(Opt::AddressbookKeys));
    w.putText(row, keyColumn, keyText);
    w.setAttr(colorOf(Opt::AddressbookDescription));
    w.putText(row, textColumn, text);
}

}  // namespace

AddressBookWindow::AddressBookWindow(Interface* ui, Options& store, std::string path,
                                     HandOver handOver, SenderSource sender)
    : ui_(ui),
      store_(store),
      book_(std::move(path)),
      handOver_(std::move(handOver)),
      sender_(std::move(sender)),
      sorted_(store.getBool(Opt::SortAddressbook)) {
    // load sorts by sorted_, so it has to run after the initialisers. The list is thus filled
    // before open is first called.
    load();
}

std::span<const KeyBinding> AddressBookWindow::keyTable() const {
    return kAddressKeys;
}

bool AddressBookWindow::listCondition(BarCondition c) const {
    switch (c) {
        case BarCondition::SenderToPick:
            return canPick_;
        case BarCondition::AddressColumn:
            return showAddresses_;
        case BarCondition::SubjectColumn:
            return !showAddresses_;
        default:
            return false;
    }
}

// order_ maps a list source to the entry's index in the file: a book holding C, A, B gives {1, 2,
// 0} when sorted. Call this after every change to the file or to sorted_, because the old indices
// no longer fit then.
void AddressBookWindow::load() {
    book_.load();
    const std::vector<AddressEntry>& all = book_.entries();
    order_.resize(all.size());
    for (std::size_t i = 0; i < all.size(); ++i) order_[i] = static_cast<int>(i);
    // The stable sort keeps entries whose names compare equal in file order.
    if (sorted_)
        std::stable_sort(order_.begin(), order_.end(), [&all](int a, int b) {
            return lastNameBefore(all[static_cast<std::size_t>(a)].name,
                                  all[static_cast<std::size_t>(b)].name);
        });
    // The listed rows are chosen through order_ (see sourceMatches), so this must come after the
    // sort.
    rebuildListed();
}

// The reference points into the book and ends with the next load; copy what is needed before
// writing or reloading.
const AddressEntry& AddressBookWindow::entryAt(int index) const {
    return book_.entries()[static_cast<std::size_t>(fileIndexAt(index))];
}

std::string AddressBookWindow::secondColumn(const AddressEntry& e) const {
    return showAddresses_ ? e.addressText() : e.subject.value_or("");
}

// The width argument is ignored: the columns use nameWidth_ and secondWidth_ as open computed
// them. The blanks before, between and after them add four to a row's width.
std::string AddressBookWindow::formatSource(int source, int) const {
    const AddressEntry& e =
        book_.entries()[static_cast<std::size_t>(order_[static_cast<std::size_t>(source)])];
    return ' ' + fit(e.name, nameWidth_) + "  " + fit(secondColumn(e), secondWidth_) + ' ';
}

std::string AddressBookWindow::formatEntry(int index, int width) const {
    // While an entry is being added, one blank row follows the listed ones. It has no source, so
    // it must be answered before sourceOf is asked.
    if (adding_ && index == ListWindow::count()) return fit("", nameWidth_ + secondWidth_ + 4);
    return formatSource(sourceOf(index), width);
}

bool AddressBookWindow::sourceMatches(int source, std::string_view pattern) const {
    const AddressEntry& e =
        book_.entries()[static_cast<std::size_t>(order_[static_cast<std::size_t>(source)])];
    const bool name = listPatternMatches(e.name, pattern);
    const bool second = listPatternMatches(secondColumn(e), pattern);
    // A negated pattern must hold for both columns. With "or", an entry whose name contains the
    // unwanted text would stay listed merely because its address does not. Only the second column
    // now on display is tested, so addresses and subjects filter differently.
    return parseListPattern(pattern).negated ? name && second : name || second;
}

Attr AddressBookWindow::entryAttr(int) const {
    return colorOf(Opt::AddressbookList);
}

void AddressBookWindow::drawEntry(int row) {
    const int index = top() + row;
    box_->line() = formatEntry(index, width());
    // showBar_ is off while editEntry has its fields open, so the row beneath them is drawn
    // without the highlight.
    box_->drawLine(row, highlight(entryAttr(index), showBar_ && index == current()));
}

void AddressBookWindow::drawHelp(int boxWidth) {
    Window& f = box_->frame();
    const int columns = f.columns() + 4;
    const int c = centreColumn(6, 21, 20, 19, columns), r = rightColumn(6, 19, columns);
    const int h = height();
    f.setAttr(colorOf(Opt::AddressbookBorder));
    f.hline(h + 2, boxWidth);
    // Each column's keys end in one column, their descriptions follow.
    const int keyEnds[3] = {3, c + 1, r + 1};
    const BarPage page =
        barPage(kAddressKeys, 0, [this](BarCondition cond) { return listCondition(cond); });
    // The nine places run row by row: k / 3 is the help line and k % 3 the column.
    for (int k = 0; k < 9; ++k) {
        const BarEntry& e = page[static_cast<std::size_t>(k)];
        // A place stays blank when no key applies, such as P without a sender to pick.
        if (!e.key) continue;
        // Keys are right-aligned: "^E" starts one column before a one-letter key, and the
        // descriptions still line up at end + 1.
        const int end = keyEnds[k % 3];
        putHelp(f, h + 3 + k / 3, end + 1 - static_cast<int>(std::strlen(e.key)), e.key, end + 1,
                e.description);
    }
}

void AddressBookWindow::open() {
    // Clearing the choice first means that leaving the book without Enter hands over no entry.
    handOver_(nullptr);
    if (!ui_) return;
    const State prev = ui_->previousState();
    // Picking needs a letter context to come from, a sender function, and a sender it can really
    // give. The function is tested before it is called.
    canPick_ = (prev == State::LetterView || prev == State::AreaPicker) && sender_ && sender_();
    const int lines = ui_->screen().lines(), columns = ui_->screen().columns();
    const int w = columns - 6, h = lines - 11;
    nameWidth_ = w * 41 / 100;
    // With 80 columns the name gets 30 and the second column 40; with the four blanks of
    // formatSource that fills the 74 of the list.
    secondWidth_ = columns - nameWidth_ - 10;
    setGeometry(h, w);
    box_ = std::make_unique<ListBox>(h + 7, w + 2, (lines - h - 7) / 2, 2,
                                     colorOf(Opt::AddressbookBorder), "Addressbook",
                                     colorOf(Opt::AddressbookTopText), 7, 2, 3);
    ShadowWindow& f = box_->frame();
    f.setAttr(colorOf(Opt::AddressbookHeader));
    f.putText(1, 1,
              ' ' + fit("Name", nameWidth_) + "  " +
                  fit(showAddresses_ ? "Address" : "Subject", secondWidth_) + ' ');
    if (sorted_ && store_.getBool(Opt::DrawSortMark)) {
        // The mark stands right behind the word "Name", which takes columns 2 to 5. Byte 0x19 is
        // the down arrow of the IBM PC set.
        f.putText(1, 6, "( )");
        f.putByte(1, 7, 0x19);
    }
    drawHelp(w);
    drawFilterMark(w - 2);
    box_->stage(true);
    forceRedraw();
    draw();
}

// Clearing the filter alone does not refill the list; load does, and it also makes earlier list
// indices and entry references useless.
void AddressBookWindow::dropFilter() {
    if (!filter()) return;
    clearFilter();
    load();
}

// Callers load the book first, so the list already matches the file when the warning appears.
void AddressBookWindow::reportWrite(bool ok) {
    if (!ok) dialogs().warning("Could not write the address book", true);
}

// The first listed entry of that name wins, even when several share it with different addresses.
// When none is listed, for instance because the filter hides it, the position last saved is
// restored.
void AddressBookWindow::findName(std::string_view name) {
    for (int i = 0; i < ListWindow::count(); ++i) {
        if (entryAt(i).name == name) {
            setCurrent(i);
            clampPosition(ListWindow::count());
            return;
        }
    }
    restorePosition();
}

void AddressBookWindow::deleteEntry(int index) {
    if (ListWindow::count() == 0) return;
    if (dialogs().ask("Do you really want to delete this entry?") == 1) {
        setCurrent(index);
        // The list index must be turned into a file index before load, which rebuilds the mapping.
        const bool ok = book_.rewrite(fileIndexAt(index), nullptr);
        beforeRemove();
        load();
        reportWrite(ok);
    }
    // Deleting the last entry that matched the filter would leave an empty list; with the option
    // set, the whole book is shown again.
    if (ListWindow::count() == 0 && store_.getBool(Opt::ClearFilter)) dropFilter();
}

// EXISTING is a list index, or negative for a new entry. The name is cleaned and cut here exactly
// as the book will keep it, so that the comparisons and findName below see the stored form.
void AddressBookWindow::applyEdit(int existing, std::string name, const std::string& address) {
    cleanText(name);
    name = boundedBookText(name, ADDRESS_NAME_MAX);
    // Emptying the name of an existing entry is a request to delete it, which deleteEntry still
    // confirms; for a new entry it means nothing is added.
    if (name.empty()) {
        if (existing >= 0) deleteEntry(existing);
        return;
    }
    AddressEntry entry;
    if (existing >= 0) entry = entryAt(existing);
    // In the file the subject is the line after the address, so without an address it would be
    // lost on writing.
    if (existing >= 0 && address.empty() && entry.subject) {
        dialogs().warning("Entry with subject must have address", true);
        return;
    }
    // Without this test an unchanged entry would find itself in the exists check below and be
    // reported as a duplicate.
    if (existing >= 0 && name == entry.name && address == entry.addressText()) {
        restorePosition();
        return;
    }
    entry.name = name;
    // Starting from an empty address keeps anything of the old one from surviving; the subject
    // stays, as the entry was copied.
    entry.address = NetAddress();
    entry.address.set(address);
    // The address is compared in the form addressText gives it, not as it was typed.
    if (book_.exists(entry.name, entry.addressText())) {
        dialogs().warning("Address already exists!", true);
    } else {
        const bool ok =
            existing >= 0 ? book_.rewrite(fileIndexAt(existing), &entry) : book_.append(entry);
        load();
        reportWrite(ok);
    }
    // This also runs after the duplicate warning, which puts the bar on an entry of that name.
    findName(name);
}

void AddressBookWindow::applySubject(int index, const std::string& typed) {
    std::string subject = typed;
    cleanText(subject);
    AddressEntry entry = entryAt(index);
    if (subject == entry.subject.value_or("")) return;
    // An empty text removes the subject, so no blank subject line gets into the file.
    entry.subject = subject.empty() ? std::nullopt : std::optional<std::string>(subject);
    const std::string name = entry.name;
    const bool ok = book_.rewrite(fileIndexAt(index), &entry);
    load();
    reportWrite(ok);
    // The filter also tests the subject column, so the edit itself may have made the last listed
    // entry stop matching.
    if (filter() && ListWindow::count() == 0 && store_.getBool(Opt::ClearFilter)) {
        dropFilter();
        findName(name);
    }
}

void AddressBookWindow::add(const std::string& name, const std::string& address) {
    AddressEntry entry;
    entry.name = boundedBookText(name, ADDRESS_NAME_MAX);
    entry.address.set(boundedBookText(address, ADDRESS_LINE_MAX));
    if (book_.exists(entry.name, entry.addressText())) {
        dialogs().warning("Address already exists!", true);
        return;
    }
    const bool ok = book_.append(entry);
    load();
    reportWrite(ok);
}

void AddressBookWindow::pickFromLetter() {
    std::optional<LetterSender> s = sender_ ? sender_() : std::nullopt;
    if (!s) return;
    savePosition();
    // A sender can have both a numeric and a text address. Each gets its own entry under the same
    // name, the numeric one first.
    const std::optional<std::string> numeric = s->address.format(false);
    const std::optional<std::string> text = s->address.format(true);
    if (numeric) {
        add(s->name, *numeric);
        if (text) {
            // The redraw shows the first new entry before the notice about the second appears.
            dialogs().redrawState(true);
            dialogs().info("Additional address", 2);
            add(s->name, *text);
        }
    } else {
        add(s->name, text.value_or(""));
    }
    // add cut the name to the same limit; searching for the uncut name would miss a long one.
    findName(boundedBookText(s->name, ADDRESS_NAME_MAX));
}

void AddressBookWindow::editEntry(int existing) {
    // Saved before the bar moves to the blank row, so that Escape, or a name that is not found,
    // can return to it.
    savePosition();
    if (!ui_ || !box_) return;
    if (existing < 0) {
        // With adding_ set, the list has a blank last row, and the bar goes there so that the
        // fields open over it.
        adding_ = true;
        setCurrent(count() - 1);
        draw();
    }
    const int row = current() - top();
    showBar_ = false;
    forceRedraw();
    draw();
    box_->stage(true);
    const int lines = ui_->screen().lines(), columns = ui_->screen().columns();
    const int w = columns - 6, h = lines - 11;
    const int screenRow = (lines - h - 7) / 2 + 2 + row, column = (columns - w) / 2 + 1;
    const Attr list = colorOf(Opt::AddressbookList), input = colorOf(Opt::AddressbookInput);
    const bool pos1 = store_.getBool(Opt::Pos1Input);
    auto shell = [this] { ui_->runShell(); };
    std::string name = existing >= 0 ? entryAt(existing).name : std::string();
    std::string address = existing >= 0 ? entryAt(existing).addressText() : std::string();
    // The fields stay in front of the book when a resize draws it again.
    Window nameWindow(1, nameWidth_, screenRow, column, list);
    Screen::Overlay nameOverlay(nameWindow);
    int result =
        lineEdit(nameWindow, 0, 0, name, kNameEdit, input, list, pos1, nullptr, nullptr, shell);
    // Only a copy is cleaned, to see whether a name remains. If none does, the address is not
    // asked for and applyEdit handles the empty name.
    std::string cleaned = name;
    cleanText(cleaned);
    if (result != EDIT_ESCAPE && !cleaned.empty()) {
        Window addressWindow(1, secondWidth_, screenRow, column + nameWidth_ + 2, list);
        Screen::Overlay addressOverlay(addressWindow);
        result = lineEdit(addressWindow, 0, 0, address, kAddressEdit, input, list, pos1, nullptr,
                          &nameWindow, shell);
    }
    // Both flags are reset before either way out; otherwise the blank row would stay in the list
    // after Escape.
    showBar_ = true;
    adding_ = false;
    // Escape in either field drops both, so a changed name is not stored on its own.
    if (result == EDIT_ESCAPE) {
        restorePosition();
        return;
    }
    cleanText(address);
    applyEdit(existing, name, address);
}

void AddressBookWindow::editSubject(int index) {
    const AddressEntry& entry = entryAt(index);
    // A record has no place for a subject without an address line, so this is refused before a
    // field opens.
    if (entry.addressText().empty()) {
        dialogs().warning("Entries without address cannot have subjects", true);
        return;
    }
    if (!ui_ || !box_) return;
    const int lines = ui_->screen().lines(), columns = ui_->screen().columns();
    const int w = columns - 6, h = lines - 11;
    const int screenRow = (lines - h - 7) / 2 + 2 + (index - top());
    // The field lies over the second column: behind the name and the two blanks, column 36 on a
    // screen 80 wide.
    const int column = (columns - w) / 2 + 1 + nameWidth_ + 2;
    const Attr list = colorOf(Opt::AddressbookList), input = colorOf(Opt::AddressbookInput);
    std::string subject = entry.subject.value_or("");
    Window subjectWindow(1, secondWidth_, screenRow, column, list);
    Screen::Overlay overlay(subjectWindow);
    if (lineEdit(subjectWindow, 0, 0, subject, kSubjectEdit, input, list,
                 store_.getBool(Opt::Pos1Input), nullptr, nullptr,
                 [this] { ui_->runShell(); }) == EDIT_ESCAPE)
        return;
    applySubject(index, subject);
}

KeyResult AddressBookWindow::handleKey(int key) {
    if (key == key::Enter) {
        if (ListWindow::count() > 0) {
            // The entry goes out before dropFilter, which may reload the book and end the pointer;
            // the receiver must take what it needs during the call.
            handOver_(&entryAt(current()));
            dropFilter();
        }
        return KeyResult::Handled;
    }
    const KeyBinding* b = findKey(kAddressKeys, key);
    if (!b) return KeyResult::Ignored;
    switch (b->action) {
        case ADD: {
            // The address is typed in the second column, so it shows addresses while the new
            // entry is edited.
            const bool subjects = !showAddresses_;
            if (subjects) {
                showAddresses_ = true;
                dialogs().info("Changing to default display", 1);
            }
            editEntry(-1);
            if (subjects) showAddresses_ = false;
            break;
        }
        case EDIT:
            // Nothing has changed here, so the redraw at the end is skipped.
            if (ListWindow::count() == 0) return KeyResult::Handled;
            if (showAddresses_) {
                editEntry(current());
            } else {
                editSubject(current());
            }
            break;
        case KILL:
            deleteEntry(current());
            break;
        case SORT:
            // Only this window's order changes; the stored option is not written here.
            sorted_ = !sorted_;
            load();
            break;
        case SUBJECTS:
            showAddresses_ = !showAddresses_;
            break;
        case PICK:
            // findKey is not given the conditions, so P arrives here even when the help does not
            // show it.
            if (!canPick_) return KeyResult::Handled;
            pickFromLetter();
            break;
    }
    dialogs().redrawState(true);
    return KeyResult::Handled;
}

}  // namespace tessa
