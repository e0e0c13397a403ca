// The offline configuration list: every area of a packet with its subscription state, and the
// subscriptions typed in by the user; Space asks the host to add or drop an area.
#include "ui/offline_config_list.h"

#include <cstdio>

#include "core/area_list.h"
#include "core/mail_manager.h"

#include "ui/color_scheme.h"
#include "ui/display_text.h"
#include "ui/keys.h"
#include "ui/list_pattern.h"

namespace tessa {
namespace {

// Shows one list built from two sources: the areas of the AreaList come first and the extra
// subscriptions of the MailManager follow, so a source number from areaCount() up means an extra
// one. rebuildListed picks the sources that are shown, and sourceOf turns a position in the list
// into a source number. Space runs through handleKey, syncCurrent and toggle in that order,
// because toggle changes the AreaList's current area or the subscription in extraIndex_, and
// syncCurrent sets these. The status character of the entry decides what toggle does.
enum Action : int { TOGGLE };

// Two rows serve Space: the one for ' ' holds the text, the one for key::Space the action. The
// rows of status characters explain the marks and carry no action.
constexpr KeyBinding kOfflineKeys[] = {
    {'!', -1, "!", " means: forced", barSlot(0, 1, 0), BarCondition::Always},
    {'+', -1, "+", " means: added", barSlot(0, 1, 1), BarCondition::Always},
    {' ', -1, "", "[Space] to toggle", barSlot(0, 1, 2), BarCondition::Always},
    {'*', -1, "*", " means: subscribed", barSlot(0, 2, 0), BarCondition::Always},
    {'-', -1, "-", " means: dropped", barSlot(0, 2, 1), BarCondition::Always},
    {'Q', -1, "Q", ": Back to area list", barSlot(0, 2, 2), BarCondition::Always},
    {'|', LIST_FILTER, "|", ": Filter", NO_SLOT, BarCondition::Always},
    {key::Left, LIST_UP, "Left", ": Up one line", NO_SLOT, BarCondition::Always},
    {key::Right, LIST_DOWN, "Right", ": Down one line", NO_SLOT, BarCondition::Always},
    {key::Space, TOGGLE, nullptr, nullptr, NO_SLOT, BarCondition::Always},
};

}  // namespace

OfflineConfigList::OfflineConfigList(Interface& ui) : ui_(ui) {}

MailManager* OfflineConfigList::mgr() const {
    return ui_.mailService() ? ui_.mailService()->manager() : nullptr;
}

AreaList* OfflineConfigList::areas() const {
    return mgr() ? mgr()->areaList() : nullptr;
}

int OfflineConfigList::areaCount() const {
    return areas() ? areas()->count() : 0;
}

int OfflineConfigList::sourceCount() const {
    // extraSubscription hands the number of extra subscriptions back through its argument; without
    // a manager it stays -1 and counts as 0.
    int extras = -1;
    if (mgr()) mgr()->extraSubscription(extras);
    return areaCount() + std::max(extras, 0);
}

bool OfflineConfigList::isToggleEntry(int source) const {
    return source < areaCount() && areas()->description(source) == TOGGLE_ENTRY_TEXT;
}

std::string OfflineConfigList::nameOf(int source) const {
    if (source < areaCount())
        return displayText(areas()->description(source), areas()->textEncoding(source));
    int n = source - areaCount();
    const std::optional<std::string> name = mgr()->extraSubscription(n);
    return consoleText(name.value_or(""), mgr()->isLatin1());
}

char OfflineConfigList::statusChar(int source) const {
    if (source < areaCount()) return areas()->header(source).offlineMark()[0];
    // N goes in as the index and comes back as the state: 1 shows as '+', anything else as a
    // blank.
    int n = source - areaCount();
    mgr()->extraSubscription(n);
    return n == 1 ? '+' : ' ';
}

std::string OfflineConfigList::formatSource(int source, int width) const {
    // The fixed parts take 8 columns: 2 blanks, the status, 3 blanks and 2 at the end. A WIDTH of
    // 74 leaves 66 for the name.
    const int n = std::max(width - 8, 0);
    return std::string("  ") + statusChar(source) + "   " + fitColumn(nameOf(source), n) + "  ";
}

std::string OfflineConfigList::formatEntry(int index, int width) const {
    return formatSource(sourceOf(index), width);
}

bool OfflineConfigList::sourceMatches(int source, std::string_view pattern) const {
    const ListPattern p = parseListPattern(pattern);
    const bool name = listPatternMatches(nameOf(source), pattern);
    const bool status = listPatternMatches(std::string{statusChar(source), ' '}, pattern);
    // A negated pattern must hold for both the name and the status, or an entry would stay listed
    // because one of the two lacks the text.
    return p.negated ? name && status : name || status;
}

Attr OfflineConfigList::entryAttr(int index) const {
    switch (statusChar(sourceOf(index))) {
        case '+':
            return colorOf(Opt::OfflineConfListAdded);
        case '-':
            return colorOf(Opt::OfflineConfListDropped);
        default:
            return colorOf(Opt::OfflineConfList);
    }
}

void OfflineConfigList::rebuildListed() {
    std::vector<int> listed;
    const int n = sourceCount();
    for (int source = 0; source < n; ++source) {
        // Reply and personal areas are left out, unless the entry is the one for typing in a name.
        // Extra subscriptions have no place in the AreaList, so the bound is tested first.
        if (source < areaCount() && !isToggleEntry(source) &&
            (areas()->hasFlag(AREA_REPLY, source) || areas()->hasFlag(AREA_PERSONAL, source)))
            continue;
        if (filter() && !sourceMatches(source, *filter())) continue;
        listed.push_back(source);
    }
    setListed(std::move(listed));
}

void OfflineConfigList::open() {
    const int lines = ui_.screen().lines(), columns = ui_.screen().columns();
    const int w = columns - 6;
    setGeometry(lines - 8, w);
    box_ = std::make_unique<ListBox>(
        height() + 3, w + 2, 1, (columns - w - 2) / 2, colorOf(Opt::OfflineConfListBorder),
        "Offline Configuration of Areas", colorOf(Opt::OfflineConfListTopText), 3, 2, 3);
    rebuildListed();
    if (count() > 0) {
        int shown = 0;
        for (int i = 0; i < count(); ++i) shown += isToggleEntry(sourceOf(i)) ? 0 : 1;
        char text[24];
        const int n = std::snprintf(text, sizeof text, " (%d)", shown);
        ShadowWindow& frame = box_->frame();
        frame.setAttr(colorOf(Opt::OfflineConfListTopText));
        frame.putText(0, 33, text);
        frame.setAttr(colorOf(Opt::OfflineConfListBorder));
        // N is the length of the count, so the frame goes on right behind it: " (12)" is 5 long
        // and puts the tee at column 38.
        frame.putLineChar(0, 33 + n, LineChar::LeftTee);
    }
    box_->frame().setAttr(colorOf(Opt::OfflineConfListBorder));
    drawFilterMark(w);
    box_->stage(true);
    forceRedraw();
    draw();
    syncCurrent();
}

void OfflineConfigList::dropFilter() {
    if (filter()) clearFilter();
}

void OfflineConfigList::syncCurrent() {
    extraIndex_ = -1;
    if (count() == 0 || !areas()) return;
    clampPosition(count());
    // With 10 areas, source 12 gives extraIndex_ 2; an area leaves it at -1, which sends toggle to
    // the AreaList.
    const int source = sourceOf(current());
    if (source < areaCount())
        areas()->setCurrent(source);
    else
        extraIndex_ = source - areaCount();
}

OfflineConfigList::Toggled OfflineConfigList::toggle() {
    if (count() == 0) return Toggled::Refused;
    const int source = sourceOf(current());
    AreaList& list = *areas();
    // An extra subscription shows '+' or a blank, so the other marks need no branch for it. A
    // status not listed here is refused.
    switch (statusChar(source)) {
        case ' ':
            if (extraIndex_ >= 0)
                mgr()->setExtraSubscription(extraIndex_, true, nullptr);
            else if (isToggleEntry(source))
                return subscribe() ? Toggled::Changed : Toggled::Kept;
            else
                list.toggleAdd(true);
            return Toggled::Changed;
        case '!':
            // No source is named, so this asks about the current area that syncCurrent set.
            if (list.hasFlag(AREA_ACTIVE)) return Toggled::Refused;
            list.toggleAdd(true);
            return Toggled::Changed;
        case '*':
            list.toggleDrop(true);
            return Toggled::Changed;
        case '+':
            if (extraIndex_ >= 0) {
                mgr()->setExtraSubscription(extraIndex_, false, nullptr);
            } else {
                list.toggleAdd(true);
                list.toggleDrop(false);
            }
            return Toggled::Changed;
        case '-':
            list.toggleDrop(true);
            list.toggleAdd(false);
            return Toggled::Changed;
    }
    return Toggled::Refused;
}

std::string OfflineConfigList::rawName(int source) const {
    if (source < areaCount()) return areas()->description(source);
    int n = source - areaCount();
    return mgr()->extraSubscription(n).value_or("");
}

bool OfflineConfigList::subscribe() {
    std::string name;
    if (ui_.inputBox("Subscribe:", name, 127, true) == EDIT_ESCAPE ||
        name.find_first_not_of(' ') == std::string::npos) {
        ui_.redrawState(true);
        return false;
    }
    bool exists = false;
    // Compares stored names over the whole source range, so a name hidden by the filter or left
    // out as a reply area also counts as taken.
    for (int source = 0; source < sourceCount() && !exists; ++source)
        exists = rawName(source) == name;
    if (exists)
        ui_.warning("Area already exists!", false);
    else
        mgr()->setExtraSubscription(-1, true, name.c_str());
    rebuildListed();
    // The first visible entry stays while the new entry is on its page.
    for (int i = 0; i < count(); ++i) {
        // Runs for an existing name too, so the position moves to the entry that was in the way. A
        // name that the filter hides leaves the position alone.
        if (rawName(sourceOf(i)) == name) {
            setCurrent(i);
            break;
        }
    }
    ui_.redrawState(true);
    return !exists;
}

std::span<const KeyBinding> OfflineConfigList::keyTable() const {
    return kOfflineKeys;
}

KeyResult OfflineConfigList::handleKey(int key) {
    if (actionOf(key) != TOGGLE) return KeyResult::Ignored;
    syncCurrent();
    // Read before toggle, because subscribe may rebuild the list and move the position.
    const bool toggleEntry = isToggleEntry(sourceOf(current()));
    const Toggled result = toggle();
    if (result == Toggled::Refused) {
        ui_.requestBeep();
        return KeyResult::Handled;
    }
    if (result == Toggled::Changed) ui_.markRepliesChanged();
    // After the entry for typing in a name, the position stays where subscribe put it.
    if (!toggleEntry) move(ListMove::Down);
    forceRedraw();
    draw();
    syncCurrent();
    return KeyResult::Handled;
}

}  // namespace tessa
