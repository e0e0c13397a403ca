// The reply-information manager: the systems whose reply information is stored, so that their
// replies can be edited again without the packet; deleting the information and reply packets.
#include "ui/reply_manager_list.h"

#include <cstdio>
#include <unistd.h>

#include "app/files.h"
#include "app/paths.h"

#include "core/archiver.h"
#include "core/dir_list.h"
#include "core/mail_manager.h"

#include "ui/color_scheme.h"
#include "ui/display_text.h"
#include "ui/keys.h"
#include "ui/list_pattern.h"

namespace tessa {
namespace {

// Lists the reply information files of one directory and lets the user open or delete them.
// rebuild reads and sorts the directory and keeps in valid_ the positions of the files whose
// header the archiver can read. A source number is an index into valid_; sourceOf turns a list row
// into one, and nameOf, baseOf and replyPacketPath derive the file name, its base and the reply
// packet from it. Deleting and changing the order both end in rebuild, after which earlier source
// numbers no longer hold.
enum Action : int { KILL, ORDER };

constexpr KeyBinding kReplyManagerKeys[] = {
    {'A', LIST_ADDRESS_BOOK, "A", ": Addressbook", barSlot(0, 0, 0), BarCondition::Always},
    {'K', KILL, "K", ": Kill file", barSlot(0, 1, 0), BarCondition::Always},
    {'O', ORDER, "O", ": change sort Order", barSlot(0, 2, 0), BarCondition::Always},
    {'Q', -1, "Q", ": Back to service list", barSlot(0, 2, 2), BarCondition::Always},
    {key::Delete, KILL, nullptr, nullptr, NO_SLOT, BarCondition::Always},
    {'|', LIST_FILTER, "|", ": Filter", NO_SLOT, BarCondition::Always},
    {key::Left, LIST_UP, "Left", ": Up one line", NO_SLOT, BarCondition::Always},
    {key::Right, LIST_DOWN, "Right", ": Down one line", NO_SLOT, BarCondition::Always},
};

// Whether PART can be half of a file name without leading to another directory: separators,
// colons, control bytes and two dots in a row are refused, so "A.B" passes and "A..B" does not.
bool plainPart(std::string_view part) {
    if (part.empty() || part == "." || part == "..") return false;
    for (char c : part) {
        // The cast keeps bytes from 0x80 up from turning negative and counting as control bytes.
        if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20) return false;
    }
    return part.find("..") == std::string_view::npos;
}

// Changes ASCII letters only, whatever the locale; other bytes stay.
std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

}  // namespace

std::string replyPacketName(std::string_view base, std::string_view alternative,
                            std::string_view extension) {
    // The alternative base, when there is one, replaces the base. Both parts are cut before the
    // check: "LONGSYSTEM" and "REPX" give "LONGSYST.REP". An empty result means no usable name.
    const std::string_view name = alternative.empty() ? base : alternative;
    const std::string_view b = name.substr(0, 8), e = extension.substr(0, 3);
    if (!plainPart(b) || !plainPart(e)) return std::string();
    return std::string(b) + "." + std::string(e);
}

ReplyManagerList::ReplyManagerList(Interface& ui, Options& store) : ui_(ui), store_(store) {
    const char* order = store.get(Opt::SortSystemsBy);
    // Sorting by name is the default when the option is unset or empty; a value that does not
    // begin with N sorts by date.
    byName_ = !order || !*order || *order == 'N' || *order == 'n';
}

ReplyManagerList::~ReplyManagerList() = default;

// Null while there is no mail service or no manager, so callers test the result.
Archiver* ReplyManagerList::archiver() const {
    MailManager* mgr = ui_.mailService() ? ui_.mailService()->manager() : nullptr;
    return mgr ? &mgr->archiver() : nullptr;
}

int ReplyManagerList::sourceCount() const {
    return static_cast<int>(valid_.size());
}

const std::string& ReplyManagerList::nameOf(int source) const {
    // Two steps: valid_ gives the position in the directory list, which gives the name. SOURCE
    // must be below sourceCount(); nothing checks it here.
    return dir_->entries()[static_cast<std::size_t>(valid_[static_cast<std::size_t>(source)])].name;
}

