// The main driver of QWK and QWKE packets.
#include "drivers/qwk/qwk_driver.h"

#include <algorithm>
#include <unistd.h>

#include "app/fatal_error.h"
#include "app/options.h"
#include "app/paths.h"

#include "text/charset.h"
#include "text/fidonet_text.h"
#include "text/letter_charset.h"
#include "text/service_files.h"

#include "core/area_header.h"
#include "core/driver_set.h"
#include "core/letter_header.h"
#include "core/mail_manager.h"
#include "core/progress.h"

#include "drivers/file_bytes.h"
#include "drivers/qwk/qwk_control.h"
#include "drivers/qwk/qwk_index.h"
#include "drivers/qwk/qwk_io.h"
#include "drivers/qwk/qwk_message.h"
#include "drivers/qwk/qwk_records.h"
#include "drivers/qwk/qwk_text.h"

namespace tessa::qwk {

namespace {

// Control files are small; a bigger one is not a control file.
constexpr std::size_t CONTROL_FILE_LIMIT = 16u << 20;
// The walk through messages.dat hands back the pages it has passed every so many bytes, so a
// big packet is never held in memory whole.
constexpr std::uint64_t SCAN_RELEASE_STEP = 16u << 20;

std::optional<std::string> readListed(const DirList& listing, std::string_view name) {
    FilePtr file = listing.open(name, "rb");
    if (!file) return std::nullopt;
    return readWhole(file.get(), CONTROL_FILE_LIMIT);
}

std::string openFailure(const char* name) {
    return std::string("Could not open ") + name + " file.";
}

}  // namespace

// Only the listing and the options are consulted here; no file is opened. A PersonalArea option
// that is set decides about the personal area, otherwise the presence of personal.ndx does.
QwkDriver::QwkDriver(const DriverContext& context)
    : PacketDriverBase(context.mgr), context_(context) {
    isQwke_ = context.listing.entry("toreader.ext") != nullptr;
    const char* personal = context_.options.get(Opt::PersonalArea);
    hasPersonalArea_ = personal ? context_.options.getBool(Opt::PersonalArea)
                                : context.listing.entry("personal.ndx") != nullptr;
    // This comes last because a ReplyInfo service gets no personal area, whatever the option or
    // the index says.
    if (context.serviceKind == ServiceKind::ReplyInfo) hasPersonalArea_ = false;
}

// The order matters: the control files build the area tables that locateLetters fills, and
// messagesSize_ has to be known before any index is read, since it bounds the offsets. Failure at
// any step ends the opening with its message.
Result<void> QwkDriver::open() {
    if (Result<void> control = readControlFiles(); !control) return control;
    const DirList::Entry* messages = context_.listing.entry("messages.dat");
    if (!messages || !messages_.open(joinPath(context_.listing.path(), messages->name),
                                     MappedFile::Links::Refuse))
        return failed(openFailure("messages.dat"));
    messagesSize_ = messages_.data().size();
    // Some BBS packages give the full names and subjects, cut to 25 in the header blocks, in
    // headers.dat.
    if (std::optional<std::string> headers = readListed(context_.listing, "headers.dat"))
        extraHeaders_ = parseHeadersDat(*headers);
    if (!locateLetters()) return failed(ERR_STOPPED);
    areaCount_ = static_cast<int>(areas_.size());
    std::vector<std::string> names(bulletinNames_.begin(), bulletinNames_.end());
    bulletinList_ = bulletinFiles(context_.listing, names, 3);
    return {};
}

Result<void> QwkDriver::readControlFiles() {
    std::optional<std::string> control = readListed(context_.listing, "control.dat");
    std::optional<ControlInfo> info = control ? parseControlDat(*control) : std::nullopt;
    if (!info) return failed(openFailure("control.dat"));

    Options& opts = context_.options;
    opts.set(Opt::SystemName, info->systemName.c_str());
    opts.set(Opt::SysopName, info->sysopName.c_str());
    opts.set(Opt::LoginName, info->userName.c_str());
    // The alias starts out as the login name; an ALIAS line in toreader.ext replaces it further
    // down.
    opts.set(Opt::AliasName, info->userName.c_str());
    opts.set(Opt::FixedCharset, "Y");
    // The BBS id names the reply packet and the status file, so only a plain name will do.
    const char* packetName = opts.get(Opt::PacketName);
    if (!packetName) packetName = opts.get(Opt::ReplyInfoName);
    packetBase_ = packetBaseName(info->bbsId, packetName ? packetName : "");
    bulletinNames_.assign(info->bulletinNames.begin(), info->bulletinNames.end());

    areas_.clear();
    // The personal area has to be entry 0, because readIndexes and scanMessages write to areas_[0]
    // directly. It gets no number here; the other methods know it by a number below 0.
    if (hasPersonalArea_) {
        Area personal;
        personal.numberText = "PERS";
        personal.name = "PERSONAL";
        personal.flags = AREA_PERSONAL_FLAGS;
        areas_.push_back(std::move(personal));
    }
    // This table has one entry for each possible conference number and holds the index into
    // areas_, or -1 for a conference that is not listed. With a personal area and the conferences
    // 0 and 5, entry 0 holds 1 and entry 5 holds 2. scanMessages indexes it straight from a letter
    // header, so it must keep its full size.
    conferenceAreas_.assign(MAX_CONFERENCE + 1, -1);
    for (Conference& conference : info->conferences) {
        Area area;
        area.number = conference.number;
        area.numberText = std::to_string(conference.number);
        area.name = std::move(conference.name);
        // QWKE areas start without flags because toreader.ext supplies them below; plain QWK has
        // no such source and gets a fixed set.
        area.flags = isQwke_ ? 0 : AREA_LISTED | AREA_PRIVATE;
        // The size is taken before the push, so it is the index the new area is about to get.
        conferenceAreas_[static_cast<std::size_t>(conference.number)] =
            static_cast<int>(areas_.size());
        areas_.push_back(std::move(area));
    }

    if (isQwke_) {
        std::optional<std::string> toreader = readListed(context_.listing, "toreader.ext");
        if (!toreader) return failed(openFailure("toreader.ext"));
        ToreaderInfo ext = parseToreaderExt(*toreader);
        // Flags are added, not replaced, so several lines for one conference combine. Lines for
        // conferences that control.dat does not list are passed over.
        for (const ToreaderInfo::AreaFlags& flags : ext.areas)
            if (std::optional<int> area = areaOfConference(flags.number))
                areas_[static_cast<std::size_t>(*area)].flags |= flags.flags;
        if (ext.alias) opts.set(Opt::AliasName, ext.alias->c_str());
        offlineConfigAllowed_ = true;
    } else if (std::optional<std::string> door = readListed(context_.listing, "door.id")) {
        DoorInfo doorInfo = parseDoorId(*door);
        controlName_ = doorInfo.controlName;
        offlineConfigAllowed_ = doorInfo.offlineConfig();
    }
    // These are read last so that they include the ALIAS line; isAddressedToUser compares against
    // them during the scan.
    loginName_ = opts.text(Opt::LoginName);
    aliasName_ = opts.text(Opt::AliasName);
    casePairs_ = opts.text(Opt::UpperLower);
    return {};
}

// The letter tables come from the index files where these are usable and from a walk through
// messages.dat otherwise. The result is false only when that walk was stopped.
bool QwkDriver::locateLetters() {
    std::vector<std::uint64_t> personal;
    bool indexed = !context_.options.getBool(Opt::IgnoreNDX) && readIndexes(personal);
    // readIndexes may have filled some areas before it gave up; scanMessages(true) clears them all
    // first, so no letter is listed twice.
    if (!indexed) return scanMessages(true);
    if (personal.empty()) return true;
    // Some doors list their mail conference only in personal.ndx. When a personal letter is
    // in no conference's index, the conference tables come from the headers instead, and the
    // personal index still says which letters are the user's.
    std::vector<bool> indexedBlocks(messagesSize_ / BLOCK_SIZE + 1, false);
    // One flag stands for each block of messages.dat, which makes the check below a single lookup
    // per personal letter. With blocks of 128 bytes, a text offset of 640 sets flag 5.
    for (std::size_t a = static_cast<std::size_t>(firstArea()); a < areas_.size(); ++a)
        for (const LetterSlot& slot : areas_[a].letters)
            indexedBlocks[slot.offset / BLOCK_SIZE] = true;
    bool complete = std::all_of(personal.begin(), personal.end(), [&](std::uint64_t offset) {
        return indexedBlocks[offset / BLOCK_SIZE];
    });
    // The argument false keeps the personal area as personal.ndx filled it and rebuilds just the
    // conferences.
    return complete || scanMessages(false);
}

// A false result means the headers must be scanned: there is no index file at all, or one has a
// bad name or unusable content. PERSONAL receives the personal offsets even when there is no
// personal area, since locateLetters checks them against the conferences.
bool QwkDriver::readIndexes(std::vector<std::uint64_t>& personal) {
    bool any = false;
    for (const DirList::Entry& entry : context_.listing.entries()) {
        if (!matchesPattern(entry.name, ".ndx")) continue;
        any = true;
        IndexName name = indexName(entry.name);
        if (name.kind == IndexName::Bad) return false;
        // An index of a conference control.dat does not list holds nothing anyone can read.
        std::optional<int> area =
            name.kind == IndexName::Personal ? std::nullopt : areaOfConference(name.number);
        if (name.kind == IndexName::Conference && !area) continue;
        FilePtr file = context_.listing.open(entry.name, "rb");
        // An index that cannot be opened is skipped, whereas one that cannot be read or parsed
        // gives up on the indexes altogether.
        if (!file) continue;
        // An index cannot have more records than messages.dat has blocks.
        std::optional<std::string> data =
            readWhole(file.get(), messagesSize_ / BLOCK_SIZE * NDX_RECORD_SIZE + NDX_RECORD_SIZE);
        std::optional<std::vector<std::uint64_t>> offsets =
            data ? parseIndex(*data, messagesSize_) : std::nullopt;
        if (!offsets) return false;
        if (name.kind == IndexName::Personal) {
            personal = std::move(*offsets);
            continue;
        }
        std::vector<LetterSlot>& letters = areas_[static_cast<std::size_t>(*area)].letters;
        letters.reserve(letters.size() + offsets->size());
        // A length of -1 means not known yet. An index gives only the place of the text, so
        // nextLetter or letterText works out the length from the header later.
        for (std::uint64_t offset : *offsets) letters.push_back({offset, -1});
    }
    // This waits until the loop is done because the personal index can turn up anywhere in the
    // listing.
    if (hasPersonalArea_) {
        areas_[0].letters.reserve(personal.size());
        for (std::uint64_t offset : personal) areas_[0].letters.push_back({offset, -1});
    }
    return any;
}

// Rebuilds the tables from the letter headers. COLLECTPERSONAL tells whether the personal area is
// rebuilt too, by comparing addressees, or left as it is.
bool QwkDriver::scanMessages(bool collectPersonal) {
    for (std::size_t a = 0; a < areas_.size(); ++a) {
        if (collectPersonal || areas_[a].number >= 0) {
            areas_[a].letters.clear();
            // The sorted positions must go with the letters: positionOf notices a change by the
            // size alone.
            areas_[a].byOffset.clear();
        }
    }
    // The first block holds no letter, so a file shorter than two blocks has no header to read and
    // counts as an empty packet.
    if (messagesSize_ < 2 * BLOCK_SIZE) return true;
    const std::string_view data = messages_.data();
    ProgressReport report(mgr_ ? mgr_->progressSink() : nullptr, "Reading messages.dat",
                          messagesSize_, ProgressUnit::Bytes, true);
    std::uint64_t found = 0;
    std::uint64_t released = 0;
    bool personal = collectPersonal && hasPersonalArea_;
    for (std::uint64_t offset = BLOCK_SIZE;;) {
        ScanStep step = scanAt(data, offset);
        if (step.kind == ScanStep::End) break;
        if (step.kind == ScanStep::Letter) {
            HeaderView header(data.substr(offset, BLOCK_SIZE));
            // With no entry in control.dat this is -1, and the letter is left out of the personal
            // area as well.
            int area = conferenceAreas_[header.conference()];
            // Letters of conferences that control.dat does not list have no area to go to.
            if (area >= 0) {
                // The slot keeps the offset of the text, one block behind the header, just as the
                // index files give it, so the other methods need not know where a slot came from.
                LetterSlot slot{step.textOffset, static_cast<std::int32_t>(step.textLength)};
                areas_[static_cast<std::size_t>(area)].letters.push_back(slot);
                ++found;
                if (personal && isAddressedToUser(header.to())) areas_[0].letters.push_back(slot);
            }
        }
        offset = step.next;
        // The last stretch is left to the release after the loop. Progress is reported at the same
        // interval, so a stop by the user takes effect after at most one such step and the letter
        // at hand.
        if (offset - released >= SCAN_RELEASE_STEP && offset < messagesSize_) {
            messages_.release(released, offset);
            released = offset;
            if (!report.step(offset, found)) break;
        }
    }
    // Letters are read with pread from now on; none of the scanned pages is needed.
    messages_.release(0, messagesSize_);
    return !report.stopped();
}

bool QwkDriver::isAddressedToUser(std::string_view to) const {
    auto same = [&](const std::string& name) {
        // The sizes are compared first, so "Ann" does not match "Anna". An empty name matches
        // nothing; otherwise letters without an addressee would land in the personal area.
        return !name.empty() && name.size() == to.size() &&
               compareNoCase(to, name, name.size(), casePairs_) == 0;
    };
    return same(loginName_) || same(aliasName_);
}

std::optional<int> QwkDriver::areaOfConference(long number) const {
    // The test for an empty table covers calls made before readControlFiles has filled it.
    if (number < 0 || number > MAX_CONFERENCE || conferenceAreas_.empty()) return std::nullopt;
    int area = conferenceAreas_[static_cast<std::size_t>(number)];
    return area >= 0 ? std::optional<int>(area) : std::nullopt;
}

long QwkDriver::conferenceNumber(int area) const {
    if (area < 0 || static_cast<std::size_t>(area) >= areas_.size()) return -1;
    return areas_[static_cast<std::size_t>(area)].number;
}

// These are the stored flags; AREA_ACTIVE, which nextArea adds for plain QWK areas with letters,
// is not among them.
int QwkDriver::areaFlags(int area) const {
    if (area < 0 || static_cast<std::size_t>(area) >= areas_.size()) return 0;
    return areas_[static_cast<std::size_t>(area)].flags;
}

// Each call hands out the next area until areaCount_ is reached, then null. The header carries the
// index shifted by MAIN_FIRST_AREA, while areas_ is read with the plain one.
std::unique_ptr<AreaHeader> QwkDriver::nextArea() {
    if (areaIndex_ >= areaCount_) return nullptr;
    const int index = areaIndex_++;
    const Area& area = areas_[static_cast<std::size_t>(index)];
    const int letters = static_cast<int>(area.letters.size());
    const int nameLength = QWK_NAME_LENGTH;
    const int subjectLength = QWK_SUBJECT_LENGTH;
    if (area.number < 0)
        return std::make_unique<AreaHeader>(mgr_, index + MAIN_FIRST_AREA, "PERS", "PERSONAL",
                                            "Letters addressed to you",
                                            isQwke_ ? "QWKE Personal" : "QWK Personal", area.flags,
                                            letters, 0, nameLength, subjectLength);
    int flags = area.flags;
    // Plain QWK has no list of active areas, so having letters stands in for it. For QWKE the flag
    // comes from toreader.ext.
    if (!isQwke_ && letters > 0) flags |= AREA_ACTIVE;
    return std::make_unique<AreaHeader>(mgr_, index + MAIN_FIRST_AREA, area.numberText, area.name,
                                        area.name, isQwke_ ? "QWKE" : "QWK", flags, letters, 0,
                                        nameLength, subjectLength, AreaTexts::MaybeUtf8);
}

int QwkDriver::letterCount() {
    if (currentArea_ < 0 || static_cast<std::size_t>(currentArea_) >= areas_.size()) return 0;
    return static_cast<int>(areas_[static_cast<std::size_t>(currentArea_)].letters.size());
}

bool QwkDriver::readHeader(std::uint64_t textOffset, std::string& block) const {
    // The header is the block just before the text: with blocks of 128 bytes, a text at 256 has
    // its header at 128. The offset is tested first because the unsigned subtraction would wrap
    // around for smaller values. A short read at the end of the file counts as a failure.
    return textOffset >= BLOCK_SIZE &&
           readAt(messages_.fd(), textOffset - BLOCK_SIZE, BLOCK_SIZE, block) &&
           block.size() == BLOCK_SIZE;
}

// Finds a letter by its text offset with a binary search over byOffset, a list of positions sorted
// by offset that is built on first use. For the offsets 896, 256, 640 the list is 1, 2, 0, and
// looking up 640 gives position 2.
std::optional<std::size_t> QwkDriver::positionOf(Area& area, std::uint64_t offset) {
    if (area.byOffset.size() != area.letters.size()) {
        area.byOffset.resize(area.letters.size());
        for (std::size_t i = 0; i < area.letters.size(); ++i)
            area.byOffset[i] = static_cast<std::uint32_t>(i);
        // The letters themselves stay in place, since their positions serve as letter numbers
        // elsewhere. The stable sort makes the first of several equal offsets the one that is
        // found.
        std::stable_sort(area.byOffset.begin(), area.byOffset.end(),
                         [&](std::uint32_t a, std::uint32_t b) {
                             return area.letters[a].offset < area.letters[b].offset;
                         });
    }
    auto it = std::lower_bound(
        area.byOffset.begin(), area.byOffset.end(), offset,
        [&](std::uint32_t i, std::uint64_t value) { return area.letters[i].offset < value; });
    if (it == area.byOffset.end() || area.letters[*it].offset != offset) return std::nullopt;
    return *it;
}

std::unique_ptr<LetterHeader> QwkDriver::nextLetter() {
    if (currentArea_ < 0 || static_cast<std::size_t>(currentArea_) >= areas_.size()) return nullptr;
    Area& current = areas_[static_cast<std::size_t>(currentArea_)];
    if (letterIndex_ < 0 || static_cast<std::size_t>(letterIndex_) >= current.letters.size())
        return nullptr;
    LetterSlot& slot = current.letters[static_cast<std::size_t>(letterIndex_)];
    std::string block;
    // A slot whose header cannot be read ends the program here, while letterText answers the same
    // failure with an empty text.
    if (!readHeader(slot.offset, block)) fatalError("Could not get next letter.");
    HeaderView header(block);
    ScanStep step = scanHeader(header, slot.offset - BLOCK_SIZE, messagesSize_);
    const std::int32_t length = static_cast<std::int32_t>(step.textLength);
    // The length is kept so that letterText need not read the header again.
    slot.length = length;

    int area = currentArea_;
    int index = letterIndex_;
    if (current.number < 0) {
        // A personal letter belongs to its own conference, where its status is kept. One whose
        // conference or place is unknown stays a letter of the personal area.
        if (std::optional<int> owner = areaOfConference(header.conference())) {
            Area& source = areas_[static_cast<std::size_t>(*owner)];
            if (std::optional<std::size_t> position = positionOf(source, slot.offset)) {
                area = *owner;
                index = static_cast<int>(*position);
                // The new header names the owning conference, so letterText will look at this slot
                // and not at the personal one.
                source.letters[*position].length = length;
            }
        }
    }
    ++letterIndex_;
    // The flags are those of the area the letter ended up in, so a personal letter follows the
    // character set of its own conference.
    const bool latin1 = (areas_[static_cast<std::size_t>(area)].flags & AREA_LATIN1) != 0;
    std::string_view from = header.from();
    std::string_view to = header.to();
    std::string_view subject = header.subject();
    // Entries are looked up by the offset of the header block, not of the text. Each field is
    // replaced only when the entry has it; the others keep the cut form from the block.
    if (const ExtraHeader* extra = findExtraHeader(extraHeaders_, slot.offset - BLOCK_SIZE)) {
        if (extra->sender) from = *extra->sender;
        if (extra->to) to = *extra->to;
        if (extra->subject) subject = *extra->subject;
    }
    return std::make_unique<LetterHeader>(mgr_, index, from, to, subject, header.date(),
                                          header.number(), header.replyTo(), area,
                                          header.isPrivate() ? ATTR_PRIVATE : 0, latin1, nullptr,
                                          std::nullopt, std::nullopt, std::nullopt, this);
}

bool QwkDriver::validLetter(int area, int index) const {
    return area >= 0 && static_cast<std::size_t>(area) < areas_.size() && index >= 0 &&
           static_cast<std::size_t>(index) < areas_[static_cast<std::size_t>(area)].letters.size();
}

// The result refers to textBuffer_, which the next call overwrites. An invalid position or a
// failed read gives an empty text.
const std::string& QwkDriver::letterText(int area, int index, LetterHeader& header) {
    textBuffer_.clear();
    if (!validLetter(area, index)) return textBuffer_;
    Area& owner = areas_[static_cast<std::size_t>(area)];
    LetterSlot& slot = owner.letters[static_cast<std::size_t>(index)];
    // This happens for a letter known only from an index when nextLetter has not yet stored a
    // length in this slot.
    if (slot.length < 0) {
        std::string block;
        if (!readHeader(slot.offset, block)) return textBuffer_;
        slot.length = static_cast<std::int32_t>(
            scanHeader(HeaderView(block), slot.offset - BLOCK_SIZE, messagesSize_).textLength);
    }
    std::string raw;
    if (!readAt(messages_.fd(), slot.offset, static_cast<std::size_t>(slot.length), raw))
        return textBuffer_;
    // The line end 0xE3 leads UTF-8 sequences too: the text is read as UTF-8 where it has
    // UTF-8 (headers.dat says so, a kludge declares it, or an Internet letter is UTF-8), else
    // every 0xE3 ends a line.
    const bool stripSoftCr = context_.options.getBool(Opt::StripSoftCR);
    const ExtraHeader* extra = findExtraHeader(extraHeaders_, slot.offset - BLOCK_SIZE);
    // The first pass assumes UTF-8, because letterTextEncoding needs decoded text with marked
    // control lines to look for a declaration.
    textBuffer_ = decodeText(raw, stripSoftCr, true);
    // "@MSGID:" and the like are kludge lines, so the viewer hides them unless asked.
    markControlLines(textBuffer_);
    TextEncoding encoding = TextEncoding::utf8(true);
    if (extra && extra->utf8) {
        // A terminal that is not UTF-8 shows what has a Latin-1 form in it.
        header.setLatin1(true);
    } else {
        encoding = letterTextEncoding(textBuffer_, '\x01', header.latin1(),
                                      (owner.flags & AREA_INTERNET) != 0);
        if (encoding.kind != TextEncoding::Kind::Utf8) {
            // The decoding starts again from the raw bytes, since the first pass may have kept a
            // 0xE3 that should end a line. The new text has lost its marks, so they are set again.
            textBuffer_ = decodeText(raw, stripSoftCr, false);
            markControlLines(textBuffer_);
        }
    }
    header.setTextEncoding(encoding);

    // The address in the origin line is set before the extended lines are applied, so an address
    // found there takes precedence.
    if (std::optional<std::size_t> origin = findOrigin(textBuffer_)) {
        std::string_view rest = std::string_view(textBuffer_).substr(*origin);
        NetAddress address;
        address.set(rest.substr(0, rest.find('\n')));
        header.setAddress(address);
    }
    applyExtendedLines(header, owner, slot.offset);
    return textBuffer_;
}

void QwkDriver::applyExtendedLines(LetterHeader& header, const Area& area,
                                   std::uint64_t textOffset) {
    const bool netmail = (area.flags & AREA_NETMAIL) != 0;
    const bool internetMail = netmail && (area.flags & AREA_INTERNET) != 0;
    // In QWKE netmail a subject beginning with "@" carries the address; "@1:2/3" sets 1:2/3. The
    // subject itself is not changed here.
    if (isQwke_ && netmail && header.subject().starts_with('@')) {
        NetAddress address;
        address.set(std::string_view(header.subject()).substr(1));
        header.setAddress(address);
    }
    // Without toreader.ext only lines that continue the header's cut fields are taken, as
    // doors that write them without announcing QWKE do.
    std::string block;
    // For QWKE no header is read and readExtendedLines gets a null pointer, so its lines are taken
    // without comparison with the header. For plain QWK an unreadable header leaves letter and
    // text as they are.
    bool cut = !isQwke_;
    if (cut && !readHeader(textOffset, block)) return;
    HeaderView fields(block);
    ExtendedLines ext = readExtendedLines(textBuffer_, cut ? &fields : nullptr);
    if (ext.lines == 0) return;
    if (ext.to) {
        // In Internet mail the long addressee is the address itself, so it goes into the address
        // and the name shown becomes a fixed word.
        if (isQwke_ && internetMail) {
            NetAddress address;
            address.set(std::string_view(*ext.to));
            header.setAddress(address);
            header.setTo("INTERNET");
        } else {
            header.setTo(*ext.to);
        }
    }
    if (ext.from) header.setFrom(*ext.from);
    if (ext.subject) header.setSubject(*ext.subject);
    // Only now that the header has their contents are the lines cut from the front of the text, so
    // they are not shown twice.
    textBuffer_.erase(0, ext.consumed);
}

// The table starts at firstArea(), which leaves out the personal area: the status of its letters
// is kept in their own conferences.
void QwkDriver::initStatuses(StatusTable& table) {
    initStatusesFromList(table, firstArea(), {});
}

int QwkDriver::readStatuses(StatusTable& table) {
    // A missing or unusable status file is no error; every letter then starts with a fresh status,
    // and the return value is the same in both cases.
    if (!readStatusFile(table, firstArea(), context_.listing, ".xti")) initStatuses(table);
    return STATUS_ALL;
}

Result<std::string> QwkDriver::writeStatuses(const StatusTable& table) {
    // The file is named after packetBase_, which packetBaseName has held to a plain name, so the
    // BBS id cannot bring a path into it.
    return writeStatusFile(table, firstArea(), packetBase_, true);
}

}  // namespace tessa::qwk
