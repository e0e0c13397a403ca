// The main driver of SOUP packets.
#include "drivers/soup/soup_driver.h"

#include <algorithm>
#include <unistd.h>
#include <unordered_set>

#include "app/fatal_error.h"
#include "app/options.h"
#include "app/paths.h"

#include "text/internet_header.h"
#include "text/letter_charset.h"
#include "text/mime.h"
#include "text/service_files.h"

#include "core/area_header.h"
#include "core/driver_set.h"
#include "core/letter_header.h"
#include "core/mail_manager.h"
#include "core/net_address.h"
#include "core/progress.h"

#include "drivers/reply_files.h"
#include "drivers/soup/soup_areas.h"
#include "drivers/soup/soup_records.h"

namespace tessa::soup {

namespace {

// AREAS and COMMANDS are small text files; nothing sound comes near this.
constexpr std::size_t CONTROL_FILE_LIMIT = 16u << 20;

// Folds ASCII letters only, so keys do not depend on the locale and other bytes stay as they are.
std::string asciiLower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

std::optional<std::string> readListedFile(const DirList& listing, const ListedNames& names,
                                          std::string_view name) {
    // A file that is not listed and one that cannot be read both come back as nothing; callers
    // cannot tell them apart. The listed spelling, not NAME, forms the path, since the file system
    // may distinguish case.
    const std::string* listed = names.find(name);
    if (!listed) return std::nullopt;
    return readFileBytes(joinPath(listing.path(), *listed), CONTROL_FILE_LIMIT);
}

}  // namespace

// Names are kept twice, as listed and folded to lower case. When both "AREAS" and "areas" are
// listed, each is still found by its exact spelling, and another spelling such as "Areas" gets the
// one listed first.
ListedNames::ListedNames(const DirList& listing) {
    for (const DirList::Entry& entry : listing.entries()) {
        exact_.insert(entry.name);
        folded_.emplace(asciiLower(entry.name), entry.name);  // the first one stays
    }
}

// The exact spelling wins over a folded match. The result points to a string held by this object,
// so it must not be used after the object is gone. Null means the name is not plain or not listed.
const std::string* ListedNames::find(std::string_view name) const {
    if (!isPlainName(name)) return nullptr;
    const std::string key(name);
    if (auto it = exact_.find(key); it != exact_.end()) return &*it;
    if (auto it = folded_.find(asciiLower(name)); it != folded_.end()) return &it->second;
    return nullptr;
}

SoupDriver::SoupDriver(const DriverContext& context)
    : PacketDriverBase(context.mgr), context_(context), names_(context.listing) {
    hasPersonalArea_ = context.personalArea();
}

Result<void> SoupDriver::open() {
    Options& opts = context_.options;
    const std::string user(opts.text(Opt::UserName));
    opts.set(Opt::LoginName, user.c_str());
    opts.set(Opt::AliasName, user.c_str());
    // Cleared before readCommands, which puts the host name here when COMMANDS has one; the other
    // order would wipe it out.
    opts.set(Opt::SysopName, "");
    opts.set(Opt::SystemName, "Usenet offline");
    opts.set(Opt::FixedCharset, "N");
    // Must be set before readAreas, because the scan of each area uses it to find the personal
    // letters.
    isPersonal_ = opts.text(Opt::IsPersonal);

    // Decides offlineConfig_, on which the subscription area below depends.
    readCommands();
    areas_.clear();
    personal_.clear();
    // PERSONAL has to be the first area: its count is stored in areas_[0] further down, once the
    // scans have filled personal_.
    if (hasPersonalArea_) {
        Area personal;
        personal.name = "PERSONAL";
        personal.isPersonal = true;
        areas_.push_back(std::move(personal));
    }
    // This area gets no prefix, which is how the rest of the driver tells it from an area with a
    // message file.
    if (offlineConfig_) {
        Area subscription;
        subscription.name = SUBSCRIPTION_AREA_NAME;
        areas_.push_back(std::move(subscription));
    }
    // The areas are scanned as they are read; the pseudo-areas have no letters.
    if (Result<void> read = readAreas(); !read) return read;
    // Set only after every area was read; it includes the pseudo-areas and bounds the walk of
    // nextArea.
    areaCount_ = static_cast<int>(areas_.size());
    if (hasPersonalArea_) areas_[0].personalCount = static_cast<int>(personal_.size());

    if (context_.serviceKind != ServiceKind::ReplyInfo) {
        const std::string names[] = {INFO_FILE, LIST_FILE};
        bulletinList_ = bulletinFiles(context_.listing, names, 0);
    }
    return {};
}

void SoupDriver::readCommands() {
    // The default holds when COMMANDS is absent or unreadable, so such a packet still gets the
    // subscription area.
    offlineConfig_ = true;
    std::optional<std::string> bytes = readListedFile(context_.listing, names_, COMMANDS_FILE);
    if (!bytes) return;
    CommandsInfo info = parseCommands(*bytes);
    offlineConfig_ = info.offlineConfig;
    if (info.hostname) context_.options.set(Opt::SysopName, info.hostname->c_str());
}

Result<void> SoupDriver::readAreas() {
    std::optional<std::string> bytes = readListedFile(context_.listing, names_, AREAS_FILE);
    if (!bytes) return failed("Could not open areas file.");
    // Counts only the lines that become areas, from 1. Skipped duplicates use up no number, and
    // the pseudo-areas have none.
    int number = 0;
    std::unordered_set<std::string> used;
    for (AreasLine& line : parseAreas(*bytes)) {
        // A message file belongs to one area: a packet naming it again would only make the
        // scan read it once more for every such line.
        const char* extension =
            line.messageType == TYPE_INDEX_ONLY ? INDEX_EXTENSION : MESSAGE_EXTENSION;
        // Comparing the listed file name rather than the prefix catches lines that differ only in
        // letter case but lead to the same file. A file that is not listed passes on to
        // openMessageFile, whose error ends the opening.
        if (const std::string* listed = names_.find(joinExtension(line.prefix, extension))) {
            if (!used.insert(*listed).second) continue;
        }
        Area area;
        area.numberText = std::to_string(++number);
        area.prefix = std::move(line.prefix);
        area.name = std::move(line.name);
        area.messageType = line.messageType;
        area.indexType = line.indexType;
        area.isMail = line.isMail;
        areas_.push_back(std::move(area));
        // Every message file must be there before anything is shown; the one just opened is
        // scanned while it is open.
        const int index = static_cast<int>(areas_.size()) - 1;
        if (Result<void> opened = openMessageFile(index); !opened) return opened;
        // False comes back only when the reading was stopped; an area without letters is no
        // failure.
        if (!scanArea(index)) return failed(ERR_STOPPED);
    }
    return {};
}

// Maps the message file of AREA. Only one file is mapped at a time, so a view of another area's
// bytes must not be used after this call. Calling it again for the mapped area costs nothing.
Result<void> SoupDriver::openMessageFile(int area) {
    if (area == mappedArea_) return {};
    // Closing first leaves mappedArea_ at -1 when a step below fails, so a later call does not
    // take the old area for mapped.
    closeMessageFile();
    const Area& owner = areas_[static_cast<std::size_t>(area)];
    // A pseudo-area has no file; scanArea treats this failure as an area without letters.
    if (!owner.prefix) return failed("");
    const bool index = owner.messageType == TYPE_INDEX_ONLY;
    const char* extension = index ? INDEX_EXTENSION : MESSAGE_EXTENSION;
    auto failure = [&](const char* verb) {
        char text[96];
        // The prefix comes from the packet and may have any length up to the line limit; at most
        // 20 characters of it are shown, and snprintf keeps the text within its buffer.
        std::snprintf(text, sizeof text, "Could not %s %.20s.%s file.", verb, owner.prefix->c_str(),
                      extension);
        return failed(text);
    };
    const std::string* listed = names_.find(joinExtension(*owner.prefix, extension));
    if (!listed) return failure("find");
    if (!map_.open(joinPath(context_.listing.path(), *listed), MappedFile::Links::Refuse))
        return failure("open");
    mappedArea_ = area;
    // The count of released bytes belongs to one mapping and starts again with each new file.
    released_ = 0;
    return {};
}

// Releases the mapped bytes up to OFFSET, remembering how far it got so that no range is released
// twice on the way forward. After 4096, a call with 12288 releases 4096 to 12288. A smaller offset
// means reading began again further up, so the range starts at 0 once more. Released bytes are
// still read later, as by the personal test after the scan.
void SoupDriver::releaseBefore(std::size_t offset) {
    if (offset < released_) released_ = 0;
    map_.release(released_, offset);
    released_ = offset;
}

void SoupDriver::closeMessageFile() {
    map_.close();
    // -1 equals no area index, so the next openMessageFile has to map again.
    mappedArea_ = -1;
}

// Fills the letters, header line slots and personal letters of one area. False means the user
// stopped it, and then the letters found so far are not processed further.
bool SoupDriver::scanArea(int area) {
    Area& owner = areas_[static_cast<std::size_t>(area)];
    if (!openMessageFile(area)) return true;  // a pseudo-area: no file, no letters
    const std::string_view bytes = mapped();
    const char* extension =
        owner.messageType == TYPE_INDEX_ONLY ? INDEX_EXTENSION : MESSAGE_EXTENSION;
    ProgressReport report(mgr_ ? mgr_->progressSink() : nullptr,
                          "Reading " + joinExtension(*owner.prefix, extension), bytes.size(),
                          ProgressUnit::Bytes, true);
    // The pages behind the scan and the personal test go as they pass, so a large message
    // file is never resident whole.
    owner.letters = scanMessageFile(bytes, owner.messageType, owner.indexType,
                                    [this, &report](std::uint64_t pos) {
                                        releaseBefore(pos);
                                        return report.step(pos);
                                    });
    if (report.stopped()) return false;
    // -1 stands for a header not parsed yet; nextLetter or headerLinesOf puts in the count when it
    // becomes known.
    owner.headerLines.assign(owner.letters.size(), -1);
    if (!isPersonal_.empty()) {
        for (std::size_t i = 0; i < owner.letters.size(); ++i) {
            const Locator& letter = owner.letters[i];
            // Runs for letters 0, 256, 512 and so on. At letter 0 the offset usually lies behind
            // the point the scan reached, which makes releaseBefore start over.
            if ((i & 0xFF) == 0) releaseBefore(letter.offset);
            if (letter.length == 0) continue;
            // In a mail area every letter with content counts as personal, and its text is not
            // searched; only news letters are tested for the name.
            if (owner.isMail || mentions(bytes.substr(letter.offset, letter.length), isPersonal_)) {
                // The pair leads nextLetter back to the letter in its own area. Areas are scanned
                // one after another, so the pairs are in area order.
                personal_.push_back({area, static_cast<int>(i)});
                ++owner.personalCount;
            }
        }
    }
    // The scan read the file once from start to end; its pages are not needed again soon.
    map_.release(0, bytes.size());
    return true;
}

std::unique_ptr<AreaHeader> SoupDriver::nextArea() {
    if (areaIndex_ >= areaCount_) return nullptr;
    const int index = areaIndex_++;
    const Area& area = areas_[static_cast<std::size_t>(index)];
    const int global = index + MAIN_FIRST_AREA;
    if (area.isPersonal) {
        // All letters of PERSONAL are personal, so one number serves as both the total and the
        // personal count.
        const int count = static_cast<int>(personal_.size());
        return std::make_unique<AreaHeader>(
            mgr_, global, "PERS", "PERSONAL", "Letters addressed to you", "SOUP Personal",
            AREA_PERSONAL_FLAGS, count, count, SOUP_NAME_LENGTH, SOUP_SUBJECT_LENGTH);
    }
    int flags = area.isMail ? AREA_NETMAIL | AREA_FIXED | AREA_INTERNET | AREA_LATIN1
                            : AREA_INTERNET | AREA_LATIN1;
    // Only the subscription area gets here without a prefix, as PERSONAL has returned above.
    flags |= area.prefix ? AREA_ACTIVE : AREA_PERSONAL;
    return std::make_unique<AreaHeader>(mgr_, global, area.numberText, area.name, area.name, "SOUP",
                                        flags, static_cast<int>(area.letters.size()),
                                        area.personalCount, SOUP_NAME_LENGTH, SOUP_SUBJECT_LENGTH,
                                        AreaTexts::MaybeUtf8);
}

int SoupDriver::letterCount() {
    if (currentArea_ < 0 || currentArea_ >= areaCount_) return 0;
    const Area& area = areas_[static_cast<std::size_t>(currentArea_)];
    // The PERSONAL area has no letters of its own; its size is that of the list of pairs.
    return area.isPersonal ? static_cast<int>(personal_.size())
                           : static_cast<int>(area.letters.size());
}

// Checks against the letters an area itself holds. PERSONAL holds none, so no index is valid
// there; callers must pass the letter's real area, which nextLetter puts into the header.
bool SoupDriver::validLetter(int area, int index) const {
    return area >= 0 && area < static_cast<int>(areas_.size()) && index >= 0 &&
           static_cast<std::size_t>(index) < areas_[static_cast<std::size_t>(area)].letters.size();
}

std::unique_ptr<LetterHeader> SoupDriver::nextLetter() {
    if (letterIndex_ >= letterCount()) return nullptr;
    int area = currentArea_;
    int index = letterIndex_++;
    // For PERSONAL, the pair replaces both area and index. With the pair {2, 5} first in the list,
    // the first call builds the header of letter 5 in area 2, numbered 6, and not of letter 0 in
    // PERSONAL.
    if (areas_[static_cast<std::size_t>(area)].isPersonal) {
        const AreaLetter& pair = personal_[static_cast<std::size_t>(index)];
        area = pair.area;
        index = pair.letter;
    }
    // A walk through PERSONAL can cross from one message file to another, so the file is checked
    // for every letter. As the pairs are in area order, it is mapped anew only where the area
    // changes.
    if (Result<void> opened = openMessageFile(area); !opened) fatalError(opened.error().text);
    Area& owner = areas_[static_cast<std::size_t>(area)];
    const Locator& letter = owner.letters[static_cast<std::size_t>(index)];
    const std::string_view bytes = mapped();
    // A message file is never resident whole while the letter list reads it: every 256th
    // letter, the pages of the letters before it go.
    if ((letterIndex_ & 0xFF) == 0) releaseBefore(letter.offset);

    std::string from, to, subject, date;
    NetAddress address;
    bool hasAddress = false;
    bool latin1 = true;
    std::optional<std::string> messageId, references, replyAddress, followupTo;
    if (owner.messageType == TYPE_INDEX_ONLY) {
        IndexFields fields =
            parseIndexLine(lineAt(bytes, letter.offset), owner.indexType == INDEX_FULL);
        subject = std::move(fields.subject);
        date = std::move(fields.date);
        // The parts are applied to fields.from again below, so that string must stay in place
        // while subject and date are moved out.
        AddressParts parts = splitAddress(fields.from);
        from = std::string(parts.name(fields.from));
        if (parts.addressLength > 0) {
            address.set(parts.address(fields.from));
            hasAddress = true;
        }
        messageId = std::move(fields.messageId);
        references = std::move(fields.references);
        // The area name serves as the newsgroup for follow-ups to index-only letters.
        followupTo = owner.name;
    } else {
        InternetHeader header =
            parseInternetHeader(bytes.substr(letter.offset, letter.length), latin1);
        // Kept so that letterText need not parse the same header a second time.
        owner.headerLines[static_cast<std::size_t>(index)] = header.lines;
        from = header.fromName.value_or("");
        if (header.fromAddress) {
            address.set(std::string_view(*header.fromAddress));
            hasAddress = true;
        }
        to = header.toName.value_or("");
        subject = header.subject.value_or("");
        date = header.date.value_or("");
        replyAddress = std::move(header.replyTo);
        // Without a Followup-To, an answer goes to the groups the letter was posted in.
        followupTo =
            header.followupTo ? std::move(header.followupTo) : std::move(header.newsgroups);
        messageId = std::move(header.messageId);
        references = std::move(header.references);
    }
    // Builds the references for an answer. Mail keeps only the letter's own ID. News appends it to
    // the chain: "<a> <b>" with the ID "<c>" gives "<a> <b> <c>". A news letter without an ID
    // keeps its references unchanged.
    if (owner.isMail) {
        references = std::move(messageId);
    } else if (references && messageId) {
        references = *references + " " + *messageId;
    } else if (messageId) {
        references = std::move(messageId);
    }
    // The area and index given here are the real ones, also on a walk through PERSONAL, so that
    // letterText finds the letter by them.
    return std::make_unique<LetterHeader>(mgr_, index, from, to, subject, date, index + 1, 0, area,
                                          owner.isMail ? ATTR_PRIVATE : 0, latin1,
                                          hasAddress ? &address : nullptr, std::move(replyAddress),
                                          std::move(followupTo), std::move(references), this);
}

// The number of header lines, parsed on first need and then taken from the slot. It reads the
// current mapping, so the file of AREA must be open already, as letterText makes sure.
int SoupDriver::headerLinesOf(int area, int index) {
    Area& owner = areas_[static_cast<std::size_t>(area)];
    std::int32_t& lines = owner.headerLines[static_cast<std::size_t>(index)];
    if (lines < 0) {
        const Locator& letter = owner.letters[static_cast<std::size_t>(index)];
        bool latin1 = true;
        // The slot is a reference into headerLines, so this assignment also stores the count for
        // later calls.
        lines = parseInternetHeader(mapped().substr(letter.offset, letter.length), latin1).lines;
    }
    return lines;
}

// Returns a reference to the shared buffer; the next call overwrites the text, so a caller that
// needs it longer must copy it.
const std::string& SoupDriver::letterText(int area, int index, LetterHeader& header) {
    textBuffer_.clear();
    if (!validLetter(area, index)) return textBuffer_;
    Area& owner = areas_[static_cast<std::size_t>(area)];
    if (owner.messageType == TYPE_INDEX_ONLY) {
        // An index-only area has no message text at all, so this fixed text is shown and no file
        // is opened.
        textBuffer_ = NO_BODY_TEXT;
        return textBuffer_;
    }
    if (Result<void> opened = openMessageFile(area); !opened) fatalError(opened.error().text);
    const Locator& letter = owner.letters[static_cast<std::size_t>(index)];
    const std::string_view bytes = mapped().substr(letter.offset, letter.length);
    // The header and the empty line behind it become kludge lines, which the viewer hides.
    int marked = headerLinesOf(area, index) + 1;
    // Room for the bytes and one mark per header line, so the loop does not have to grow the
    // buffer.
    textBuffer_.reserve(bytes.size() + static_cast<std::size_t>(marked) + 2);
    bool lineStart = true;
    for (char c : bytes) {
        // With three header lines MARKED is 4: those lines and the empty one each get the mark,
        // and the fifth line is the first visible one.
        if (lineStart && marked > 0) {
            textBuffer_ += '\x01';
            --marked;
        }
        // A zero byte becomes a blank, so the text holds none that could end it early as a C
        // string.
        textBuffer_ += c == '\0' ? ' ' : c;
        lineStart = c == '\n';
    }
    // Cuts blanks and line ends from the end only. The marks are not among the cut characters, so
    // "Subject: x\n\n" keeps the mark of its empty line and loses just the line end behind it.
    const std::size_t keep = textBuffer_.find_last_not_of(" \r\n");
    textBuffer_.resize(keep == std::string::npos ? 0 : keep + 1);

    // Judged on the finished text, so this must come after the marking and trimming.
    header.setTextEncoding(letterTextEncoding(textBuffer_, '\x01', header.latin1(), true));
    return textBuffer_;
}

void SoupDriver::initStatuses(StatusTable& table) {
    initStatusesFromList(table, firstArea(), personal_);
}

int SoupDriver::readStatuses(StatusTable& table) {
    // When the status file cannot be read, the table starts from the personal letters found by the
    // scan.
    if (!readStatusFile(table, firstArea(), context_.listing, STATUS_FILE)) initStatuses(table);
    // With no name to look for, the scan marks no letter as personal, so that status is left out
    // of the result.
    return isPersonal_.empty() ? STATUS_ALL & ~STATUS_PERSONAL : STATUS_ALL;
}

Result<std::string> SoupDriver::writeStatuses(const StatusTable& table) {
    return writeStatusFile(table, firstArea(), STATUS_FILE, false);
}

std::string SoupDriver::baseName() {
    const bool replyInfo = context_.serviceKind == ServiceKind::ReplyInfo;
    std::string base =
        baseName8(context_.options.text(replyInfo ? Opt::ReplyInfoName : Opt::PacketName));
    // The base names the reply packet and the reply information; a packet opened as a
    // directory has no packet name.
    return isPlainName(base) ? base : std::string("soup");
}

const std::string& SoupDriver::areaName(int area) const {
    // Gives the reference for an area outside the list something that outlives the call.
    static const std::string none;
    if (area < 0 || area >= static_cast<int>(areas_.size())) return none;
    return areas_[static_cast<std::size_t>(area)].name;
}

bool SoupDriver::areaIsMail(int area) const {
    return area >= 0 && area < static_cast<int>(areas_.size()) &&
           areas_[static_cast<std::size_t>(area)].isMail;
}

bool SoupDriver::isSubscriptionArea(int area) const {
    // Neither pseudo-area has a prefix, so PERSONAL must be ruled out separately.
    return area >= 0 && area < static_cast<int>(areas_.size()) &&
           !areas_[static_cast<std::size_t>(area)].isPersonal &&
           !areas_[static_cast<std::size_t>(area)].prefix;
}

int SoupDriver::findAreaByName(std::string_view name) const {
    // The first area of that name wins, letter case ignored; -1 when there is none.
    for (int a = firstArea(); a < static_cast<int>(areas_.size()); ++a)
        if (equalNoCase(areas_[static_cast<std::size_t>(a)].name, name)) return a;
    return -1;
}

int SoupDriver::findAreaByKind(bool isMail) const {
    // Returns the first area of the wanted kind in list order, or -1, which callers must check
    // before using it as an index.
    for (int a = firstArea(); a < static_cast<int>(areas_.size()); ++a)
        if (areas_[static_cast<std::size_t>(a)].isMail == isMail) return a;
    return -1;
}

}  // namespace tessa::soup