std::string ReplyManagerList::baseOf(int source) const {
    const std::string& name = nameOf(source);
    // Without a dot find returns npos and the limit of 12 applies; "HOME.X" gives "HOME".
    return name.substr(0, std::min<std::size_t>(name.find('.'), 12));
}

std::string ReplyManagerList::replyPacketPath(int source) const {
    Archiver* a = archiver();
    const char* directory = store_.get(Opt::reply);
    // An empty path stands for every way of having no reply packet, and the mark, the colour and
    // the delete question all rely on that.
    if (!a || !directory) return std::string();
    const std::string& name = nameOf(source);
    const std::string packet =
        replyPacketName(baseOf(source), a->infAlternativeBase(name), a->infReplyExtension(name));
    if (packet.empty()) return std::string();
    // Found ignoring case: formats write their packets in upper case, earlier versions did not.
    const std::optional<std::string> found = findFile(directory, packet);
    return found ? joinPath(directory, *found) : std::string();
}

std::string ReplyManagerList::formatSource(int source, int width) const {
    Archiver* a = archiver();
    const bool mark = store_.getBool(Opt::DrawReplyMark) && !replyPacketPath(source).empty();
    const std::string system = a ? a->infSystemName(nameOf(source)) : std::string();
    // Two characters for the mark, 8 for the name, 3 blanks, 48 for the system and one blank make
    // 62, the list width set in open.
    std::string line = std::string(1, mark ? '~' : ' ') + ' ' +
                       fitColumn(upper(baseOf(source)), 8) + "   " + fitColumn(system, 48) + ' ';
    return fitColumn(line, width);
}

std::string ReplyManagerList::formatEntry(int index, int width) const {
    return formatSource(sourceOf(index), width);
}

bool ReplyManagerList::sourceMatches(int source, std::string_view pattern) const {
    Archiver* a = archiver();
    const ListPattern p = parseListPattern(pattern);
    std::vector<bool> fields = {
        listPatternMatches(baseOf(source), pattern),
        listPatternMatches(a ? a->infSystemName(nameOf(source)) : "", pattern)};
    // The mark can be searched for only while it is drawn; "~" then finds the systems with a reply
    // packet.
    if (store_.getBool(Opt::DrawReplyMark))
        fields.push_back(
            listPatternMatches(replyPacketPath(source).empty() ? "  " : "~ ", pattern));
    bool any = false, all = true;
    for (bool f : fields) {
        any = any || f;
        all = all && f;
    }
    // A negated pattern must hold in every field, or a row with the word in one column would stay
    // because the other column lacks it.
    return p.negated ? all : any;
}

Attr ReplyManagerList::entryAttr(int index) const {
    return colorOf(replyPacketPath(sourceOf(index)).empty() ? Opt::ReplyMgrList
                                                            : Opt::ReplyMgrListPacket);
}

void ReplyManagerList::rebuild() {
    const char* directory = store_.get(Opt::inf);
    Archiver* a = archiver();
    // Leaves the earlier list and built_ as they are, so open tries again next time.
    if (!directory || !a) return;
    dir_ = std::make_unique<DirList>(directory);
    // Sorted before valid_ is filled, because valid_ holds positions in the sorted list.
    dir_->sort(byName_ ? SORT_BY_NAME : SORT_BY_DATE_NEWEST);
    valid_.clear();
    for (int i = 0; i < dir_->count(); ++i) {
        if (a->readInfHeader(dir_->entries()[static_cast<std::size_t>(i)].name))
            valid_.push_back(i);
    }
    built_ = true;
    rebuildListed();
}

