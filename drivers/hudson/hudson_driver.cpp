// The main driver of a Hudson message base.
#include "drivers/hudson/hudson_driver.h"

#include <algorithm>
#include <cstdio>

#include "app/byte_order.h"
#include "app/fatal_error.h"
#include "app/options.h"
#include "app/paths.h"

#include "text/charset.h"
#include "text/fidonet_text.h"

#include "core/area_header.h"
#include "core/letter_header.h"
#include "core/mail_manager.h"
#include "core/read_status.h"

#include "drivers/fido_text.h"
#include "drivers/file_bytes.h"

namespace tessa::hudson {
namespace {

// Boards are kept here as 0 to 199, one less than their number in the base, so this value cannot
// clash with a real one.
constexpr int kPersonalBoard = 0xFF;
constexpr int kMaxName = 35;
constexpr int kMaxSubject = 71;
// An area configuration file larger than this is not a configuration file.
constexpr std::size_t kMaxConfigSize = std::size_t{4} << 20;

// Leaves the file position at the end, so a caller must seek before it reads on. A failure of
// either step gives -1.
long sizeOf(std::FILE* file) {
    return std::fseek(file, 0, SEEK_END) == 0 ? std::ftell(file) : -1;
}

// The area configuration file PATH; nothing when it cannot be read or is too large.
std::optional<std::string> readAreaConfig(const std::string& path) {
    FilePtr file(std::fopen(path.c_str(), "rb"));
    return file ? readWhole(file.get(), kMaxConfigSize) : std::nullopt;
}

}  // namespace

HudsonDriver::HudsonDriver(const DriverContext& context)
    : PacketDriverBase(context.mgr), context_(context), directory_(context.listing.path()) {}

// Opens one of the four base files by the middle part of its name: "hdr" gives msghdr.bbs. A
// missing file and one that cannot be opened return the same error.
Result<FilePtr> HudsonDriver::openPart(const char* part) {
    std::string name = std::string("msg") + part + ".bbs";
    std::optional<std::string> found = findFile(directory_, name);
    FilePtr file = found ? openShared(joinPath(directory_, *found), "rbx") : nullptr;
    if (!file) return failed(std::string("Could not lock ") + part + " file.");
    return file;
}

// The order of steps matters: the login name must be set before scanHeaders() compares it with the
// To names, and the letter counts, board lists and area table must be complete before
// matchPersonal() uses them.
Result<void> HudsonDriver::open() {
    Options& opts = context_.options;
    const char* user = opts.get(Opt::UserName);
    opts.set(Opt::LoginName, user);
    opts.set(Opt::AliasName, user);
    opts.set(Opt::SysopName, "You");
    opts.set(Opt::SystemName, "Hudson Message Base");
    opts.set(Opt::FixedCharset, "N");
    // The marks are cleared first, because scanHeaders() and readAreaTable() both only add to
    // them.
    netmail_.fill(false);

    {
        Result<FilePtr> info = openPart("info");
        if (!info) return info.error();
        std::string record = readAt(info->get(), 0, INFO_SIZE);
        if (record.size() < INFO_SIZE) return failed("Could not read info file.");
        // Each board has a two-byte count, in board order, so the count of board 5 lies 8 bytes
        // after the start of the table.
        for (int b = 0; b < BOARD_COUNT; ++b)
            active_[b] = readU16LE(record, INFO_ACTIVE + static_cast<std::size_t>(b) * 2);
    }
    Result<FilePtr> hdr = openPart("hdr");
    if (!hdr) return hdr.error();
    // The header file stays open after the scan, since readRecord() goes back to it for each
    // letter shown.
    hdr_ = std::move(hdr.value());
    if (Result<void> scanned = scanHeaders(); !scanned) return scanned;
    if (Result<void> read = readAreaTable(); !read) return read;
    Result<FilePtr> txt = openPart("txt");
    Result<FilePtr> idx = openPart("idx");
    if (!txt) return txt.error();
    if (!idx) return idx.error();
    txt_ = std::move(txt.value());
    idx_ = std::move(idx.value());
    readLastRead();
    matchPersonal();
    return {};
}

// Reads all headers once and builds, for each board, the list of its letters in file order.
// Letters addressed to the user are noted as candidates, because which area shows a board is not
// known yet.
Result<void> HudsonDriver::scanHeaders() {
    const std::string_view user = context_.options.text(Opt::LoginName);
    const std::string_view pairs = context_.options.text(Opt::UpperLower);
    std::fseek(hdr_.get(), 0, SEEK_SET);
    // The buffer holds 512 whole records, so a record never lies across two reads.
    std::string chunk(HDR_SIZE * 512, '\0');
    std::uint32_t record = 0;
    for (;;) {
        std::size_t n = std::fread(chunk.data(), 1, chunk.size(), hdr_.get());
        // The record number goes up for skipped records too, because it is the record's place in
        // the file. An incomplete record at the end is left out.
        for (std::size_t at = 0; at + HDR_SIZE <= n; at += HDR_SIZE, ++record) {
            MsgHeader h = parseHeader(bytesOf(chunk).subspan(at, HDR_SIZE));
            if (h.deleted() || h.board < 1 || h.board > BOARD_COUNT) continue;
            std::size_t board = h.board - 1;
            if (h.netmail()) netmail_[board] = true;
            LetterRef ref{record, static_cast<std::uint16_t>(h.number)};
            // Equal lengths are required first, so that a name merely beginning with the user's
            // name does not match. An empty user name matches nothing.
            if (h.to.size() == user.size() && !user.empty() &&
                compareNoCase(h.to, user, user.size(), pairs) == 0)
                personalCandidates_.push_back(
                    {ref, static_cast<int>(board), static_cast<int>(boardLetters_[board].size())});
            boardLetters_[board].push_back(ref);
        }
        // A short read means either the end of the file or an error; the check after the loop
        // tells them apart.
        if (n < chunk.size()) break;
    }
    if (std::ferror(hdr_.get())) return failed("Could not lock hdr file.");
    return {};
}

Result<void> HudsonDriver::readAreaTable() {
    bool replyInfo = context_.serviceKind == ServiceKind::ReplyInfo;
    // The personal area must come first: areaOfBoard() counts on it at index 0 and starts its
    // search for real boards behind it.
    if (context_.personalArea()) {
        hasPersonalArea_ = true;
        areas_.push_back({kPersonalBoard, "PERS", "", std::nullopt});
    }
    std::optional<std::string> config;
    // Reply information brings its configuration along as areas.hmb in its own directory;
    // otherwise the path comes from the options.
    if (replyInfo) {
        if (std::optional<std::string> name = findFile(directory_, "areas.hmb"))
            config = readAreaConfig(joinPath(directory_, *name));
    } else if (const char* path = context_.options.get(Opt::AreasHMB)) {
        config = readAreaConfig(path);
    }
    // Without a readable configuration all 200 boards are shown under their numbers. They have no
    // address, so nextArea() makes them read-only.
    if (!config) {
        for (int b = 1; b <= BOARD_COUNT; ++b)
            areas_.push_back({b - 1, std::to_string(b), "unavailable", std::nullopt});
    } else {
        AreaConfig parsed = parseAreaConfig(*config);
        // A board is netmail when the configuration names it or when scanHeaders() found a netmail
        // letter on it; neither source takes away the other's mark.
        for (int b = 0; b < BOARD_COUNT; ++b)
            if (parsed.netmail[static_cast<std::size_t>(b)])
                netmail_[static_cast<std::size_t>(b)] = true;
        for (const AreaLine& line : parsed.areas) {
            std::optional<std::string> address;
            if (line.address) {
                NetAddress parsedAddress;
                parsedAddress.set(std::string_view(*line.address));
                // The address is brought into the common written form. When it cannot be formatted
                // the area is left without one, and is then read-only.
                address = parsedAddress.format(false);
            }
            areas_.push_back(
                {line.board - 1, std::to_string(line.board), line.description, address});
        }
        // A configuration that lists no area leaves nothing to read: the service does not
        // open, and the user can mend the file.
        if (areas_.size() == (hasPersonalArea_ ? 1u : 0u))
            return failed("Could not read any area.");
    }
    areaCount_ = static_cast<int>(areas_.size());
    return {};
}

void HudsonDriver::readLastRead() {
    std::optional<std::string> name = findFile(directory_, "lastread.bbs");
    FilePtr file = name ? FilePtr(std::fopen(joinPath(directory_, *name).c_str(), "rb")) : nullptr;
    // A missing file gives an empty record. Boards beyond the end of the record get the pointer 0,
    // so their letters with numbers above 0 are unread.
    std::string record = file ? readAt(file.get(), 0, LASTREAD_SIZE) : std::string();
    for (Area& area : areas_) {
        if (area.board == kPersonalBoard) continue;
        // Two bytes for each board: board 5 is kept as 4 and has its pointer at offset 8.
        std::size_t at = static_cast<std::size_t>(area.board) * 2;
        area.lastRead = at + 2 <= record.size() ? readU16LE(record, at) : 0;
    }
}

void HudsonDriver::matchPersonal() {
    // A personal letter belongs to the first area that lists its board; letters beyond the
    // count the info file gives that board are not shown, so they are not personal either.
    for (const Candidate& candidate : personalCandidates_) {
        // This needs the finished area table; a board that no area lists gives -1 and its letters
        // are dropped from the personal ones.
        int area = areaOfBoard(candidate.board);
        if (area < 0 || candidate.position >= countOf(area)) continue;
        // The area and position kept here are those of the real board, through which the letter's
        // text and status are found.
        personal_.push_back({candidate.ref, area, candidate.position});
        ++areas_[static_cast<std::size_t>(area)].personalCount;
    }
}

// Null for an area out of range and also for the personal area, whose letters are held in
// personal_. Areas that list the same board share one list.
const std::vector<HudsonDriver::LetterRef>* HudsonDriver::lettersOf(int area) const {
    if (area < 0 || area >= static_cast<int>(areas_.size())) return nullptr;
    int board = areas_[static_cast<std::size_t>(area)].board;
    if (board == kPersonalBoard) return nullptr;
    return &boardLetters_[static_cast<std::size_t>(board)];
}

int HudsonDriver::countOf(int area) const {
    if (area >= 0 && area < static_cast<int>(areas_.size()) &&
        areas_[static_cast<std::size_t>(area)].board == kPersonalBoard)
        return static_cast<int>(personal_.size());
    const std::vector<LetterRef>* letters = lettersOf(area);
    if (!letters) return 0;
    // The info file's count bounds the board; a count larger than the letters the header file
    // holds is not believed.
    std::size_t board = static_cast<std::size_t>(areas_[static_cast<std::size_t>(area)].board);
    // With a count of 10 and 8 letters found, 8 are shown; with a count of 5, the first 5 in file
    // order.
    return static_cast<int>(std::min<std::size_t>(active_[board], letters->size()));
}

int HudsonDriver::letterCount() {
    return countOf(currentArea_);
}

// RECORD is the place in the file as counted by scanHeaders(), not the message number.
MsgHeader HudsonDriver::readRecord(std::uint32_t record) {
    std::string bytes =
        readAt(hdr_.get(), static_cast<long>(record) * static_cast<long>(HDR_SIZE), HDR_SIZE);
    // The file was read whole at open and is locked against writers since.
    if (bytes.size() < HDR_SIZE) fatalError("Header file corrupt.");
    return parseHeader(bytesOf(bytes));
}

// Gives out the areas one after the other and then null. The local number is the index in areas_;
// the global one is shifted by MAIN_FIRST_AREA.
std::unique_ptr<AreaHeader> HudsonDriver::nextArea() {
    if (areaIndex_ >= static_cast<int>(areas_.size())) return nullptr;
    int local = areaIndex_++;
    const Area& area = areas_[static_cast<std::size_t>(local)];
    int global = MAIN_FIRST_AREA + local;
    if (area.board == kPersonalBoard) {
        // Every letter of this area is personal, so the same number serves as the total and as the
        // personal count.
        int count = static_cast<int>(personal_.size());
        return std::make_unique<AreaHeader>(
            mgr_, global, "PERS", "PERSONAL", "Letters addressed to you", "Hudson Personal",
            AREA_PERSONAL_FLAGS, count, count, kMaxName, kMaxSubject);
    }
    int flags = AREA_LISTED;
    // An area without an address of its own is read-only.
    if (!area.addressText) flags |= AREA_READONLY;
    if (netmail_[static_cast<std::size_t>(area.board)]) flags |= AREA_NETMAIL;
    return std::make_unique<AreaHeader>(mgr_, global, area.numberText, area.numberText,
                                        area.description, "Hudson", flags, countOf(local),
                                        area.personalCount, kMaxName, kMaxSubject);
}

// The personal area has no list of its own in lettersOf(), so a letter there gets the area and
// index of its real board. Its text can then be found, as storedText() returns nothing for the
// personal area.
std::unique_ptr<LetterHeader> HudsonDriver::nextLetter() {
    if (letterIndex_ >= countOf(currentArea_)) return nullptr;
    int position = letterIndex_++;
    LetterRef ref{};
    int area = currentArea_, index = position;
    if (const std::vector<LetterRef>* letters = lettersOf(currentArea_)) {
        ref = (*letters)[static_cast<std::size_t>(position)];
    } else {
        const Personal& p = personal_[static_cast<std::size_t>(position)];
        ref = p.ref;
        area = p.area;
        index = p.index;
    }
    // The scan kept just the record and message number, so the other fields are read from the file
    // again.
    MsgHeader h = readRecord(ref.record);
    NetAddress address;
    // Zone 0 means that the header gives no usable origin; the address then keeps its initial
    // state, and letterText() may still fill it from the text.
    if (h.origZone != 0) address.setNumbers(h.origZone, h.origNet, h.origNode, 0);
    return std::make_unique<LetterHeader>(mgr_, index, h.from, h.to, h.subject, h.date,
                                          static_cast<int>(h.number), static_cast<int>(h.replyTo),
                                          area, attributesOf(h.msgAttr, h.netAttr), false, &address,
                                          std::nullopt, std::nullopt, std::nullopt, this);
}

std::string HudsonDriver::storedText(int area, int index) {
    const std::vector<LetterRef>* letters = lettersOf(area);
    if (!letters || index < 0 || index >= countOf(area) || !txt_) return std::string();
    MsgHeader h = readRecord((*letters)[static_cast<std::size_t>(index)].record);
    // A text that lies beyond the end of msgtxt.bbs reads as far as the file goes.
    std::string blocks =
        readAt(txt_.get(), static_cast<long>(h.startBlock) * static_cast<long>(TXT_BLOCK),
               static_cast<std::size_t>(h.blockCount) * TXT_BLOCK);
    return blockText(bytesOf(blocks));
}

// AREA is a global number here, while countOf() and storedText() take local ones. The area's first
// letter is offered as the sample, or nothing when it has no letters.
bool HudsonDriver::hostTakesUtf8(int area) {
    return utf8Areas_.takes(area, [&]() -> std::optional<std::string> {
        const int local = area - MAIN_FIRST_AREA;
        if (countOf(local) <= 0) return std::nullopt;
        // storedText() returns a string of its own, so looking at the sample leaves textBuffer_
        // and the letter on display alone.
        return storedText(local, 0);
    });
}

// Returns a reference to textBuffer_, which the next call overwrites. The header also gains what
// the text tells about the sender's address and the encoding.
const std::string& HudsonDriver::letterText(int area, int index, LetterHeader& header) {
    textBuffer_.clear();
    if (!lettersOf(area) || index < 0 || index >= countOf(area) || !txt_) return textBuffer_;
    textBuffer_ = storedText(area, index);

    // The address in the origin line is applied over the one from the header record, which holds
    // no point number.
    if (std::optional<std::size_t> origin = findOrigin(textBuffer_)) {
        NetAddress address = header.address();
        address.set(std::string_view(textBuffer_).substr(*origin));
        header.setAddress(address);
    }
    // This comes after the origin line, so the point given here is the one that stays, while zone,
    // net and node are kept.
    if (std::optional<unsigned> point = fmptPoint(textBuffer_)) {
        NetAddress address = header.address();
        address.setNumbers(address.zone(), address.net(), address.node(), *point);
        header.setAddress(address);
    }
    setLetterTextEncoding(textBuffer_, header, false, &utf8Areas_);
    return textBuffer_;
}

int HudsonDriver::readStatuses(StatusTable& table) {
    for (std::size_t a = 0; a < areas_.size() && a < table.size(); ++a) {
        const std::vector<LetterRef>* letters = lettersOf(static_cast<int>(a));
        // The personal area's row is left alone; its letters get their status in the rows of their
        // real boards.
        if (!letters) continue;
        std::vector<int>& row = table[a];
        std::size_t count = std::min<std::size_t>(
            row.size(), static_cast<std::size_t>(countOf(static_cast<int>(a))));
        // One pointer stands for the whole board: with a pointer of 40, letters 38 and 40 are read
        // and 41 is not.
        for (std::size_t i = 0; i < count; ++i)
            row[i] = (*letters)[i].number <= areas_[a].lastRead ? STATUS_READ : 0;
    }
    // The loop above assigns whole values, so the personal bit must be added after it or it would
    // be lost.
    for (const Personal& p : personal_) {
        std::size_t a = static_cast<std::size_t>(p.area), i = static_cast<std::size_t>(p.index);
        if (a < table.size() && i < table[a].size()) table[a][i] |= STATUS_PERSONAL;
    }
    return STATUS_READ | STATUS_PERSONAL;
}

// Turns the read marks of the table into one pointer for each board. Errors return before areas_
// is changed, so the pointers in memory keep their former values.
Result<std::string> HudsonDriver::writeStatuses(const StatusTable& table) {
    std::optional<std::string> name = findFile(directory_, "lastread.bbs");
    if (!name) return Error{};
    FilePtr file = openShared(joinPath(directory_, *name), "r+bX");
    if (!file) return Error{};

    // The first record is read, the listed boards' entries are changed in it and it is written
    // back at once: boards that are not listed keep the pointers the BBS keeps for them, and a
    // failing write leaves no half-written mixture of old and new pointers.
    long size = sizeOf(file.get());
    std::string record = readAt(file.get(), 0, LASTREAD_SIZE);
    // Fewer bytes than the file holds means a failed read. Going on would fill the gap with zeros
    // and write them over pointers that are still good.
    if (size < 0 ||
        record.size() < std::min<std::size_t>(static_cast<std::size_t>(size), LASTREAD_SIZE))
        return Error{};
    // A file that really is shorter than a full record is filled up with zeros, so the entry of
    // each board has a place.
    record.resize(LASTREAD_SIZE, '\0');
    // A board listed more than once gets the highest pointer of its areas; a board whose areas
    // show no letters keeps its entry.
    std::array<std::optional<unsigned>, BOARD_COUNT> pointers;
    for (std::size_t a = 0; a < areas_.size() && a < table.size(); ++a) {
        const std::vector<LetterRef>* letters = lettersOf(static_cast<int>(a));
        std::size_t count = std::min<std::size_t>(
            table[a].size(), static_cast<std::size_t>(countOf(static_cast<int>(a))));
        if (!letters || count == 0) continue;
        // The last letter marked as read sets the pointer, whatever the marks before it: with 10
        // and 12 read and 11 unread, 12 is written. With no letter read the pointer becomes 0.
        unsigned last = 0;
        for (std::size_t i = 0; i < count; ++i)
            if (table[a][i] & STATUS_READ) last = (*letters)[i].number;
        std::optional<unsigned>& pointer = pointers[static_cast<std::size_t>(areas_[a].board)];
        // With one area at 12 and another area of the same board at 30, 30 is kept in either
        // order.
        pointer = std::max(pointer.value_or(0), last);
    }
    for (std::size_t b = 0; b < pointers.size(); ++b) {
        if (!pointers[b]) continue;
        // The low byte goes first, as readU16LE() expects when the pointers are read back.
        record[b * 2] = static_cast<char>(*pointers[b] & 0xFF);
        record[b * 2 + 1] = static_cast<char>(*pointers[b] >> 8);
    }
    if (!writeAt(file.get(), 0, record)) return Error{};
    // The pointers in memory are taken from the record just written, so a later readStatuses()
    // agrees with the file.
    for (Area& area : areas_)
        if (area.board != kPersonalBoard)
            area.lastRead = readU16LE(record, static_cast<std::size_t>(area.board) * 2);
    return std::string();
}

// BOARD counts from 0 here, so a number from boardOfArea() must be lowered by 1 first. Values out
// of range give false.
bool HudsonDriver::isNetmailBoard(int board) const {
    return board >= 0 && board < BOARD_COUNT && netmail_[static_cast<std::size_t>(board)];
}

// BOARD counts from 0. When several areas list the same board the first one is returned, and -1
// when there is none.
int HudsonDriver::areaOfBoard(int board) const {
    if (board == kPersonalBoard) return hasPersonalArea_ ? 0 : -1;
    for (std::size_t a = hasPersonalArea_ ? 1 : 0; a < areas_.size(); ++a)
        if (areas_[a].board == board) return static_cast<int>(a);
    return -1;
}

// Returns the number as the base writes it, from 1 to 200; 0 stands for the personal area and for
// an area out of range.
int HudsonDriver::boardOfArea(int area) const {
    if (area < 0 || area >= static_cast<int>(areas_.size())) return 0;
    int board = areas_[static_cast<std::size_t>(area)].board;
    return board == kPersonalBoard ? 0 : board + 1;
}

// Null means that the area has no address or does not exist. The pointer leads into areas_ and is
// valid only while that entry is unchanged.
const char* HudsonDriver::addressOfArea(int area) const {
    if (area < 0 || area >= static_cast<int>(areas_.size())) return nullptr;
    const std::optional<std::string>& address = areas_[static_cast<std::size_t>(area)].addressText;
    return address ? address->c_str() : nullptr;
}

}  // namespace tessa::hudson
