// The main driver of a BBBS message base.
#include "drivers/bbbs/bbbs_driver.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>

#include "app/byte_order.h"
#include "app/fatal_error.h"
#include "app/options.h"
#include "app/paths.h"

#include "text/charset.h"
#include "text/fidonet_text.h"
#include "text/mime.h"

#include "core/area_header.h"
#include "core/letter_header.h"
#include "core/mail_manager.h"
#include "core/net_address.h"
#include "core/read_status.h"

#include "drivers/bbbs/bbbs_text.h"
#include "drivers/file_bytes.h"

namespace tessa::bbbs {
namespace {

// Serves a message base straight from its own files. open() loads the area config and scans each
// configured area's index, filling areas_ and the list personal_ of letters addressed to the user;
// it has to succeed before the other methods have anything to give. nextArea() and nextLetter()
// then build headers from these tables and the index files, and letterText() fetches a text when
// asked. An area has three numbers: its local index in areas_, the global one, which is
// MAIN_FIRST_AREA higher, and its position in the config, which names its files and its last-read
// entry.
constexpr int kMaxLength = 71;

// One stored line at FILE's position: its length byte and decoded text; nothing at the end of
// the file.
struct StoredLine {
    int length;
    std::string text;
};
std::optional<StoredLine> readStoredLine(std::FILE* file) {
    // Lengths from 0x80 up stand for the value less 0x80, so 0x85 means 5 bytes. The size is thus
    // at most 127 and fits the buffer below. The raw length byte still goes to decodeLine, which
    // needs to tell the two kinds apart.
    int length = std::getc(file);
    if (length == EOF) return std::nullopt;
    std::size_t size =
        length < 0x80 ? static_cast<std::size_t>(length) : static_cast<std::size_t>(length - 0x80);
    std::uint8_t data[128];
    // A file that ends inside a line gives the bytes that are left as a shorter line; nothing is
    // returned only when the length byte itself is absent.
    std::size_t got = std::fread(data, 1, size, file);
    return StoredLine{length, decodeLine(static_cast<std::uint8_t>(length),
                                         std::span<const std::uint8_t>(data, got))};
}

bool user1(const Options& options) {
    return options.getBool(Opt::BBBSUser1);
}

}  // namespace

BbbsDriver::BbbsDriver(const DriverContext& context)
    : PacketDriverBase(context.mgr), context_(context), directory_(context.listing.path()) {}

// The personal area exists in areas_ alone, so it is taken off wherever a size or offset in the
// base's files is worked out.
int BbbsDriver::configuredAreas() const {
    return static_cast<int>(areas_.size()) - (hasPersonalArea_ ? 1 : 0);
}

Result<void> BbbsDriver::open() {
    Options& opts = context_.options;
    const char* user = opts.get(Opt::UserName);
    // These names must be set before the indexes are scanned, because scanIndex() compares each
    // addressee with LoginName.
    opts.set(Opt::LoginName, user);
    opts.set(Opt::AliasName, user);
    opts.set(Opt::SysopName, user1(context_.options) ? "You (#1)" : "You (#0)");
    opts.set(Opt::SystemName, "BBBS Message Base");
    opts.set(Opt::FixedCharset, "N");

    std::optional<std::string> name = findFile(directory_, "areacfg4.dat");
    FilePtr config = name ? openShared(joinPath(directory_, *name), "rbx") : nullptr;
    // A missing file and one shorter than the header both end in the size test below, with the
    // same error.
    std::string header = config ? readAt(config.get(), 0, CFG_HEADER_SIZE) : std::string();
    if (header.size() < CFG_HEADER_SIZE)
        return failed(std::string("Could not access area config file."));
    std::uint32_t count = readU32LE(header, 0);

    // The personal area has to come first: the line that sets its count after the scan uses index
    // 0. With it present, configured area p has the local index p + 1; without it, p.
    if (context_.personalArea()) {
        hasPersonalArea_ = true;
        areas_.push_back(Area{});
    }
    // The count comes from the file: records are read one by one, so a count larger than the
    // file fails at the first missing record instead of sizing anything.
    for (std::uint32_t p = 0; p < count; ++p) {
        // Record p starts after the header and p whole records: record 2 is at 16 + 2 * 320 = 656.
        std::string bytes =
            readAt(config.get(), static_cast<long>(CFG_HEADER_SIZE + p * CFG_RECORD_SIZE),
                   CFG_RECORD_SIZE);
        std::optional<AreaRecord> record = parseAreaRecord(bytesOf(bytes));
        if (!record) return failed(std::string("Could not read area config file."));
        Area area;
        area.record = std::move(*record);
        // The position stays tied to the config order, whatever the local index is. File names and
        // last-read entries are derived from it.
        area.position = static_cast<int>(p);
        areas_.push_back(std::move(area));
    }
    // The personal area, with position -1, has no files of its own and is passed over.
    for (std::size_t a = 0; a < areas_.size(); ++a) {
        if (areas_[a].position < 0) continue;
        if (Result<void> scanned = scanIndex(areas_[a], static_cast<int>(a)); !scanned)
            return scanned;
        // The texts of an area with letters must be there too, so that reading a letter later
        // cannot end the program over a damaged base.
        std::string text = areaFileName(static_cast<unsigned>(areas_[a].position), "txt");
        std::optional<std::string> found = findFile(directory_, text);
        if (areas_[a].letterCount > 0 &&
            (!found || ::access(joinPath(directory_, *found).c_str(), R_OK) != 0))
            return failed("Could not open " + text + " file.");
    }
    // The count is known only now, since each scanned area may have added letters to personal_.
    if (hasPersonalArea_) areas_[0].letterCount = static_cast<int>(personal_.size());
    areaCount_ = static_cast<int>(areas_.size());
    return {};
}

// Reads the index in blocks of 256 records, keeps each letter's number, and counts the letters.
// LOCAL is the area's index in areas_ and is stored with each personal letter, so that
// nextLetter() can find the letter again.
Result<void> BbbsDriver::scanIndex(Area& area, int local) {
    std::string fileName = areaFileName(static_cast<unsigned>(area.position), "dat");
    std::optional<std::string> found = findFile(directory_, fileName);
    FilePtr index =
        found ? FilePtr(std::fopen(joinPath(directory_, *found).c_str(), "rb")) : nullptr;
    if (!index) return failed("Could not open " + fileName + " file.");
    const std::string_view user = context_.options.text(Opt::LoginName);
    const std::string_view pairs = context_.options.text(Opt::UpperLower);
    std::string chunk(IDX_SIZE * 256, '\0');
    for (;;) {
        std::size_t n = std::fread(chunk.data(), 1, chunk.size(), index.get());
        // An incomplete record at the end of the file is left out of the count.
        for (std::size_t at = 0; at + IDX_SIZE <= n; at += IDX_SIZE) {
            IndexRecord r = parseIndexRecord(bytesOf(chunk).subspan(at, IDX_SIZE));
            area.numbers.push_back(r.number);
            // Equal sizes are required first, so the comparison covers both names whole and a name
            // that merely begins like the user's does not match. With an empty user name no letter
            // is personal.
            if (!user.empty() && r.to.size() == user.size() &&
                compareNoCase(r.to, user, user.size(), pairs) == 0) {
                // The count is taken before it is raised, so it is this letter's zero-based index:
                // the first letter of the area is stored as 0.
                personal_.push_back({local, area.letterCount});
                ++area.personalCount;
            }
            ++area.letterCount;
        }
        // A short block marks the end of the file. An index of exactly 256 records takes a second
        // read, which gets 0 bytes and ends the loop.
        if (n < chunk.size()) break;
    }
    return {};
}

std::unique_ptr<AreaHeader> BbbsDriver::nextArea() {
    if (areaIndex_ >= static_cast<int>(areas_.size())) return nullptr;
    int local = areaIndex_++;
    const Area& area = areas_[static_cast<std::size_t>(local)];
    int global = MAIN_FIRST_AREA + local;
    // Every letter here is personal, so the same count serves as the total and as the personal
    // count.
    if (area.position < 0)
        return std::make_unique<AreaHeader>(
            mgr_, global, "PERS", "PERSONAL", "Letters addressed to you", "BBBS Personal",
            AREA_PERSONAL_FLAGS, area.letterCount, area.letterCount, kMaxLength, kMaxLength);
    const unsigned f = area.record.flags;
    int flags = AREA_LISTED;
    if (area.record.netmail()) flags |= AREA_NETMAIL;
    if (area.record.internet()) flags |= AREA_INTERNET;
    if (f & AREA_BIT_ALIAS) flags |= AREA_ALIAS;
    // A netmail area counts as private even when its own private bit is not set.
    if (f & (AREA_BIT_NETMAIL | AREA_BIT_PRIVATE)) flags |= AREA_PRIVATE;
    // The record's name is passed twice, so the name and the description are the same. The reply
    // driver stores the description with a reply and later finds the area by it through
    // findArea().
    return std::make_unique<AreaHeader>(
        mgr_, global, std::to_string(area.position), area.record.name, area.record.name, "BBBS",
        flags, area.letterCount, area.personalCount, kMaxLength, kMaxLength);
}

int BbbsDriver::letterCount() {
    if (currentArea_ < 0 || currentArea_ >= static_cast<int>(areas_.size())) return 0;
    return areas_[static_cast<std::size_t>(currentArea_)].letterCount;
}

// Asking again for the file that is open returns the same handle, at whatever position the last
// use left it, so callers must set the position themselves. Asking for another name closes the
// first file and makes its handle invalid.
std::FILE* BbbsDriver::openAreaFile(const std::string& name) {
    // openName_ keeps its value after open_ is reset elsewhere, so the handle has to be tested as
    // well as the name.
    if (open_ && openName_ == name) return open_.get();
    open_.reset();
    std::optional<std::string> found = findFile(directory_, name);
    open_ = found ? FilePtr(std::fopen(joinPath(directory_, *found).c_str(), "rb")) : nullptr;
    if (!open_) fatalError("Could not open " + name + " file.");
    openName_ = name;
    return open_.get();
}

// AREA must be a configured area and LETTER a valid index; the callers check this. Record 3 lies
// at 3 * 268 = 804. The call may close a text file that was open.
IndexRecord BbbsDriver::readIndex(int area, int letter) {
    const Area& a = areas_[static_cast<std::size_t>(area)];
    std::FILE* file = openAreaFile(areaFileName(static_cast<unsigned>(a.position), "dat"));
    std::string bytes =
        readAt(file, static_cast<long>(letter) * static_cast<long>(IDX_SIZE), IDX_SIZE);
    // The index was read whole at open; a record that is gone now cannot be shown.
    if (bytes.size() < IDX_SIZE) fatalError("Could not get next letter.");
    return parseIndexRecord(bytesOf(bytes));
}

std::unique_ptr<LetterHeader> BbbsDriver::nextLetter() {
    if (letterIndex_ >= letterCount()) return nullptr;
    int position = letterIndex_++;
    int area = currentArea_, letter = position;
    // A letter of the personal area is looked up in its home area, and the header gets that area
    // and index. letterText() is then asked for the real place, as it returns nothing for the
    // personal area.
    if (areas_[static_cast<std::size_t>(currentArea_)].position < 0) {
        area = personal_[static_cast<std::size_t>(position)].area;
        letter = personal_[static_cast<std::size_t>(position)].letter;
    }
    IndexRecord r = readIndex(area, letter);
    // The index file is released once the last letter of the area has been read.
    if (letterIndex_ >= letterCount()) open_.reset();

    const AreaRecord& record = areas_[static_cast<std::size_t>(area)].record;
    int attributes = 0;
    if (r.flags & LETTER_PRIVATE) attributes |= ATTR_PRIVATE;
    if (r.flags & LETTER_RECEIVED) attributes |= ATTR_RECEIVED;
    NetAddress address;
    std::string from = r.from;
    // In Internet netmail the index's sender field is used as the address. The name stays empty
    // until letterText() finds it in the From line of the text.
    if (record.netmail() && record.internet()) {
        address.set(std::string_view(r.from));
        from.clear();
    } else {
        address.setNumbers(r.zone, r.net, r.node, r.point);
        // The subject of other netmail can carry attribute marks and a destination address. Only
        // the attributes are wanted here; the header's address remains the sender's, from the
        // index numbers.
        if (record.netmail()) {
            NetAddress ignored;
            parseNetmailAddress(r.subject, 0, ignored, attributes);
        }
    }
    auto header = std::make_unique<LetterHeader>(
        mgr_, letter, from, r.to, r.subject, dosDateText(r.dosTime), static_cast<int>(r.number),
        static_cast<int>(r.replyTo), area, attributes, false, &address, std::nullopt, std::nullopt,
        std::nullopt, this);
    if (r.flags & LETTER_MARKED) header->setMarked(true);
    return header;
}

std::string BbbsDriver::storedText(int area, int index) {
    std::string stored;
    if (area < 0 || area >= static_cast<int>(areas_.size()) ||
        areas_[static_cast<std::size_t>(area)].position < 0 || index < 0 ||
        index >= areas_[static_cast<std::size_t>(area)].letterCount)
        return stored;
    // The record is held by value because opening the text file next closes the index it came
    // from.
    IndexRecord r = readIndex(area, index);
    const Area& a = areas_[static_cast<std::size_t>(area)];
    std::FILE* text = openAreaFile(areaFileName(static_cast<unsigned>(a.position), "txt"));
    if (std::fseek(text, static_cast<long>(r.textOffset), SEEK_SET) == 0) {
        if (r.flags & LETTER_KLUDGES) {
            // A length byte of 0 ends the kludge block.
            while (std::optional<StoredLine> line = readStoredLine(text)) {
                if (line->length == 0) break;
                stored += '\001' + line->text + '\n';
            }
        }
        // Kludge lines among the text lines do not count; the end of the file ends the text
        // whatever the count says.
        for (std::uint32_t counted = 0; counted < r.lines;) {
            std::optional<StoredLine> line = readStoredLine(text);
            if (!line) break;
            // With a count of 2 and the stored lines "A", a kludge line and "B", all three are
            // taken, and the loop stops after "B".
            if (line->text.empty() || line->text.front() != '\001') ++counted;
            stored += line->text + '\n';
        }
    }
    open_.reset();
    // A text of nothing but blanks and line ends finds no character to keep and becomes empty.
    std::size_t keep = stored.find_last_not_of(" \n");
    stored.resize(keep == std::string::npos ? 0 : keep + 1);
    return stored;
}

// AREA is global here, while storedText() wants the local index, hence the subtraction. Internet
// areas and numbers outside the table offer no first letter to examine.
bool BbbsDriver::hostTakesUtf8(int area) {
    return utf8Areas_.takes(area, [&]() -> std::optional<std::string> {
        const int local = area - MAIN_FIRST_AREA;
        if (local < 0 || local >= static_cast<int>(areas_.size()) ||
            areas_[static_cast<std::size_t>(local)].record.internet())
            return std::nullopt;
        return storedText(local, 0);
    });
}

// AREA is the local index. The returned reference is to textBuffer_, which the next call
// overwrites. The header is completed here with sender details that the index lacks.
const std::string& BbbsDriver::letterText(int area, int index, LetterHeader& header) {
    textBuffer_.clear();
    if (area < 0 || area >= static_cast<int>(areas_.size()) ||
        areas_[static_cast<std::size_t>(area)].position < 0 || index < 0 ||
        index >= areas_[static_cast<std::size_t>(area)].letterCount)
        return textBuffer_;
    textBuffer_ = storedText(area, index);
    const Area& a = areas_[static_cast<std::size_t>(area)];

    if (a.record.internet()) {
        // The rfind with position 0 tests just the start of the text; otherwise the line end in
        // the pattern makes sure that "From: " opens a line. A match at 10 puts the value at 17.
        std::size_t from = textBuffer_.rfind("From: ", 0) == 0 ? 0 : textBuffer_.find("\nFrom: ");
        if (from != std::string::npos) {
            std::size_t start = from == 0 ? 6 : from + 7;
            // Without a further line end the find gives npos, and the minimum turns that into the
            // end of the text.
            std::size_t end = std::min(textBuffer_.find('\n', start), textBuffer_.size());
            std::string_view value = std::string_view(textBuffer_).substr(start, end - start);
            AddressParts parts = splitAddress(value);
            // Each kind of Internet area lacks a different half: netmail already has the address
            // from the index and takes the name, the others have the name and take the address.
            if (a.record.netmail() && parts.nameLength > 0) {
                header.setFrom(parts.name(value));
            } else if (!a.record.netmail() && parts.addressLength > 0) {
                NetAddress address;
                address.set(parts.address(value));
                header.setAddress(address);
            }
        }
    }
    setLetterTextEncoding(textBuffer_, header, a.record.internet(), &utf8Areas_);
    return textBuffer_;
}

std::optional<std::string> BbbsDriver::userRecordPath() const {
    std::optional<std::string> name = findFile(directory_, "areausr4.dat");
    if (!name) return std::nullopt;
    return joinPath(directory_, *name);
}

// The second user's record follows the first one's entries for all configured areas: with 10 areas
// it starts at 10 * 8 = 80.
std::size_t BbbsDriver::userRecordOffset() const {
    return user1(context_.options) ? static_cast<std::size_t>(configuredAreas()) * USR_ENTRY_SIZE
                                   : 0;
}

int BbbsDriver::readStatuses(StatusTable& table) {
    std::optional<std::string> path = userRecordPath();
    FilePtr file = path ? openShared(*path, "rbx") : nullptr;
    std::string record;
    // If the file cannot be opened the record stays empty, every last-read number becomes 0, and
    // letters with numbers above 0 show as unread.
    if (file)
        record = readAt(file.get(), static_cast<long>(userRecordOffset()),
                        static_cast<std::size_t>(configuredAreas()) * USR_ENTRY_SIZE);
    for (std::size_t a = 0; a < areas_.size() && a < table.size(); ++a) {
        const Area& area = areas_[a];
        if (area.position < 0) continue;
        // The entry is found by position, not by the table index a, which is one higher when there
        // is a personal area.
        std::size_t at = static_cast<std::size_t>(area.position) * USR_ENTRY_SIZE;
        std::uint32_t lastRead = at + 4 <= record.size() ? readU32LE(record, at) : 0;
        // The base keeps the number of the last letter read; numbers have gaps where letters
        // were deleted.
        for (std::size_t j = 0; j < table[a].size() && j < area.numbers.size(); ++j)
            table[a][j] = area.numbers[j] <= lastRead ? STATUS_READ : 0;
    }
    // This must follow the loop above, which assigns the statuses and would wipe the personal
    // flag.
    for (const Personal& p : personal_) {
        std::size_t a = static_cast<std::size_t>(p.area), j = static_cast<std::size_t>(p.letter);
        if (a < table.size() && j < table[a].size()) table[a][j] |= STATUS_PERSONAL;
    }
    return STATUS_READ | STATUS_PERSONAL;
}

// Reduces the read flags of each area to the single number the base can hold. Letters read beyond
// the first unread one are therefore unread again at the next readStatuses().
Result<std::string> BbbsDriver::writeStatuses(const StatusTable& table) {
    std::optional<std::string> path = userRecordPath();
    FilePtr file = path ? openShared(*path, "r+bX") : nullptr;
    if (!file) return Error{};
    std::size_t size = static_cast<std::size_t>(configuredAreas()) * USR_ENTRY_SIZE;
    long offset = static_cast<long>(userRecordOffset());
    // The record is read before it is changed because only the first 4 bytes of each entry are
    // replaced; the other 4 go back as they were.
    std::string record = readAt(file.get(), offset, size);
    if (record.size() < size) return Error{};
    for (std::size_t a = 0; a < areas_.size() && a < table.size(); ++a) {
        const Area& area = areas_[a];
        // An area without letters keeps the pointer the base has.
        if (area.position < 0 || table[a].empty()) continue;
        // The number of the last letter of the unbroken run of read letters from the first.
        std::size_t k = 0;
        while (k < table[a].size() && k < area.numbers.size() && (table[a][k] & STATUS_READ)) ++k;
        // With the numbers 5, 8, 9 and 12 and all but the third read, the run has two letters and
        // 8 is stored. If the first letter is unread, 0 is stored.
        std::uint32_t lastRead = k == 0 ? 0 : area.numbers[k - 1];
        std::size_t at = static_cast<std::size_t>(area.position) * USR_ENTRY_SIZE;
        // The lowest byte goes first, as readU32LE expects it in readStatuses().
        for (int i = 0; i < 4; ++i)
            record[at + static_cast<std::size_t>(i)] =
                static_cast<char>((lastRead >> (8 * i)) & 0xFF);
    }
    // One write of the whole record: a failure leaves the old pointers, not a mixture.
    if (!writeAt(file.get(), offset, record)) return Error{};
    return std::string();
}

// When two areas share a name, the first one is found. Sizes are compared first so that a mere
// beginning of a name does not match.
int BbbsDriver::findArea(const std::string& name) const {
    for (std::size_t a = 0; a < areas_.size(); ++a) {
        const std::string& n = areas_[a].record.name;
        if (areas_[a].position >= 0 && n.size() == name.size() &&
            compareNoCase(n, name, n.size(), context_.options.text(Opt::UpperLower)) == 0)
            return static_cast<int>(a);
    }
    return -1;
}

// The -1 of findArea() is accepted and gives 0, so the two calls can be chained for an unknown
// area name.
unsigned BbbsDriver::areaFlags(int area) const {
    if (area < 0 || area >= static_cast<int>(areas_.size())) return 0;
    return areas_[static_cast<std::size_t>(area)].record.flags;
}

}  // namespace tessa::bbbs
