// The file list: the message bases and the mail file named in the options.
#include "ui/file_list.h"

#include "core/mail_manager.h"

#include "ui/color_scheme.h"
#include "ui/display_text.h"
#include "ui/keys.h"

namespace tessa {
namespace {

// keyTable returns a span over this array, so it has to outlive every list; at namespace scope it
// does.
constexpr KeyBinding kFileKeys[] = {
    {'A', LIST_ADDRESS_BOOK, "A", ": Addressbook", barSlot(0, 0, 0), BarCondition::Always},
    {'Q', -1, "Q", ": Back to service list", barSlot(0, 2, 2), BarCondition::Always},
    {'|', LIST_FILTER, "|", ": Filter", NO_SLOT, BarCondition::Always},
    {key::Left, LIST_UP, "Left", ": Up one line", NO_SLOT, BarCondition::Always},
    {key::Right, LIST_DOWN, "Right", ": Down one line", NO_SLOT, BarCondition::Always},
};

// The order here is the order in the list. The last value is passed to openFile as pathIsFile and
// is true only for the mail file.
constexpr FileEntry kFiles[] = {
    {Opt::BBBSMsgBase, "BBBS Message Base", false},
    {Opt::HudsonMsgBase, "Hudson Message Base", false},
    {Opt::UnixMail, "Unix Mail File", true},
};

}  // namespace

// Options that are unset or empty are left out, so a source number is a position in entries_ and
// not a row of kFiles. The options are read only here; a later change does not reach an existing
// list.
FileList::FileList(Interface& ui, const Options& store) : ui_(ui) {
    for (const FileEntry& e : kFiles) {
        if (const char* path = store.get(e.option); path && *path) entries_.push_back({e, path});
    }
    rebuildListed();
}

std::string FileList::formatSource(int source, int width) const {
    // The two leading blanks count towards the width: at 26 the label gets 24 bytes, padded or
    // cut. The max keeps the label's width from going negative.
    return "  " +
           fitText(entries_[static_cast<std::size_t>(source)].entry.label, std::max(width - 2, 0));
}

std::string FileList::formatEntry(int index, int width) const {
    // INDEX counts the listed lines, which a filter can make fewer than the entries, so it is
    // mapped to a source first.
    return formatSource(sourceOf(index), width);
}

Attr FileList::entryAttr(int) const {
    return colorOf(Opt::PacketList);
}

void FileList::open() {
    const int lines = ui_.screen().lines(), columns = ui_.screen().columns();
    // Comes first because height() and width() are used below. On a screen of 24 lines and 80
    // columns it is given 6 rows, and the 28-column box starts at column 26.
    setGeometry(lines - 18, 26);
    box_ = std::make_unique<ListBox>(height() + 3, 28, 9, (columns - 28) / 2,
                                     colorOf(Opt::PacketListBorder), nullptr, 0, 3, 2, 3);
    box_->frame().setAttr(colorOf(Opt::PacketListHeader));
    box_->frame().putText(1, 3, "File or Database");
    // Back to the border colour after the title, before the filter mark is drawn.
    box_->frame().setAttr(colorOf(Opt::PacketListBorder));
    drawFilterMark(width());
    box_->stage(true);
    rebuildListed();
    forceRedraw();
    draw();
}

void FileList::dropFilter() {
    if (filter()) clearFilter();
}

bool FileList::openChosen() {
    MailManager* mgr = ui_.mailService() ? ui_.mailService()->manager() : nullptr;
    // An empty list has no current line to map to an entry, so the count is checked before
    // sourceOf. False also comes back when no service or manager is there.
    if (!mgr || count() == 0) return false;
    const Listed& l = entries_[static_cast<std::size_t>(sourceOf(current()))];
    return mgr->openFile(l.path, l.entry.pathIsFile);
}

std::span<const KeyBinding> FileList::keyTable() const {
    return kFileKeys;
}

KeyResult FileList::handleKey(int) {
    // The list adds no key handling of its own here; its keys are described by the table above.
    return KeyResult::Ignored;
}

}  // namespace tessa
