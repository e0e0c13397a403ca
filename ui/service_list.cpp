// The service list, the first state: packets, files and message bases, reply information and
// the demo.
#include "ui/service_list.h"

#include <cstdio>

#include "ui/color_scheme.h"
#include "ui/interface.h"
#include "ui/keys.h"

namespace tessa {
namespace {

// Offers the kinds of service as a short menu and turns the chosen one into a change of state. The
// constructor gathers the entries, open builds the box around them, and handleKey makes the entry
// with the pressed letter current and has the interface select it. choose then acts on the current
// entry: it switches to another list or opens the demo, and its ServiceChoice tells the caller
// what came of it. The key letter ties these together, so it must agree in the key table,
// kServices and the switch in choose.
enum Action : int { CHOOSE };

constexpr KeyBinding kServiceKeys[] = {
    {'A', LIST_ADDRESS_BOOK, "A", ": Addressbook", barSlot(0, 0, 0), BarCondition::Always},
    {'F', CHOOSE, "F", ": Files/databases", barSlot(0, 0, 1), BarCondition::Always},
    {'P', CHOOSE, "P", ": Packets", barSlot(0, 1, 1), BarCondition::Always},
    {'D', CHOOSE, "D", ": Demo", barSlot(0, 2, 0), BarCondition::DemoShown},
    {'R', CHOOSE, "R", ": Replies", barSlot(0, 2, 1), BarCondition::Always},
    {'Q', -1, "Q", ": Quit Tessaron", barSlot(0, 2, 2), BarCondition::Always},
    {'|', LIST_FILTER, "|", ": Filter", NO_SLOT, BarCondition::Always},
    {key::Left, LIST_UP, "Left", ": Up one line", NO_SLOT, BarCondition::Always},
    {key::Right, LIST_DOWN, "Right", ": Down one line", NO_SLOT, BarCondition::Always},
};

constexpr ServiceEntry kServices[] = {
    {'P', "Offline Mail Packets"},
    {'F', "Mail Files/Databases"},
    {'R', "Reply Packet Manager"},
    {'D', "Demo Service"},
};

}  // namespace

// The option is read only here, so a later change of it does not alter the entries of an existing
// list.
ServiceList::ServiceList(Interface& ui, const Options& store) : ui_(ui), store_(store) {
    for (const ServiceEntry& e : kServices) {
        if (e.key == 'D' && store_.getBool(Opt::OmitDemoService)) continue;
        entries_.push_back(e);
    }
    rebuildListed();
}

int ServiceList::sourceCount() const {
    return static_cast<int>(entries_.size());
}

// Three blanks and the 25-column label make 28 characters, the list width set in open; the resize
// then cuts or pads the line to WIDTH, a negative one counting as 0.
std::string ServiceList::formatSource(int source, int width) const {
    char line[64];
    std::snprintf(line, sizeof line, "   %-25s", entries_[static_cast<std::size_t>(source)].label);
    std::string out = line;
    out.resize(static_cast<std::size_t>(std::max(width, 0)), ' ');
    return out;
}

std::string ServiceList::formatEntry(int index, int width) const {
    return formatSource(sourceOf(index), width);
}

Attr ServiceList::entryAttr(int) const {
    return colorOf(Opt::ServiceList);
}

char ServiceList::entryKey(int index) const {
    return entries_[static_cast<std::size_t>(sourceOf(index))].key;
}

std::span<const KeyBinding> ServiceList::keyTable() const {
    return kServiceKeys;
}

void ServiceList::open() {
    const int lines = ui_.screen().lines(), columns = ui_.screen().columns();
    // A screen of 80x24 asks for 6 list rows and puts the 30-column box at column 25.
    setGeometry(lines - 18, 28);
    box_ = std::make_unique<ListBox>(height() + 3, 30, 9, (columns - 30) / 2,
                                     colorOf(Opt::ServiceListBorder), "Services available",
                                     colorOf(Opt::ServiceListTopText), 3, 2, 3);
    drawFilterMark(width());
    box_->stage(true);
    rebuildListed();
    forceRedraw();
    draw();
}

// Only listed entries are searched, so D is ignored when the demo was left out, although the key
// table still has it.
KeyResult ServiceList::handleKey(int key) {
    if (actionOf(key) != CHOOSE) return KeyResult::Ignored;
    for (int i = 0; i < count(); ++i) {
        if (entryKey(i) == key) {
            setCurrent(i);
            draw();
            ui_.select();
            return KeyResult::Handled;
        }
    }
    return KeyResult::Ignored;
}

int ServiceList::choose() {
    if (count() == 0) return CHOICE_LIST;
    switch (entryKey(current())) {
        case 'D': {
            MailService* mail = ui_.mailService();
            return mail && mail->openDemo() ? CHOICE_OPENED : CHOICE_FAILED;
        }
        case 'F': {
            // This list is taken as it stands, whereas packets and replies are rebuilt before they
            // are counted.
            ListWindow* files = ui_.list(State::Files);
            if (files && files->count() > 0) {
                ui_.switchTo(State::Files);
                return CHOICE_LIST;
            }
            return CHOICE_NO_FILES;
        }
        case 'P': {
            ListWindow* packets = ui_.list(State::Packets);
            if (packets) packets->rebuild();
            if (packets && packets->count() > 0) {
                ui_.switchTo(State::Packets);
                return CHOICE_LIST;
            }
            // With no packets the reply manager is selected instead, just as if R had been
            // pressed.
            if (store_.getBool(Opt::CallReplyMgr)) {
                handleKey('R');
                return CHOICE_LIST;
            }
            return CHOICE_NO_PACKETS;
        }
        case 'R': {
            ListWindow* replies = ui_.list(State::ReplyManager);
            if (replies) replies->rebuild();
            if (!replies || replies->count() == 0) return CHOICE_NO_REPLY_INFO;
            ui_.switchTo(State::ReplyManager);
            return CHOICE_LIST;
        }
    }
    return CHOICE_LIST;
}

}  // namespace tessa
