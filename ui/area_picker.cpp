// The area picker ("Select Area"): the areas that can take a letter, for choosing where a
// reply, forward or moved letter goes.
#include "ui/area_picker.h"

#include "core/area_list.h"
#include "core/letter_list.h"
#include "core/mail_manager.h"

#include "ui/color_scheme.h"
#include "ui/display_text.h"
#include "ui/keys.h"
#include "ui/list_pattern.h"

namespace tessa {
namespace {

// Lists the areas a letter can go to and hands the chosen one back as an area number. pick builds
// the list for a mode, presets the answer to -1 and switches to the picker; enter replaces the
// answer with the area at the position, so leaving without a choice yields -1. The selection is
// kept in this window, and the AreaList's current area and mask are left alone.
enum Action : int { TRANSLATION };

constexpr KeyBinding kPickerKeys[] = {
    {'C', TRANSLATION, "C", ": Character set translation", NO_SLOT, BarCondition::Always},
    {'|', LIST_FILTER, "|", ": Filter", NO_SLOT, BarCondition::Always},
};

}  // namespace

AreaPicker::AreaPicker(Interface& ui) : ui_(ui) {}

AreaList* AreaPicker::areas() const {
    MailManager* mgr = ui_.mailService() ? ui_.mailService()->manager() : nullptr;
    return mgr ? mgr->areaList() : nullptr;
}

int AreaPicker::sourceCount() const {
    return areas() ? areas()->count() : 0;
}

std::string AreaPicker::formatSource(int area, int width) const {
    // A space on either side takes 2 of the width: at 36 the description gets 34 columns. The
    // lower bound of zero covers very narrow screens.
    return " " +
           fitColumn(displayText(areas()->description(area), areas()->textEncoding(area)),
                     std::max(width - 2, 0)) +
           " ";
}

std::string AreaPicker::formatEntry(int index, int width) const {
    return formatSource(sourceOf(index), width);
}

bool AreaPicker::sourceMatches(int area, std::string_view pattern) const {
    return listPatternMatches(displayText(areas()->description(area), areas()->textEncoding(area)),
                              pattern);
}

Attr AreaPicker::entryAttr(int index) const {
    // Read-only areas are still offered; they differ only in colour.
    return colorOf(areas()->hasFlag(AREA_READONLY, sourceOf(index)) ? Opt::LittleAreaListReadonly
                                                                    : Opt::LittleAreaList);
}

void AreaPicker::rebuildListed() {
    std::vector<int> listed;
    const AreaList* list = areas();
    // The null test in the condition makes the list empty when no service is open. Reply and
    // personal areas are left out in both modes, before the mode and the filter are applied.
    for (int area = 0; list && area < list->count(); ++area) {
        if (list->hasFlag(AREA_REPLY, area) || list->hasFlag(AREA_PERSONAL, area)) continue;
        if (mode_ == PickMode::Netmail && !list->hasFlag(AREA_NETMAIL, area)) continue;
        if (filter() && !sourceMatches(area, *filter())) continue;
        listed.push_back(area);
    }
    setListed(std::move(listed));
}

void AreaPicker::build(PickMode mode) {
    mode_ = mode;
    // Tells open that the list is ready, so that it does not build it a second time and lose the
    // position.
    built_ = true;
    rebuildListed();
    setCurrent(0);
    AreaList* list = areas();
    MailManager* mgr = ui_.mailService() ? ui_.mailService()->manager() : nullptr;
    if (!list || !mgr || !mgr->letterList() || mgr->letterList()->count() == 0) return;
    // Starts on the area of the current letter. If the mode or the filter has left that area out,
    // the position stays at the first entry.
    const int letterArea = mgr->letterList()->header().globalArea();
    for (int i = 0; i < count(); ++i) {
        if (sourceOf(i) == letterArea) {
            setCurrent(i);
            break;
        }
    }
}

int AreaPicker::pick(PickMode mode) {
    build(mode);
    // Clears the answer of an earlier call. This must come before the switch, as the result is
    // read when switchTo returns.
    ui_.setPickedArea(-1);
    ui_.switchTo(State::AreaPicker);
    return ui_.pickedArea();
}

int AreaPicker::pickedArea() const {
    // An empty list gives -1, the same answer as no choice.
    return count() > 0 ? sourceOf(current()) : -1;
}

void AreaPicker::enter() {
    ui_.setPickedArea(pickedArea());
}

void AreaPicker::open() {
    const int lines = ui_.screen().lines(), columns = ui_.screen().columns();
    // On a screen of 25 by 80 this gives 17 rows of 36 columns, in a box of 20 by 38 placed at row
    // 2, column 21.
    setGeometry(lines - 8, columns - 44);
    box_ =
        std::make_unique<ListBox>(height() + 3, width() + 2, (lines - height() - 3) / 2,
                                  (columns - width() - 2) / 2, colorOf(Opt::LittleAreaListBorder),
                                  "Select Area", colorOf(Opt::LittleAreaListTopText), 3, 2, 3);
    if (!built_) build(mode_);
    drawFilterMark(width());
    box_->stage(true);
    forceRedraw();
    draw();
}

void AreaPicker::dropFilter() {
    if (filter()) clearFilter();
}

std::span<const KeyBinding> AreaPicker::keyTable() const {
    return kPickerKeys;
}

KeyResult AreaPicker::handleKey(int key) {
    // The filter key is in the table too, but is returned as Ignored here like the keys that are
    // not.
    if (actionOf(key) != TRANSLATION) return KeyResult::Ignored;
    ui_.toggleTranslation();
    return KeyResult::Handled;
}

}  // namespace tessa
