// The packet list: the offline mail packets of the packet directory with their dates, sizes
// and letter counts; sorting, renaming and deleting.
#include "ui/packet_list.h"

#include <cstdio>
#include <unistd.h>

#include "app/paths.h"

#include "text/display_width.h"
#include "text/utf8.h"

#include "core/dir_list.h"
#include "core/mail_manager.h"
#include "core/packet_statistics.h"

#include "ui/color_scheme.h"
#include "ui/display_text.h"
#include "ui/keys.h"
#include "ui/list_pattern.h"

namespace tessa {
namespace {

// Lists the packets of the configured directory and carries out the actions on them. rebuild reads
// the directory into dir_, sorts it and matches the packet statistics; open calls it when built_
// is false, while changing the order, renaming and deleting call it directly. With a filter,
// positions in the list differ from indexes in dir_, so entries are reached through
// sourceOf(current()), and syncCursor carries the position over to dir_'s own cursor. A packet's
// counts are looked up with its name, size and time, as stampOf gives them.
enum Action : int { KILL, ORDER, RENAME };

constexpr KeyBinding kPacketKeys[] = {
    {'A', LIST_ADDRESS_BOOK, "A", ": Addressbook", barSlot(0, 0, 0), BarCondition::Always},
    {'R', RENAME, "R", ": Rename packet", barSlot(0, 0, 1), BarCondition::Always},
    {'K', KILL, "K", ": Kill packet", barSlot(0, 1, 0), BarCondition::Always},
    {'O', ORDER, "O", ": change sort Order", barSlot(0, 2, 0), BarCondition::Always},
    {'Q', -1, "Q", ": Back to service list", barSlot(0, 2, 2), BarCondition::LeavingReturns},
    {'Q', -1, "Q", ": Quit Tessaron", barSlot(0, 2, 2), BarCondition::LeavingEnds},
    {key::Delete, KILL, nullptr, nullptr, NO_SLOT, BarCondition::Always},
    {'|', LIST_FILTER, "|", ": Filter", NO_SLOT, BarCondition::Always},
    {key::Left, LIST_UP, "Left", ": Up one line", NO_SLOT, BarCondition::Always},
    {key::Right, LIST_DOWN, "Right", ": Down one line", NO_SLOT, BarCondition::Always},
};

bool sortsByName(const char* option) {
    // A missing or empty option counts as sorting by name; a first letter other than N means by
    // date.
    return !option || !*option || *option == 'N' || *option == 'n';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

PacketStamp stampOf(const DirList::Entry& e) {
    return {e.name, static_cast<std::uint64_t>(e.size), e.time};
}

}  // namespace

std::string packetNameColumns(std::string_view name) {
    constexpr int shown = PACKET_NAME_COLUMNS - 1;
    if (utf8Display()) {
        // File names are shown as UTF-8, cut by cells; broken bytes become substitutes.
        const std::string valid = sanitizeUtf8(name);
        if (displayWidth(valid) <= shown) return fitToCells(valid, PACKET_NAME_COLUMNS);
        // The mark and the blank bring the shown - 1 cells up to PACKET_NAME_COLUMNS, so the date
        // stays in its column.
        return fitToCells(valid, shown - 1) + "~ ";
    }
    if (name.size() <= shown) return fitText(name, PACKET_NAME_COLUMNS);
    return std::string(name.substr(0, shown - 1)) + "~ ";
}

std::string proposedPacketName(std::string_view name, int nextNumber) {
    const std::size_t dot = name.find('.');
    const std::string_view extension =
        dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    const bool numbered = extension.size() == 3 && isDigit(extension[0]) && isDigit(extension[1]) &&
                          isDigit(extension[2]);
    if (numbered || nextNumber < 0) return std::string(name);
    char number[8];
    std::snprintf(number, sizeof number, "%03d", nextNumber % 1000);
    // Without a dot, DOT is npos and the limit of 8 applies. BACKUPSET.QWK with next number 7
    // becomes BACKUPSE.007, and 1004 gives .004.
    return std::string(name.substr(0, std::min<std::size_t>(dot, 8))) + "." + number;
}

PacketList::PacketList(Interface& ui, Options& store)
    : ui_(ui), store_(store), byName_(sortsByName(store.get(Opt::SortPacketsBy))) {}

PacketList::~PacketList() = default;

int PacketList::sourceCount() const {
    return dir_ ? dir_->count() : 0;
}

// The filter is matched against this part of the line, so it finds names and dates but not sizes
// or counts.
std::string PacketList::namePart(int source) const {
    const DirList::Entry& e = dir_->entries()[static_cast<std::size_t>(source)];
    return "  " + packetNameColumns(e.name) +
           fitText(formatLocalTime("%d %b %Y %H:%M", e.time), 17);
}

std::string PacketList::formatSource(int source, int width) const {
    const DirList::Entry& e = dir_->entries()[static_cast<std::size_t>(source)];
    std::string line = namePart(source);
    char text[64];
    std::snprintf(text, sizeof text, "%10ld    ", e.size);
    line += text;
    int total = 0, unread = 0;
    if (statistics_ && statistics_->lookup(stampOf(e), &total, &unread)) {
        std::snprintf(text, sizeof text, "%5d %5d  ", unread, total);
        line += text;
    } else {
        // 13 blanks take the place of the counts: 5 digits, a blank, 5 digits and 2 blanks.
        line += std::string(13, ' ');
    }
    return fitColumn(line, width);
}

std::string PacketList::formatEntry(int index, int width) const {
    return formatSource(sourceOf(index), width);
}

bool PacketList::sourceMatches(int source, std::string_view pattern) const {
    return listPatternMatches(namePart(source), pattern);
}

Attr PacketList::entryAttr(int) const {
    return colorOf(Opt::PacketList);
}

void PacketList::rebuild() {
    const char* directory = store_.get(Opt::packet);
    if (!directory) return;
    // The listing makes the packet directory current; no service is open here.
    dir_ = std::make_unique<DirList>(directory);
    dir_->sort(byName_ ? SORT_BY_NAME : SORT_BY_DATE_NEWEST);
    if (!statistics_) statistics_ = std::make_unique<PacketStatistics>(store_);
    std::vector<PacketStamp> stamps;
    for (const DirList::Entry& e : dir_->entries()) stamps.push_back(stampOf(e));
    // Old records are matched against the whole directory before the first lookup below.
    statistics_->matchOldRecords(stamps);
    int total = 0, unread = 0;
    for (const PacketStamp& stamp : stamps) statistics_->lookup(stamp, &total, &unread);
    built_ = true;
    rebuildListed();
}

void PacketList::updateStatistics(const PacketStamp& packet, int total, int unread) {
    // May run before the list was first opened, when rebuild has not made the statistics yet.
    if (!statistics_) statistics_ = std::make_unique<PacketStatistics>(store_);
    statistics_->update(packet, total, unread);
    // Saving the read statuses may have changed the packet's size: it is listed again.
    built_ = false;
}

void PacketList::syncCursor() {
    if (dir_ && count() > 0) {
        clampPosition(count());
        // With a filter, the third listed packet may be the tenth in the directory; renameCurrent
        // works on the directory's cursor and needs the latter.
        dir_->setCursor(sourceOf(current()));
    }
}

void PacketList::open() {
    const int lines = ui_.screen().lines(), columns = ui_.screen().columns();
    // On 24 lines this leaves 6 entries in a box of 9 lines; on 80 columns the box starts at
    // column 8.
    setGeometry(lines - 18, 62);
    box_ = std::make_unique<ListBox>(lines - 15, 64, 9, (columns - 64) / 2,
                                     colorOf(Opt::PacketListBorder), nullptr, 0, 3, 2, 3);
    ShadowWindow& frame = box_->frame();
    frame.setAttr(colorOf(Opt::PacketListHeader));
    frame.putText(1, 3, "Packet");
    frame.putText(1, 20, "Date");
    frame.putText(1, 42, "Size");
    frame.putText(1, 49, "Unread");
    frame.putText(1, 56, "Total");
    if (store_.getBool(Opt::DrawSortMark)) {
        // Right behind the heading of the sorted column: "Packet" runs from 3 to 8, "Date" from 20
        // to 23.
        const int column = byName_ ? 9 : 24;
        frame.putByte(1, column, '(');
        frame.putByte(1, column + 1, byName_ ? 0x19 : 0x18);
        frame.putByte(1, column + 2, ')');
    }
    frame.setAttr(colorOf(Opt::PacketListBorder));
    if (!built_) rebuild();
    // Tested after rebuild, whose new listing may hold nothing that the filter accepts; the list
    // then opens unfiltered.
    if (count() == 0 && filter()) clearFilter();
    drawFilterMark(width());
    box_->stage(true);
    forceRedraw();
    draw();
    syncCursor();
}

void PacketList::dropFilter() {
    if (filter()) clearFilter();
}

bool PacketList::openChosen() {
    MailManager* mgr = ui_.mailService() ? ui_.mailService()->manager() : nullptr;
    if (!mgr || !dir_ || count() == 0) return false;
    const std::string name = dir_->entries()[static_cast<std::size_t>(sourceOf(current()))].name;
    return mgr->openPacket(name);
}

std::span<const KeyBinding> PacketList::keyTable() const {
    return kPacketKeys;
}

void PacketList::rename() {
    if (!dir_ || count() == 0) return;
    const std::string old = dir_->entries()[static_cast<std::size_t>(sourceOf(current()))].name;
    char prompt[40];
    std::snprintf(prompt, sizeof prompt, "Rename %.12s to:", old.c_str());
    std::string name = proposedPacketName(old, dir_->nextNumber(old));
    // Cancelling, an empty name and an unchanged name end without a message; the last would
    // otherwise be looked up as a name already taken.
    if (ui_.inputBox(prompt, name, 56, false) == EDIT_ESCAPE || name.empty() || name == old) return;
    if (dir_->find(name)) {
        syncCursor();
        ui_.warning("Such a packet already exists", false);
        return;
    }
    // renameCurrent acts on the entry under the directory's cursor, so the cursor is put on the
    // chosen packet again after the lookup.
    syncCursor();
    // A copy, because the statistics are told the old name, size and time after the rename.
    const DirList::Entry before = dir_->entries()[static_cast<std::size_t>(sourceOf(current()))];
    if (dir_->renameCurrent(name)) {
        if (statistics_) statistics_->renamed(stampOf(before), name);
        rebuild();
    } else
        ui_.warning("Rename failed", false);
}

void PacketList::remove() {
    if (!dir_ || count() == 0) return;
    const std::string name = dir_->entries()[static_cast<std::size_t>(sourceOf(current()))].name;
    char question[48];
    // Long names are cut: 29 characters, 12 of the name, the question mark and the closing null
    // make 43 of the 48 bytes.
    std::snprintf(question, sizeof question, "Do you really want to delete %.12s?", name.c_str());
    if (ui_.query(question, YES_NO) != 1) {
        ui_.redrawState(true);
        return;
    }
    ::unlink(joinPath(dir_->path(), name).c_str());
    beforeRemove();
    rebuild();
    // Counts the entries that pass the filter, so deleting the last of these leads back to the
    // services and drops the filter.
    if (count() > 0) {
        ui_.redrawState(true);
    } else {
        clearFilter();
        ui_.switchTo(State::Services);
    }
}

KeyResult PacketList::handleKey(int key) {
    const KeyBinding* b = findKey(kPacketKeys, key);
    if (!b) return KeyResult::Ignored;
    syncCursor();
    switch (b->action) {
        case KILL:
            remove();
            break;
        case ORDER:
            // Changes the order for this list alone; the stored option is not written here.
            byName_ = !byName_;
            rebuild();
            ui_.redrawState(true);
            break;
        case RENAME:
            rename();
            // Also runs after a cancelled or failed rename, when the input box has been over the
            // list.
            ui_.redrawState(true);
            break;
    }
    return KeyResult::Handled;
}

}  // namespace tessa
