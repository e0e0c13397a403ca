// Reading an OMEN packet: open, areas, letter headers and texts, statuses.
#include "drivers/omen/omen_driver.h"

#include <algorithm>

#include "app/byte_order.h"
#include "app/options.h"
#include "app/paths.h"

#include "text/service_files.h"

#include "core/area_header.h"
#include "core/dir_list.h"
#include "core/letter_header.h"
#include "core/mail_manager.h"
#include "core/net_address.h"

#include "drivers/fido_text.h"
#include "drivers/omen/omen_records.h"
#include "drivers/reply_files.h"

namespace tessa::omen {
namespace {

// Packet files larger than this are read only this far.
constexpr std::size_t kFileLimit = std::size_t{1} << 30;

// The whole file of LISTING that matches PATTERN; its name in NAME.
std::optional<std::string> readPacketFile(DirList& listing, const char* pattern,
                                          std::string* name = nullptr) {
    // NAME is set as soon as a file matches, even if reading it then fails, and is left alone when
    // nothing matches.
    const char* found = listing.find(pattern);
    if (!found) return std::nullopt;
    if (name) *name = found;
    return readFileBytes(joinPath(listing.path(), found), kFileLimit);
}

int areaFlags(int omenFlags, bool latin1) {
    int flags = 0;
    if (omenFlags & OMEN_AREA_SELECTED) flags |= AREA_ACTIVE;
    if (omenFlags & OMEN_AREA_NETMAIL) flags |= AREA_NETMAIL;
    // The sense is reversed here: an area without the writable flag becomes read-only, so a record
    // with no flags set can't be written to.
    if (!(omenFlags & OMEN_AREA_WRITABLE)) flags |= AREA_READONLY;
    if (omenFlags & OMEN_AREA_ALIAS) flags |= AREA_ALIAS;
    if (omenFlags & OMEN_AREA_ADDRESS) flags |= AREA_PRIVATE;
    if (latin1) flags |= AREA_LATIN1;
    return flags;
}

}  // namespace

// Driver-local area numbers start with the personal area when there is one. areas_[0] is then
// local area 1, otherwise 0, and firstArea_ is the shift between the two countings.
OmenDriver::OmenDriver(const DriverContext& context)
    : PacketDriverBase(context.mgr), context_(context) {
    hasPersonalArea_ = context.personalArea();
    firstArea_ = hasPersonalArea_ ? 1 : 0;
}

// The system file comes first because the area list, the descriptions and the letter scan all
// depend on it. It and the newmsg file are required; bnames and info may be missing.
Result<void> OmenDriver::open() {
    Options& opts = context_.options;
    const std::string user(opts.text(Opt::UserName));
    opts.set(Opt::LoginName, user.c_str());
    opts.set(Opt::AliasName, user.c_str());
    // Cleared first, so that a packet whose info file is missing or names no sysop doesn't keep
    // the name set before.
    opts.set(Opt::SysopName, "");
    opts.set(Opt::FixedCharset, "N");

    DirList& listing = context_.listing;
    std::optional<std::string> systemBytes = readPacketFile(listing, "system*", &systemFile_);
    std::optional<SystemFile> system =
        systemBytes ? parseSystemFile(asBytes(*systemBytes)) : std::nullopt;
    // The identifier comes from the file's name, not its content, so a readable system file with
    // an unsuitable name still fails to open.
    std::optional<std::string> id = systemIdentifier(systemFile_);
    if (!system || !id) return failed("Could not access system file.");
    systemId_ = *id;
    opts.set(Opt::SystemName, system->systemName.c_str());

    // Sized to the area list beforehand, so that without a bnames file each area still has an
    // entry, an empty one, for the loop below to index. nextArea then shows the area's name
    // instead.
    std::vector<std::optional<std::string>> descriptions(system->areas.size());
    if (std::optional<std::string> bnames = readPacketFile(listing, "bnames*"))
        descriptions = parseAreaDescriptions(*bnames, system->areas.size());
    areas_.clear();
    for (std::size_t i = 0; i < system->areas.size(); ++i)
        areas_.push_back({system->areas[i], descriptions[i], {}, 0});
    areaCount_ = static_cast<int>(areas_.size()) + firstArea_;

    if (std::optional<std::string> info = readPacketFile(listing, "info*")) {
        InfoSettings settings = parseInfo(*info);
        if (settings.sysopName) opts.set(Opt::SysopName, settings.sysopName->c_str());
        latin1_ = settings.latin1;
        selectOn_ = settings.selectOn;
    }

    std::optional<std::string> newmsg = readPacketFile(listing, "newmsg*", &newmsgFile_);
    if (!newmsg) return failed("Could not read newmsg file.");
    // The whole file stays in memory because the locators in letters_ are resolved against it each
    // time a header or text is asked for. newmsg_ and letters_ must therefore be replaced
    // together.
    newmsg_ = std::move(*newmsg);
    letters_ = scanNewmsg(newmsg_, system->areas, user, opts.text(Opt::UpperLower));
    for (std::size_t k = 0; k < letters_.size(); ++k) {
        Area& area = areas_[letters_[k].area];
        if (letters_[k].personal) {
            // The area's current letter count is the index this letter is about to get, so this
            // must come before the push_back below: with three letters already listed, the fourth
            // is noted as letter 3.
            personal_.push_back({static_cast<int>(letters_[k].area) + firstArea_,
                                 static_cast<int>(area.letters.size())});
            ++area.personalCount;
        }
        area.letters.push_back(k);
    }

    const std::string names[2] = {"bullet*", "nfile*"};
    bulletinList_ = bulletinFiles(listing, names, 0);
    return {};
}

// With a personal area, local area 0 gives i = -1 and so null, and local area 1 gives areas_[0].
const OmenDriver::Area* OmenDriver::packetArea(int area) const {
    int i = area - firstArea_;
    if (i < 0 || i >= static_cast<int>(areas_.size())) return nullptr;
    return &areas_[static_cast<std::size_t>(i)];
}

// Turns an area and a letter's position in it into its entry in letters_, which holds the letters
// of all areas mixed in file order. Null for the personal area or an index out of range.
const LetterLocator* OmenDriver::locator(int area, int index) const {
    const Area* a = packetArea(area);
    if (!a || index < 0 || index >= static_cast<int>(a->letters.size())) return nullptr;
    return &letters_[a->letters[static_cast<std::size_t>(index)]];
}

// Hands out one area per call, the personal one first if present, then null. The headers carry
// global numbers, which are the local ones plus MAIN_FIRST_AREA.
std::unique_ptr<AreaHeader> OmenDriver::nextArea() {
    int area = areaIndex_++;
    if (area >= areaCount_) return nullptr;
    int global = area + MAIN_FIRST_AREA;
    if (isPersonalArea(area)) {
        int personal = static_cast<int>(personal_.size());
        return std::make_unique<AreaHeader>(
            mgr_, global, "PERS", "PERSONAL", "Letters addressed to you", "OMEN Personal",
            AREA_PERSONAL_FLAGS, personal, personal, OMEN_NAME_MAX, OMEN_SUBJECT_MAX);
    }
    // Past the personal case, area lies from firstArea_ up to areaCount_ - 1, so packetArea finds
    // an entry and the pointer can be followed.
    const Area& a = *packetArea(area);
    return std::make_unique<AreaHeader>(
        mgr_, global, std::to_string(a.record.number), a.record.name,
        a.description.value_or(a.record.name), "OMEN", areaFlags(a.record.flags, latin1_),
        static_cast<int>(a.letters.size()), a.personalCount, OMEN_NAME_MAX, OMEN_SUBJECT_MAX);
}

int OmenDriver::letterCount() {
    if (isPersonalArea(currentArea_)) return static_cast<int>(personal_.size());
    const Area* a = packetArea(currentArea_);
    return a ? static_cast<int>(a->letters.size()) : 0;
}

// In the personal area letterIndex_ counts through personal_, but the header gets the letter's own
// area and index. letterText can then find the letter, which it couldn't under the personal area's
// number.
std::unique_ptr<LetterHeader> OmenDriver::nextLetter() {
    int area = currentArea_;
    int index = letterIndex_;
    if (isPersonalArea(currentArea_)) {
        if (letterIndex_ >= static_cast<int>(personal_.size())) return nullptr;
        const AreaLetter& ref = personal_[static_cast<std::size_t>(letterIndex_)];
        area = ref.area;
        index = ref.letter;
    }
    const LetterLocator* letter = locator(area, index);
    if (!letter) return nullptr;
    // Advanced only once a letter was found, so further calls at the end of the area keep
    // returning null.
    ++letterIndex_;
    LetterFields f = parseLetter(newmsg_, *letter);
    int attributes = (f.isPrivate ? ATTR_PRIVATE : 0) | (f.received ? ATTR_RECEIVED : 0);
    NetAddress address;
    if (f.address) address.set(std::string_view(*f.address));
    return std::make_unique<LetterHeader>(
        mgr_, index, f.from, f.to, f.subject, f.date, f.msgNumber, f.replyTo, area, attributes,
        latin1_, f.address ? &address : nullptr, std::nullopt, std::nullopt, std::nullopt, this);
}

// The result refers to textBuffer_, which the next call overwrites, so a caller that needs the
// text longer must copy it. An unknown letter gives an empty text.
const std::string& OmenDriver::letterText(int area, int index, LetterHeader& header) {
    textBuffer_.clear();
    const LetterLocator* letter = locator(area, index);
    if (!letter) return textBuffer_;
    // The namespace is needed: inside the class the plain name means this method, which hides the
    // free function.
    textBuffer_ = omen::letterText(newmsg_, *letter);

    correctSenderAddress(textBuffer_, fmptPoint(textBuffer_), header);
    setLetterTextEncoding(textBuffer_, header, false, &utf8Areas_);
    return textBuffer_;
}

// AREA is global here, while locator counts locally, hence the subtraction. The callback supplies
// the area's first letter, or nothing when the area is empty or personal.
bool OmenDriver::hostTakesUtf8(int area) {
    return utf8Areas_.takes(area, [&]() -> std::optional<std::string> {
        const LetterLocator* letter = locator(area - MAIN_FIRST_AREA, 0);
        if (!letter) return std::nullopt;
        return omen::letterText(newmsg_, *letter);
    });
}

void OmenDriver::initStatuses(StatusTable& table) {
    // The personal list is in file order; the status table wants area and letter order.
    std::vector<AreaLetter> sorted = personal_;
    std::sort(sorted.begin(), sorted.end(), [](const AreaLetter& a, const AreaLetter& b) {
        return a.area != b.area ? a.area < b.area : a.letter < b.letter;
    });
    initStatusesFromList(table, firstArea_, sorted);
}

// Statuses saved in the ".xti" file take precedence; the table is filled from the personal letters
// when that file can't be read.
int OmenDriver::readStatuses(StatusTable& table) {
    if (!readStatusFile(table, firstArea_, context_.listing, ".xti")) initStatuses(table);
    return STATUS_ALL;
}

// Needs a successful open, which sets the systemId_ passed on here.
Result<std::string> OmenDriver::writeStatuses(const StatusTable& table) {
    return writeStatusFile(table, firstArea_, systemId_, true);
}

// Undoes the numbering of nextArea: with a personal area, a match at i = 2 is local area 3, plus
// MAIN_FIRST_AREA. When a number occurs twice, the earlier area wins.
int OmenDriver::globalAreaOfNumber(int number) const {
    for (std::size_t i = 0; i < areas_.size(); ++i)
        if (areas_[i].record.number == number)
            return static_cast<int>(i) + firstArea_ + MAIN_FIRST_AREA;
    return 0;
}

}  // namespace tessa::omen
