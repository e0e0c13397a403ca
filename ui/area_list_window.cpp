// The area list: the areas of the open service with their letter counts, the info box and the
// area-level commands.
#include "ui/area_list_window.h"

#include <cstdio>

#include "text/display_width.h"

#include "core/area_list.h"
#include "core/driver_set.h"
#include "core/letter_list.h"
#include "core/mail_manager.h"
#include "core/read_status.h"

#include "ui/color_scheme.h"
#include "ui/display_text.h"
#include "ui/interface.h"
#include "ui/keys.h"
#include "ui/letter_list_window.h"
#include "ui/list_pattern.h"

namespace tessa {
namespace {

// Draws the areas with their counts and runs the commands that work on whole areas. The list
// position and the AreaList's current area are separate values: moves change the position,
// syncCurrent copies it to the AreaList before a command acts, and findCurrent goes the other way.
// rebuildListed hands the filter over as a mask and reads back the areas to list, so an entry
// index has to pass through sourceOf before it serves as an area number. open fixes the geometry
// and the list first, then builds the frame and the info box, whose type field follows the
// selected entry.
enum Action : int {
    SAVE_REPLIES,
    MARK_AREA,
    BULLETINS,
    TRANSLATION,
    STATUS_FLAGS,
    INFO,
    LONG_SHORT,
    OFFLINE_CONFIG,
    SHOW_LETTERS,
    PREVIOUS,
    NEXT,
};

// A key may occur more than once, with a slot for each bar page or condition. The repeated '>' and
// 'Q' entries all carry the action -1, so it does not matter which of them a lookup finds; a new
// duplicate must keep to that. NO_SLOT entries have a key but no place in the bar.
constexpr KeyBinding kAreaKeys[] = {
    {'A', LIST_ADDRESS_BOOK, "A", ": Addressbook", barSlot(0, 0, 0), BarCondition::Always},
    {'I', INFO, "I", ": toggle area Info", barSlot(0, 0, 1), BarCondition::Always},
    {'!', SAVE_REPLIES, "!", ": save replies now", barSlot(0, 0, 2), BarCondition::RepliesChanged},
    {'B', BULLETINS, "B", ": Bulletins", barSlot(0, 1, 0), BarCondition::Always},
    {'L', LONG_SHORT, "L", ": Long/short area list", barSlot(0, 1, 1), BarCondition::Always},
    {'>', -1, ">", ": more...", barSlot(0, 1, 2), BarCondition::Always},
    {'E', -1, "E", ": Enter letter in area", barSlot(0, 2, 0), BarCondition::Always},
    {'O', OFFLINE_CONFIG, "O", ": Offline configuration", barSlot(0, 2, 1), BarCondition::Always},
    {'Q', -1, "Q", ": Back to service(s)", barSlot(0, 2, 2), BarCondition::LeavingReturns},
    {'Q', -1, "Q", ": Quit Tessaron", barSlot(0, 2, 2), BarCondition::LeavingEnds},
    {'F', STATUS_FLAGS, "F", ": message status Flags", barSlot(1, 0, 0), BarCondition::Always},
    {'=', MARK_AREA, "=", ": mark/unmark area", barSlot(1, 0, 2), BarCondition::Always},
    {'S', SHOW_LETTERS, "S", ": Show letter list", barSlot(1, 1, 0), BarCondition::SkipLetterList},
    {'>', -1, ">", ": back...", barSlot(1, 1, 2), BarCondition::Always},
    {'Q', -1, "Q", ": Back to service(s)", barSlot(1, 2, 2), BarCondition::LeavingReturns},
    {'Q', -1, "Q", ": Quit Tessaron", barSlot(1, 2, 2), BarCondition::LeavingEnds},
    {'C', TRANSLATION, "C", ": Character set translation", NO_SLOT, BarCondition::Always},
    {'|', LIST_FILTER, "|", ": Filter", NO_SLOT, BarCondition::Always},
    {key::Left, PREVIOUS, "Left", ": Previous area with letters", NO_SLOT, BarCondition::Always},
    {key::Right, NEXT, "Right", ": Next area with letters", NO_SLOT, BarCondition::Always},
};

// A count column: the number, or a dot for none.
std::string countColumn(const char* format, const char* none, int n) {
    // NONE must be as wide as the formatted number or the later columns shift: "  %5d " and "
    // . " both fill 8 columns, with the dot under the last digit. A count above 99999 outgrows its
    // field.
    if (n == 0) return none;
    char text[32];
    std::snprintf(text, sizeof text, format, n);
    return text;
}

// The columns TEXT, as windows take it, fills.
int columnsOf(std::string_view text) {
    // In UTF-8 a character may take several bytes, so the size in bytes counts as columns only in
    // the other mode.
    return utf8Display() ? displayWidth(text) : static_cast<int>(text.size());
}

// Null while no service is open; callers test the result before using it.
MailManager* managerOf(const Interface& ui) {
    return ui.mailService() ? ui.mailService()->manager() : nullptr;
}

}  // namespace

bool saveRepliesNow(Interface& ui) {
    MailManager* mgr = managerOf(ui);
    if (!mgr || !mgr->areaList() || !mgr->driverSet() || !mgr->driverSet()->hasReplyDriver())
        return false;
    AreaList& areas = *mgr->areaList();
    // This comes before the test for changes, so a reply without an area is reported even if
    // nothing has changed since the last save.
    if (!areas.allRepliesHaveArea()) {
        ui.warning("Cannot save reply in unknown area!", true);
        return true;
    }
    if (!ui.repliesChangedFlag()) return false;
    if (ui.query("This will overwrite any existing replies. Continue?", YES_NO) == 1) {
        // The changed flag is cleared only after a successful write; a failed one leaves it set,
        // and the replies still count as unsaved.
        if (areas.storeReplyPacket())
            ui.clearRepliesChanged();
        else
            ui.warning("Unable to save replies!", true);
    }
    return true;
}

// The option gives only the starting state of the info box. The 'I' key later flips showInfo_ and
// leaves the option as it is.
AreaListWindow::AreaListWindow(Interface& ui, Options& store, LetterListWindow& letters)
    : ui_(ui),
      store_(store),
      letters_(letters),
      showInfo_(!store.getBool(Opt::SuppressAreaListInfo)) {}

AreaList* AreaListWindow::areas() const {
    MailManager* mgr = managerOf(ui_);
    return mgr ? mgr->areaList() : nullptr;
}

int AreaListWindow::sourceCount() const {
    return areas() ? areas()->count() : 0;
}

// The parts add up to WIDTH: 1 for the mark, 6 for the number, 2 spaces, the description, then 8
// and 11 for the counts, which makes the 28 that descriptionWidth subtracts. The personal count
// adds 11 more, giving 39. At width 74 the description gets 46 or 35 columns. Changing a column
// here means changing descriptionWidth too.
std::string AreaListWindow::formatSource(int area, int width) const {
    const AreaList& list = *areas();
    const TextEncoding encoding = list.textEncoding(area);
    // Number and description are converted first, then fitted to their columns.
    std::string out = list.hasFlag(AREA_MARKED, area) ? "=" : " ";
    const std::string number = cutColumn(displayText(list.areaNumberText(area), encoding), 6);
    // Pads on the left, so "42" gets four spaces. The cut to 6 columns above keeps the subtraction
    // from going below zero, which the cast would turn into a huge length.
    out += std::string(static_cast<std::size_t>(6 - columnsOf(number)), ' ') + number;
    out += "  " + fitColumn(displayText(list.description(area), encoding), descriptionWidth(width));
    out += countColumn("  %5d ", "      . ", list.letterCount(area));
    out += countColumn("   %5d   ", "       .   ", list.unreadCount(area));
    if (personalColumn_) out += countColumn("   %5d   ", "       .   ", list.personalCount(area));
    return out;
}

std::string AreaListWindow::formatEntry(int index, int width) const {
    return formatSource(sourceOf(index), width);
}

bool AreaListWindow::sourceMatches(int area, std::string_view pattern) const {
    // Compares the converted, uncut description, so a pattern matches the text as displayed and
    // also finds words beyond the column's edge.
    return listPatternMatches(displayText(areas()->description(area), areas()->textEncoding(area)),
                              pattern);
}

Attr AreaListWindow::entryAttr(int index) const {
    const AreaList& list = *areas();
    const int area = sourceOf(index);
    // The reply area is tested first, so its colour does not depend on unread letters; bold shows
    // that it holds any letters at all.
    if (list.hasFlag(AREA_REPLY, area))
        return colorOf(Opt::AreaListReply) | (list.letterCount(area) > 0 ? ATTR_BOLD : 0);
    return colorOf(list.unreadCount(area) > 0 ? Opt::AreaListUnread : Opt::AreaListRead);
}

void AreaListWindow::rebuildListed() {
    AreaList* list = areas();
    if (!list) {
        setListed({});
        return;
    }
    // One byte per area, indexed by area number and not by list position. Without a filter every
    // area stays at 1.
    mask_.assign(static_cast<std::size_t>(list->count()), 1);
    if (filter()) {
        for (int area = 0; area < list->count(); ++area)
            mask_[static_cast<std::size_t>(area)] = sourceMatches(area, *filter()) ? 1 : 0;
    }
    // The mask has to be in place before rebuild chooses the areas. The result is read back from
    // the AreaList instead of being taken from mask_, because the AreaList applies rules of its
    // own, such as keeping the reply area.
    list->setFilter(&mask_);
    list->rebuild(false);
    std::vector<int> listed;
    for (int i = 0; i < list->visibleCount(); ++i) listed.push_back(list->visibleArea(i));
    setListed(std::move(listed));
}

void AreaListWindow::open() {
    AreaList* list = areas();
    if (!list) return;
    list->syncPersonalStatus();
    MailManager* mgr = managerOf(ui_);
    // Must be known before any entry is formatted, since it changes the width of the description
    // and the place of the headings.
    personalColumn_ = mgr->driverSet() && mgr->driverSet()->hasPersonalStatus();
    const int lines = ui_.screen().lines(), columns = ui_.screen().columns();
    const int w = columns - 6;
    // With 25 lines the list gets 11 rows with the info box and 14 without. Both layouts end on
    // screen row 18, as the box adds 4 rows but shares one with the list's bottom border.
    setGeometry(showInfo_ ? lines - 14 : lines - 11, w);
    rebuildListed();
    // A filter that matches nothing is dropped rather than leaving an empty list. The title takes
    // its count after this step.
    if (count() == 0 && filter()) clearFilter();

    char title[64];
    std::snprintf(title, sizeof title, "Message Areas (%d)", count());
    box_ = std::make_unique<ListBox>(height() + 3, w + 2, 2, (columns - w - 2) / 2,
                                     colorOf(Opt::AreaListBorder), title,
                                     colorOf(Opt::AreaListTopText), 3, 2, 3);
    ShadowWindow& frame = box_->frame();
    frame.setAttr(colorOf(Opt::AreaListHeader));
    frame.putText(1, 3, "Area#  Description");
    // The personal column is 11 wide and pushes the other headings left by as much. With w at 74,
    // "Total" starts at 59, or at 48 with "Personal" at 65.
    const int totalColumn = personalColumn_ ? w - 26 : w - 15;
    frame.putText(1, totalColumn, "Total   Unread");
    if (personalColumn_) frame.putText(1, totalColumn + 17, "Personal");
    frame.setAttr(colorOf(Opt::AreaListBorder));
    drawFilterMark(w);
    box_->stage(true);
    // The box has to exist before draw, because drawing the selected entry also fills in the area
    // type, and that step does nothing without a box.
    if (showInfo_) drawInfoBox();
    forceRedraw();
    draw();
    syncCurrent();
}

void AreaListWindow::close() {
    // open creates the box only when showInfo_ is set and does not remove an old one. A box left
    // over here would still be filled and redrawn after the user had switched it off.
    infoBox_.reset();
    ListWindow::close();
}

void AreaListWindow::refresh() {
    ListWindow::refresh();
    // Redrawn after the list because its top row lies on the list's bottom border.
    if (infoBox_) infoBox_->redraw();
}

void AreaListWindow::dropFilter() {
    if (filter()) clearFilter();
}

void AreaListWindow::drawInfoBox() {
    const int columns = ui_.screen().columns();
    const int w = width();
    std::string name;
    if (const char* packet = store_.get(Opt::PacketName); packet && *packet) {
        // Leaves room for the fixed words: the title starts at column 3, and "Info on " and " and
        // Area" take 17 columns, so the longest name ends the title just inside the right border.
        name = cutColumn(packet, w - 21);
    }
    const std::string title = name.empty() ? "Info on Area" : "Info on " + name + " and Area";
    infoBox_ = std::make_unique<ShadowWindow>(4, w + 2, height() + 4, (columns - w - 2) / 2,
                                              colorOf(Opt::AreaListBorder), title.c_str(),
                                              colorOf(Opt::AreaListInfoDescription), 3, true);
    ShadowWindow& box = *infoBox_;
    box.setAttr(colorOf(Opt::AreaListTopText));
    // Writes the fixed words again over the title in another colour, so that the packet name alone
    // keeps the title colour. The second part starts after the name's width in columns: a name of
    // five columns puts " and Area" at 3 + 8 + 5 = 16.
    box.putText(0, 3, "Info on ");
    if (!name.empty())
        box.putText(0, 3 + 8 + (utf8Display() ? displayWidth(name) : static_cast<int>(name.size())),
                    " and Area");
    else
        box.putText(0, 3 + 8, "Area");
    box.setAttr(colorOf(Opt::AreaListBorder));
    // The tees replace the top corners, joining the box to the sides of the list frame above it.
    box.putLineChar(0, 0, LineChar::LeftTee);
    box.putLineChar(0, w + 1, LineChar::RightTee);
    box.setAttr(colorOf(Opt::AreaListInfoDescription));
    box.putText(1, 4, "BBS:");
    box.putText(2, 2, "Sysop:");
    box.putText(2, w - 25, "Type:");
    MailManager* mgr = managerOf(ui_);
    const bool latin1 = mgr && mgr->isLatin1();
    char text[80];
    box.setAttr(colorOf(Opt::AreaListInfoText));
    const char* system = store_.get(Opt::SystemName);
    const char* sysop = store_.get(Opt::SysopName);
    // UTF-8 text is converted first and then fitted by cells, as a cut by bytes could split a
    // character. In the other mode snprintf cuts and pads by bytes before the conversion. Names
    // that are not set become empty text in both.
    if (utf8Display()) {
        box.putText(1, 9, fitToCells(consoleText(system ? system : "", latin1), 65));
        box.putText(2, 9, fitToCells(consoleText(sysop ? sysop : "", latin1), 40));
    } else {
        std::snprintf(text, sizeof text, "%-65.65s", system ? system : "");
        box.putText(1, 9, displayText(text, latin1));
        std::snprintf(text, sizeof text, "%-40.40s", sysop ? sysop : "");
        box.putText(2, 9, displayText(text, latin1));
    }
    box.stage();
}

void AreaListWindow::drawInfoType() {
    // An empty list has no entry for sourceOf to look up, so the field is left as it was.
    if (!infoBox_ || count() == 0) return;
    const AreaList& list = *areas();
    const int area = sourceOf(current());
    std::string text = list.infoText(area);
    text += list.header(area).typeWord();
    ShadowWindow& box = *infoBox_;
    box.setAttr(colorOf(Opt::AreaListInfoText));
    const int column = width() - 19;
    // Clears from the value's column on, so that a shorter type leaves no remains of a longer one;
    // the "Type:" label at width - 25 is not touched.
    box.clearLine(2, column);
    box.putText(2, column, displayText(text, list.textEncoding(area)));
    box.stage();
}

void AreaListWindow::drawEntry(int row) {
    ListWindow::drawEntry(row);
    // This is the one place that updates the type field, so the field changes whenever the
    // selected row is painted.
    if (top() + row == current()) drawInfoType();
}

void AreaListWindow::syncCurrent() {
    if (AreaList* list = areas(); list && count() > 0) {
        // The list may have become shorter since the position was set, so the position is clamped
        // before sourceOf uses it. With an empty list the AreaList keeps its current area.
        clampPosition(count());
        list->setCurrent(sourceOf(current()));
    }
}

// Stops at the first listed area whose number is not below the current one, which relies on the
// listed areas being in ascending order. With areas 0, 3 and 7 listed and 5 current, the position
// becomes 2, area 7. Running past the end is put right by the clamp.
void AreaListWindow::findCurrent() {
    AreaList* list = areas();
    if (!list) return;
    int position = 0;
    while (position < count() && sourceOf(position) < list->current()) ++position;
    setCurrent(position);
    clampPosition(count());
}

void AreaListWindow::positionAfterOpen() {
    setCurrent(0);
    clampPosition(count());
    const AreaList* list = areas();
    if (!list) return;
    // -1 means no area with letters seen yet, 0 or more is the position of the first such area,
    // and -2 means an unread area was found. Unread letters win: with letter counts 5, 2, 9 and
    // unread counts 0, 0, 3, position 0 is remembered first, but position 2 is chosen.
    int withLetters = -1;
    for (int i = 0; i < count(); ++i) {
        const int area = sourceOf(i);
        if (list->unreadCount(area) > 0) {
            setCurrent(i);
            withLetters = -2;
            break;
        }
        if (withLetters == -1 && list->letterCount(area) > 0) withLetters = i;
    }
    if (withLetters >= 0) setCurrent(withLetters);
    draw();
    syncCurrent();
}

void AreaListWindow::nextWithLetters() {
    const AreaList* list = areas();
    if (!list) return;
    // Moves at least once, so an area with letters can be left. From position 0 with counts 4, 0,
    // 0, 2 it stops at 3. The last entry ends the search even if it is empty, and testing the
    // position first keeps sourceOf from being called on an empty list.
    do {
        move(ListMove::Down);
    } while (current() < count() - 1 && list->letterCount(sourceOf(current())) == 0);
    draw();
}

void AreaListWindow::previousWithLetters() {
    const AreaList* list = areas();
    if (!list) return;
    // The mirror of nextWithLetters: the first entry ends the search, with or without letters.
    do {
        move(ListMove::Up);
    } while (current() > 0 && list->letterCount(sourceOf(current())) == 0);
    draw();
}

void AreaListWindow::enter() {
    enterArea(true);
}

void AreaListWindow::enterArea(bool skipAllowed) {
    AreaList* list = areas();
    if (!list || count() == 0) return;
    // The calls below without an area argument refer to the AreaList's current area, so the
    // position must be copied there first.
    syncCurrent();
    if (list->letterCount() == 0) return;
    // The letter list gets its letters before the switch shows it, and its position is set once it
    // is open. select then acts on that position, so this order must stay.
    letters_.prepare(list->openLetters());
    ui_.switchTo(State::Letters);
    letters_.positionAfterOpen();
    if (skipAllowed && list->unreadCount() > 0 && store_.getBool(Opt::SkipLetterList)) ui_.select();
}

std::span<const KeyBinding> AreaListWindow::keyTable() const {
    return kAreaKeys;
}

KeyResult AreaListWindow::handleKey(int key) {
    // The compose keys come before the table, so they can take over a key that is also listed
    // there. The position is copied first because they work on the current area.
    if (composeKeys_ && areas()) {
        syncCurrent();
        if (composeKeys_(key) == KeyResult::Handled) return KeyResult::Handled;
    }
    const KeyBinding* b = findKey(kAreaKeys, key);
    AreaList* list = areas();
    if (!b || !list) return KeyResult::Ignored;
    // Needed again because the copy above is skipped when no compose keys are set.
    syncCurrent();
    MailManager* mgr = managerOf(ui_);
    switch (b->action) {
        case SAVE_REPLIES:
            if (saveRepliesNow(ui_)) ui_.redrawState(true);
            break;
        case MARK_AREA:
            // The reply area cannot be marked, and the position stays on it.
            if (list->hasFlag(AREA_REPLY)) break;
            list->setMarked(!list->hasFlag(AREA_MARKED));
            ui_.markAreaMarksChanged();
            // Stepping down lets repeated presses mark a run of areas. The full redraw also shows
            // the new mark on the entry just left, and the AreaList then follows to the new
            // position.
            move(ListMove::Down);
            forceRedraw();
            draw();
            syncCurrent();
            break;
        case BULLETINS:
            if (!mgr->bulletins().empty() && ui_.list(State::Bulletins))
                ui_.switchTo(State::Bulletins);
            else
                ui_.warning("No bulletins available", true);
            break;
        case TRANSLATION:
            ui_.toggleTranslation();
            break;
        case STATUS_FLAGS:
            statusFlags();
            ui_.redrawState(true);
            break;
        case INFO:
            showInfo_ = !showInfo_;
            ui_.redrawState(true);
            break;
        case LONG_SHORT:
            // The AreaList changes its own listing first, and rebuildListed then copies the
            // result. Positions shift between the two forms, so findCurrent looks the current area
            // up again instead of keeping the old index.
            list->rebuild(true);
            rebuildListed();
            findCurrent();
            ui_.redrawState(true);
            break;
        case OFFLINE_CONFIG:
            if (mgr->driverSet() && mgr->driverSet()->hasOfflineConfig() &&
                ui_.list(State::OfflineConfig))
                ui_.switchTo(State::OfflineConfig);
            else
                ui_.warning("Offline configuration is unavailable", true);
            break;
        case SHOW_LETTERS:
            // Passes false so that the letter list stays open, where Enter might go straight on to
            // a letter. With SkipLetterList off the key does nothing.
            if (store_.getBool(Opt::SkipLetterList)) enterArea(false);
            break;
        case PREVIOUS:
            previousWithLetters();
            break;
        case NEXT:
            nextWithLetters();
            break;
    }
    return KeyResult::Handled;
}

void AreaListWindow::statusFlags() {
    AreaList& list = *areas();
    static constexpr const char* kFlags[] = {"* Read", "~ Reply", "Mark", "Clear ALL", "Quit"};
    static constexpr const char* kActions[] = {"Clear", "Set", "Toggle", "Quit"};
    static constexpr const char* kRanges[] = {"This area", "Listed areas", "All areas", "Quit"};
    const std::string rangeTitle =
        cutColumn(displayText(list.description(), list.textEncoding()), 48) + ":";

    int mask = 0;
    // Answers count down from the left: the first of five labels returns 4 and the last, "Quit",
    // returns 0. A label added to one of these arrays shifts the case numbers.
    switch (ui_.query("Which status flag?", kFlags)) {
        case 4:
            mask = STATUS_READ;
            break;
        case 3:
            mask = STATUS_REPLIED;
            break;
        case 2:
            mask = STATUS_MARKED;
            break;
        case 1:
            mask = STATUS_READ | STATUS_REPLIED | STATUS_MARKED;
            break;
        default:
            return;
    }
    // Clearing everything skips the driver check and the question after it, and keeps CLEAR as the
    // action. A single flag must be one the driver supports.
    if (mask != (STATUS_READ | STATUS_REPLIED | STATUS_MARKED) &&
        (mask & list.supportedStatus()) == 0) {
        ui_.warning("Status flag not supported by driver!", true);
        return;
    }
    enum { CLEAR, SET, TOGGLE } action = CLEAR;
    if (mask != (STATUS_READ | STATUS_REPLIED | STATUS_MARKED)) {
        switch (ui_.query("Do what?", kActions)) {
            case 3:
                action = CLEAR;
                break;
            case 2:
                action = SET;
                break;
            case 1:
                action = TOGGLE;
                break;
            default:
                return;
        }
    }
    const int range = ui_.query(rangeTitle, kRanges);
    if (range < 1) return;
    // The area numbers are collected before the loop, which moves the AreaList's current area.
    // "Listed areas" respects the filter, while "All areas" also takes in those not shown.
    std::vector<int> chosen;
    if (range == 3) {
        chosen.push_back(list.current());
    } else if (range == 2) {
        for (int i = 0; i < count(); ++i) chosen.push_back(sourceOf(i));
    } else {
        for (int area = 0; area < list.count(); ++area) chosen.push_back(area);
    }
    // Letters can be opened only for the current area, so each chosen area becomes current in turn
    // and the old one is restored at the end.
    const int before = list.current();
    for (int area : chosen) {
        if (list.hasFlag(AREA_REPLY, area) || list.letterCount(area) == 0) continue;
        list.setCurrent(area);
        std::unique_ptr<LetterList> letters = list.openLetters();
        for (int i = 0; i < letters->count(); ++i) {
            letters->setCurrent(i);
            const int word = letters->statusWord();
            // Only the bits in the mask change: toggling STATUS_MARKED on a letter that is read
            // and marked leaves it read and unmarked.
            letters->setStatusWord(action == SET     ? word | mask
                                   : action == CLEAR ? word & ~mask
                                                     : word ^ mask);
        }
    }
    list.setCurrent(before);
    ui_.markLastreadChanged();
    syncCurrent();
}

}  // namespace tessa
