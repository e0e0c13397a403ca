// Reading a Hippo packet: open, areas, letter headers and texts, statuses.
#include "drivers/hippo/hippo_driver.h"

#include <algorithm>

#include "app/options.h"
#include "app/paths.h"

#include "text/fidonet_text.h"
#include "text/service_files.h"

#include "core/area_header.h"
#include "core/dir_list.h"
#include "core/letter_header.h"
#include "core/mail_manager.h"

#include "drivers/hippo/hippo_records.h"
#include "drivers/reply_files.h"

namespace tessa::hippo {
namespace {

// Data files larger than this are read only this far.
constexpr std::size_t kFileLimit = std::size_t{1} << 30;

}  // namespace

// The personal area, when the context asks for one, takes local number 0 and moves the packet
// areas up by one. firstArea_ is that shift: it converts between local area numbers and positions
// in index_.areas.
HippoDriver::HippoDriver(const DriverContext& context)
    : PacketDriverBase(context.mgr), context_(context) {
    hasPersonalArea_ = context.personalArea();
    firstArea_ = hasPersonalArea_ ? 1 : 0;
}

Result<void> HippoDriver::open() {
    Options& opts = context_.options;
    const std::string user(opts.text(Opt::UserName));
    opts.set(Opt::LoginName, user.c_str());
    opts.set(Opt::AliasName, user.c_str());
    // Cleared before the file is read, so a failed open leaves both names empty instead of holding
    // earlier values.
    opts.set(Opt::SysopName, "");
    opts.set(Opt::SystemName, "");
    opts.set(Opt::FixedCharset, "N");

    DirList& listing = context_.listing;
    const char* found = listing.find(".hd");
    // A missing file and a failed read both end as an empty optional and give the same error
    // below.
    std::optional<std::string> bytes =
        found ? readFileBytes(joinPath(listing.path(), found), kFileLimit) : std::nullopt;
    if (!bytes) return failed("Could not open data file.");
    dataFile_ = found;
    // Cut at the first dot and at 8 characters, whichever comes first: "longpacket.hd" gives
    // "longpack", "ab.c.hd" gives "ab".
    baseName_ = dataFile_.substr(0, std::min<std::size_t>(dataFile_.find('.'), 8));
    // The index holds offsets into data_, and letters are parsed from it again on demand, so data_
    // must not change once it has been parsed.
    data_ = std::move(*bytes);

    index_ = parseDataFile(data_, user, context_.options.text(Opt::UpperLower));
    opts.set(Opt::SystemName, index_.systemName.c_str());
    opts.set(Opt::SysopName, index_.sysopName.c_str());
    if (index_.address) userAddress_.set(std::string_view(*index_.address));
    // Counts the personal area too: 5 packet areas behind a personal one make 6, with local
    // numbers 0 to 5.
    areaCount_ = static_cast<int>(index_.areas.size()) + firstArea_;
    return {};
}

bool HippoDriver::isLatin1() {
    const char* charset = context_.options.get(Opt::ConsoleCharset);
    return charset && (charset[0] == 'L' || charset[0] == 'l');
}

const HippoArea* HippoDriver::packetArea(int area) const {
    // With a personal area, local number 0 becomes -1 here and yields null, so callers have to
    // handle that area themselves.
    int i = area - firstArea_;
    if (i < 0 || i >= static_cast<int>(index_.areas.size())) return nullptr;
    return &index_.areas[static_cast<std::size_t>(i)];
}

int HippoDriver::areaFlags(std::size_t i) {
    int flags = index_.areas[i].flags;
    // Without an Info block nothing says what the user reads: every area counts as subscribed.
    if (!index_.infoSeen) flags |= AREA_ACTIVE;
    if (isLatin1()) flags |= AREA_LATIN1;
    return flags;
}

std::unique_ptr<AreaHeader> HippoDriver::nextArea() {
    int area = areaIndex_++;
    if (area >= areaCount_) return nullptr;
    // Three numberings meet here: the global number is the local one plus MAIN_FIRST_AREA, and the
    // position in index_.areas is the local one minus firstArea_.
    int global = area + MAIN_FIRST_AREA;
    if (isPersonalArea(area)) {
        // Passed as both the letter total and the personal count, since the list holds nothing but
        // letters to the user.
        int personal = static_cast<int>(index_.personal.size());
        return std::make_unique<AreaHeader>(
            mgr_, global, "PERS", "PERSONAL", "Letters addressed to you", "Hippo Personal",
            AREA_PERSONAL_FLAGS, personal, personal, HIPPO_NAME_MAX, HIPPO_SUBJECT_MAX);
    }
    std::size_t i = static_cast<std::size_t>(area - firstArea_);
    const HippoArea& a = index_.areas[i];
    return std::make_unique<AreaHeader>(mgr_, global, "", a.name, a.name, "Hippo", areaFlags(i),
                                        static_cast<int>(a.letters.size()), a.personalCount,
                                        HIPPO_NAME_MAX, HIPPO_SUBJECT_MAX);
}

int HippoDriver::letterCount() {
    if (isPersonalArea(currentArea_)) return static_cast<int>(index_.personal.size());
    const HippoArea* a = packetArea(currentArea_);
    return a ? static_cast<int>(a->letters.size()) : 0;
}

std::unique_ptr<LetterHeader> HippoDriver::nextLetter() {
    int area = currentArea_;
    int index = letterIndex_;
    if (isPersonalArea(currentArea_)) {
        if (letterIndex_ >= static_cast<int>(index_.personal.size())) return nullptr;
        // The personal area stores references, not letters. Area and index are switched to the
        // letter's real place, and the header carries those, so that letterText can find the text:
        // it has no entry for the personal area itself.
        const HippoPersonal& ref = index_.personal[static_cast<std::size_t>(letterIndex_)];
        area = static_cast<int>(ref.area) + firstArea_;
        index = static_cast<int>(ref.letter);
    }
    const HippoArea* a = packetArea(area);
    if (!a || index < 0 || index >= static_cast<int>(a->letters.size())) return nullptr;
    // Advanced past the bounds checks, so running off the end leaves the position where it was. In
    // the personal area it counts list entries, while index is the letter's number in its real
    // area.
    ++letterIndex_;
    HippoLetter l = parseLetter(data_, a->letters[static_cast<std::size_t>(index)]);
    int attributes = (l.isPrivate ? ATTR_PRIVATE : 0) | (l.received ? ATTR_RECEIVED : 0);
    NetAddress address;
    bool withAddress = false;
    if (a->flags & AREA_NETMAIL) {
        withAddress = true;
        if (a->flags & AREA_INTERNET) {
            // In an Internet mail area the From value is itself the address, so it moves there and
            // the sender's name is left empty.
            address.set(std::string_view(l.from));
            l.from.clear();
        } else {
            parseNetmailAddress(l.subject, userAddress_.zone(), address, attributes);
            if (!l.received) address = userAddress_;
        }
    }
    return std::make_unique<LetterHeader>(mgr_, index, l.from, l.to, l.subject, l.date, l.msgNumber,
                                          l.replyTo, area, attributes, isLatin1(),
                                          withAddress ? &address : nullptr, std::nullopt,
                                          std::nullopt, std::nullopt, this);
}

const std::string& HippoDriver::letterText(int area, int index, LetterHeader& header) {
    // The one buffer is reused and returned by reference: the next call overwrites the text handed
    // out before. An unknown area or index gives an empty text.
    textBuffer_.clear();
    const HippoArea* a = packetArea(area);
    if (!a || index < 0 || index >= static_cast<int>(a->letters.size())) return textBuffer_;
    HippoLetter l = parseLetter(data_, a->letters[static_cast<std::size_t>(index)]);
    textBuffer_ = hippo::letterText(data_, l);
    // Takes utf8Areas_ along so that what is learned from this letter's label is there when
    // hostTakesUtf8 asks about the area.
    setLetterTextEncoding(textBuffer_, header, (a->flags & AREA_INTERNET) != 0, &utf8Areas_);
    return textBuffer_;
}

bool HippoDriver::hostTakesUtf8(int area) {
    // The area comes in as a global number, unlike in letterText, and is made local for the
    // lookup. The personal area finds no packet area and answers false.
    const HippoArea* a = packetArea(area - MAIN_FIRST_AREA);
    if (!a) return false;
    if (a->flags & AREA_INTERNET) return true;
    return utf8Areas_.takes(area, [&]() -> std::optional<std::string> {
        // An area without letters has no label to go by, so the callback reports that there is no
        // text.
        if (a->letters.empty()) return std::nullopt;
        return hippo::letterText(data_, parseLetter(data_, a->letters.front()));
    });
}

void HippoDriver::initStatuses(StatusTable& table) {
    // The personal list is in file order; the status table wants area and letter order.
    std::vector<AreaLetter> personal;
    for (const HippoPersonal& p : index_.personal)
        personal.push_back({static_cast<int>(p.area) + firstArea_, static_cast<int>(p.letter)});
    // Letters in file order as (area, letter) pairs (2,0), (1,0), (1,1) become (1,0), (1,1),
    // (2,0).
    std::sort(personal.begin(), personal.end(), [](const AreaLetter& x, const AreaLetter& y) {
        return x.area != y.area ? x.area < y.area : x.letter < y.letter;
    });
    initStatusesFromList(table, firstArea_, personal);
}

int HippoDriver::readStatuses(StatusTable& table) {
    // When the status file cannot be used, the table falls back to the state of a packet opened
    // for the first time, built from the personal list.
    if (!readStatusFile(table, firstArea_, context_.listing, ".xti")) initStatuses(table);
    return STATUS_ALL;
}

Result<std::string> HippoDriver::writeStatuses(const StatusTable& table) {
    return writeStatusFile(table, firstArea_, baseName_, true);
}

int HippoDriver::globalAreaOfName(std::string_view name) const {
    std::optional<std::size_t> i =
        findArea(index_.areas, name, context_.options.text(Opt::UpperLower));
    // The reverse of packetArea with the global offset added: position 2 behind a personal area is
    // local area 3, returned as 3 + MAIN_FIRST_AREA.
    return i ? static_cast<int>(*i) + firstArea_ + MAIN_FIRST_AREA : 0;
}

}  // namespace tessa::hippo
