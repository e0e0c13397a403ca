// The bulletin list: the bulletin files of the open service, each shown in the ANSI view.
#include "ui/bulletin_list.h"

#include "core/dir_list.h"
#include "core/mail_manager.h"

#include "ui/ansi_viewer.h"
#include "ui/color_scheme.h"
#include "ui/display_text.h"
#include "ui/keys.h"

namespace tessa {
namespace {

// Keeps the names of the open service's bulletins in a list and hands the text of the chosen one
// to the ANSI viewer. rebuild fetches the names, open stages the box and draws the list, and enter
// goes through view. Positions count listed lines, so sourceOf turns them into indexes of names_
// before a name is read.
constexpr KeyBinding kBulletinKeys[] = {
    {'|', LIST_FILTER, "|", ": Filter", NO_SLOT, BarCondition::Always},
    {key::Left, LIST_UP, "Left", ": Up one line", NO_SLOT, BarCondition::Always},
    {key::Right, LIST_DOWN, "Right", ": Down one line", NO_SLOT, BarCondition::Always},
};

// Bulletins are small text files; more than this is not read.
constexpr std::size_t kBulletinLimit = 8u << 20;

}  // namespace

BulletinList::BulletinList(Interface& ui, AnsiViewer& ansi) : ui_(ui), ansi_(ansi) {}

std::string BulletinList::formatSource(int source, int width) const {
    // Two columns go to the left margin, and the max keeps the rest from going negative: width 1
    // asks fitColumn for 0.
    return "  " + fitColumn(names_[static_cast<std::size_t>(source)], std::max(width - 2, 0));
}

std::string BulletinList::formatEntry(int index, int width) const {
    return formatSource(sourceOf(index), width);
}

Attr BulletinList::entryAttr(int) const {
    return colorOf(Opt::BulletinList);
}

void BulletinList::rebuild() {
    MailManager* mgr = ui_.mailService() ? ui_.mailService()->manager() : nullptr;
    names_ = mgr ? mgr->bulletins() : std::vector<std::string>();
    // A filter left over would still refer to the names just replaced.
    clearFilter();
    setCurrent(0);
}

void BulletinList::open() {
    const int lines = ui_.screen().lines(), columns = ui_.screen().columns();
    setGeometry(lines - 19, 16);
    // On 24 lines and 80 columns the list gets 24 - 19 = 5, the box 5 + 3 = 8, and its column is
    // (80 - 18) / 2 = 31.
    box_ = std::make_unique<ListBox>(height() + 3, 18, 6, (columns - 18) / 2,
                                     colorOf(Opt::BulletinListBorder), "Bulletins",
                                     colorOf(Opt::BulletinListTopText), 3, 2, 3);
    drawFilterMark(width());
    box_->stage(true);
    rebuildListed();
    forceRedraw();
    draw();
}

void BulletinList::dropFilter() {
    if (filter()) clearFilter();
}

void BulletinList::enter() {
    view(current(), true);
}

bool BulletinList::view(int index, bool complain) {
    MailManager* mgr = ui_.mailService() ? ui_.mailService()->manager() : nullptr;
    // The range is that of the listed lines, checked before names_ is indexed; these cases return
    // false without a warning even when complain is set.
    if (index < 0 || index >= count() || !mgr || !mgr->serviceDir()) return false;
    const std::string& name = names_[static_cast<std::size_t>(sourceOf(index))];
    FilePtr file = mgr->serviceDir()->open(name, "rb");
    if (!file) {
        if (complain) ui_.warning("Could not open bulletin file", true);
        return false;
    }
    std::string text = readAnsiFile(file.get(), kBulletinLimit);
    file.reset();
    ansi_.showText(std::move(text), name, mgr->isLatin1());
    return true;
}

std::span<const KeyBinding> BulletinList::keyTable() const {
    return kBulletinKeys;
}

KeyResult BulletinList::handleKey(int) {
    return KeyResult::Ignored;
}

}  // namespace tessa