void ReplyManagerList::open() {
    const int lines = ui_.screen().lines(), columns = ui_.screen().columns();
    // The box is 3 lines higher than the list, for two borders and the heading: on 25 lines, 10
    // against 7.
    setGeometry(lines - 18, 62);
    box_ = std::make_unique<ListBox>(lines - 15, 64, 9, (columns - 64) / 2,
                                     colorOf(Opt::ReplyMgrListBorder), nullptr, 0, 3, 2, 3);
    ShadowWindow& frame = box_->frame();
    frame.setAttr(colorOf(Opt::ReplyMgrListHeader));
    frame.putText(1, 3, "System");
    if (store_.getBool(Opt::DrawSortMark) && byName_) {
        frame.putByte(1, 9, '(');
        frame.putByte(1, 10, 0x19);
        frame.putByte(1, 11, ')');
    }
    frame.setAttr(colorOf(Opt::ReplyMgrListBorder));
    // The directory is read at the first opening only; later openings show the same list until a
    // deletion or a change of order rebuilds it.
    if (!built_) rebuild();
    drawFilterMark(width());
    box_->stage(true);
    forceRedraw();
    draw();
}

void ReplyManagerList::dropFilter() {
    if (filter()) clearFilter();
}

bool ReplyManagerList::openChosen() {
    MailManager* mgr = ui_.mailService() ? ui_.mailService()->manager() : nullptr;
    if (!mgr || !dir_ || count() == 0) return false;
    return mgr->openReplyInfo(nameOf(sourceOf(current())));
}

std::span<const KeyBinding> ReplyManagerList::keyTable() const {
    return kReplyManagerKeys;
}

void ReplyManagerList::remove() {
    Archiver* a = archiver();
    MailManager* mgr = ui_.mailService() ? ui_.mailService()->manager() : nullptr;
    if (!a || !mgr || !dir_ || count() == 0) return;
    const int source = sourceOf(current());
    const std::string name = nameOf(source);
    const std::string base = baseOf(source);
    // The path depends on what the archiver tells about this file, so it is worked out before
    // deleteInf.
    const std::string packet = replyPacketPath(source);
    enum { SYSTEM, REPLY, BOTH, QUIT } choice = SYSTEM;
    const bool asked = !packet.empty();
    if (asked) {
        static constexpr const char* kWhich[] = {"System", "Reply", "Both", "Quit"};
        // The answers count down from the left: System is 3, Reply 2, Both 1. Anything else leaves
        // with nothing deleted.
        switch (ui_.query("Which files do you want to delete?", kWhich)) {
            case 3:
                choice = SYSTEM;
                break;
            case 2:
                choice = REPLY;
                break;
            case 1:
                choice = BOTH;
                break;
            default:
                return;
        }
    }
    if (choice == SYSTEM || choice == BOTH) {
        // The fixed text takes 41 bytes; with at most 8 of the name, the question mark and the
        // final null that makes 51 of 64.
        char question[64];
        std::snprintf(question, sizeof question, "Do you really want to delete system file %.8s?",
                      upper(base).c_str());
        // A choice made in the first question counts as the confirmation, so the second is put
        // only when there is no reply packet.
        if (asked || ui_.query(question, YES_NO) == 1) {
            a->deleteInf(name);
            const std::string marks = joinPath(dir_->path(), mgr->markFileName(base.c_str()));
            if (::access(marks.c_str(), F_OK) == 0 &&
                ui_.query("Information about marked areas exists. Delete it, too?", YES_NO) == 1)
                ::unlink(marks.c_str());
            beforeRemove();
        } else {
            choice = QUIT;
        }
    }
    if ((choice == REPLY || choice == BOTH) && !packet.empty()) ::unlink(packet.c_str());
    rebuild();
}

KeyResult ReplyManagerList::handleKey(int key) {
    const KeyBinding* b = findKey(kReplyManagerKeys, key);
    if (!b) return KeyResult::Ignored;
    switch (b->action) {
        case KILL:
            remove();
            // Read after remove has rebuilt the list. With no row left the filter is dropped and
            // the service list takes over.
            if (count() > 0) {
                ui_.redrawState(true);
            } else {
                clearFilter();
                ui_.switchTo(State::Services);
            }
            break;
        case ORDER:
            // Switches the order for this list object only; the stored option is not changed.
            byName_ = !byName_;
            rebuild();
            ui_.redrawState(true);
            break;
    }
    return KeyResult::Handled;
}

}  // namespace tessa
