// Parsers of the INF, MIX, FTI and DAT bytes of a Blue Wave packet.
#include "drivers/bluewave/bluewave_index.h"

#include <algorithm>
#include <unordered_map>

#include "app/byte_order.h"
#include "app/text_utils.h"

#include "text/charset.h"

#include "core/area_header.h"

#include "drivers/bluewave/bluewave_records.h"

namespace tessa::bluewave {
namespace {

using Bytes = std::span<const std::byte>;

// The limit is one more than the longer length, so "ANN" and "ANNA" are compared over 5 places and
// differ, although one begins the other.
bool sameName(std::string_view a, std::string_view b, std::string_view pairs) {
    return compareNoCase(a, b, std::max(a.size(), b.size()) + 1, pairs) == 0;
}

// Folding turns a name into a hash key that ignores case. The keys put into the map in
// readPacketIndex and those looked up must be folded with the same pairs.
std::string foldedName(std::string_view name, std::string_view pairs) {
    std::string folded(name);
    for (char& c : folded) c = static_cast<char>(caseFold(static_cast<unsigned char>(c), pairs));
    return folded;
}

// With limit 35, a stored 25 stays 25, while 0 and 60 both become 35.
int limitLength(int value, int limit) {
    return (value == 0 || value > limit) ? limit : value;
}

}  // namespace

std::string fieldText(Bytes record, std::size_t offset, std::size_t size) {
    // This test must come before the subtraction below, which is unsigned and would wrap to a huge
    // size for an offset beyond the record.
    if (offset >= record.size()) return std::string();
    size = std::min(size, record.size() - offset);
    const char* begin = reinterpret_cast<const char*>(record.data()) + offset;
    // A field that is filled to its last byte has no NUL; std::find then returns the end and the
    // whole field is taken.
    const char* end = std::find(begin, begin + size, '\0');
    return std::string(begin, end);
}

std::optional<InfHeader> parseInfHeader(Bytes bytes) {
    if (bytes.size() < INF_HEADER_SIZE) return std::nullopt;
    InfHeader h;
    h.raw.assign(reinterpret_cast<const char*>(bytes.data()), INF_HEADER_SIZE);
    for (std::size_t i = 0; i < INF_READER_FILE_COUNT; ++i)
        h.readerFiles.push_back(
            fieldText(bytes, INF_READER_FILES + i * INF_READER_FILE_SIZE, INF_READER_FILE_SIZE));
    h.loginName = fieldText(bytes, INF_LOGIN_NAME, INF_LOGIN_NAME_SIZE);
    h.aliasName = fieldText(bytes, INF_ALIAS_NAME, INF_ALIAS_NAME_SIZE);
    h.sysopName = fieldText(bytes, INF_SYSOP_NAME, INF_SYSOP_NAME_SIZE);
    h.systemName = fieldText(bytes, INF_SYSTEM_NAME, INF_SYSTEM_NAME_SIZE);
    h.packetId = fieldText(bytes, INF_PACKET_ID, INF_PACKET_ID_SIZE);
    h.userNet = readU16LE(bytes, INF_USER_NET);
    h.userNode = readU16LE(bytes, INF_USER_NODE);
    h.controlFlags = readU16LE(bytes, INF_CONTROL_FLAGS);
    // Most doors leave the record sizes 0, which means the standard sizes.
    h.headerLength = std::max<std::size_t>(readU16LE(bytes, INF_HEADER_LENGTH), INF_HEADER_SIZE);
    // A larger stored size is kept as the step between records. With 96, records start 96 bytes
    // apart, but only the first 80 bytes of each are parsed.
    h.areaRecordLength = std::max<std::size_t>(readU16LE(bytes, INF_AREA_LENGTH), INF_AREA_SIZE);
    h.mixRecordLength = std::max<std::size_t>(readU16LE(bytes, INF_MIX_LENGTH), MIX_SIZE);
    h.ftiRecordLength = std::max<std::size_t>(readU16LE(bytes, INF_FTI_LENGTH), FTI_SIZE);
    h.nameLength = limitLength(readU8(bytes, INF_NAME_LENGTH), 35);
    h.subjectLength = limitLength(readU8(bytes, INF_SUBJECT_LENGTH), 71);
    return h;
}

std::string packetBaseName(const InfHeader& header, std::string_view fileBase) {
    // The cut to 8 comes before the trimming, so a blank left at the new end goes too: "MYBOARD 1"
    // gives "MYBOARD".
    std::string id = header.packetId.substr(0, 8);
    while (!id.empty() && id.back() == ' ') id.pop_back();
    // The identifier names the status file and the reply packet, so it must not lead out of
    // the directories or make a hidden name.
    bool usable = !id.empty() && id.front() != '.' && id.front() != ' ';
    // The characters are taken as unsigned because a high-bit letter could be negative as a plain
    // char and would then pass for a control character.
    for (unsigned char c : id)
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') usable = false;
    return usable ? id : std::string(fileBase);
}

InfArea parseInfArea(Bytes record) {
    InfArea a;
    a.number = fieldText(record, AREA_NUMBER, AREA_NUMBER_SIZE);
    a.tag = fieldText(record, AREA_ECHO_TAG, AREA_ECHO_TAG_SIZE);
    a.title = fieldText(record, AREA_TITLE, AREA_TITLE_SIZE);
    a.flags = readU16LE(record, AREA_FLAGS);
    a.network = readU8(record, AREA_NETWORK);
    return a;
}

int areaFlags(const InfArea& area) {
    int flags = 0;
    if (area.flags & INF_SCANNING) flags |= AREA_ACTIVE;
    if (area.flags & INF_NETMAIL) flags |= AREA_NETMAIL;
    if (area.network == INF_NET_INTERNET) flags |= AREA_INTERNET | AREA_LATIN1;
    if (area.flags & INF_ALIAS_NAME_FLAG) flags |= AREA_ALIAS;
    // A read-only area leaves here, so AREA_PRIVATE_ONLY is not combined with AREA_READONLY.
    if (!(area.flags & INF_POST)) return flags | AREA_READONLY;
    // A door drops a letter of a kind the area refuses: where it takes no public letters,
    // every letter is private. (Private letters are offered in no echo area, so one that
    // refuses them needs nothing.)
    if (area.flags & INF_NO_PUBLIC) flags |= AREA_PRIVATE_ONLY;
    return flags;
}

MixRecord parseMixRecord(Bytes record) {
    MixRecord m;
    m.number = fieldText(record, MIX_AREA_NUMBER, MIX_AREA_NUMBER_SIZE);
    m.total = readU16LE(record, MIX_TOTAL);
    m.personal = readU16LE(record, MIX_PERSONAL);
    // This is the byte position of the area's first FTI record, not a record number; ftiOffset
    // adds whole records to it.
    m.ftiOffset = readU32LE(record, MIX_FTI_OFFSET);
    return m;
}

FtiRecord parseFtiRecord(Bytes record) {
    FtiRecord f;
    f.from = fieldText(record, FTI_FROM, FTI_NAME_SIZE);
    f.to = fieldText(record, FTI_TO, FTI_NAME_SIZE);
    f.subject = fieldText(record, FTI_SUBJECT, FTI_SUBJECT_SIZE);
    f.date = fieldText(record, FTI_DATE, FTI_DATE_SIZE);
    f.msgNumber = readU16LE(record, FTI_MSG_NUMBER);
    f.replyTo = readU16LE(record, FTI_REPLY_TO);
    // Offset and length are taken as stored and may reach beyond the DAT file; textRange clamps
    // them.
    f.textOffset = readU32LE(record, FTI_DAT_OFFSET);
    f.textLength = readU32LE(record, FTI_DAT_LENGTH);
    f.attributes = readU16LE(record, FTI_ATTRIBUTES);
    f.zone = readU16LE(record, FTI_ORIG_ZONE);
    f.net = readU16LE(record, FTI_ORIG_NET);
    f.node = readU16LE(record, FTI_ORIG_NODE);
    return f;
}

int PacketIndex::letterCount(int area) const {
    // An area number outside the packet, a negative one included, makes at() throw instead of
    // reading past the vector.
    int mix = mixIndex.at(static_cast<std::size_t>(area));
    return mix < 0 ? 0 : mixRecords[static_cast<std::size_t>(mix)].total;
}

std::uint64_t PacketIndex::ftiOffset(int area, int letter) const {
    const MixRecord& m = mixRecords[static_cast<std::size_t>(mixIndex.at(area))];
    // The sum is made in 64 bits so that a large stored offset cannot wrap back into the file:
    // 0xFFFFFF00 plus two records of 186 bytes stays above the 32-bit range and fails the size
    // check in readPacketIndex.
    return std::uint64_t{m.ftiOffset} + std::uint64_t(letter) * header.ftiRecordLength;
}

// The steps build on each other: header, areas, MIX records matched to areas, then a scan of the
// FTI records the areas claim. The index is put into the result only at the very end, so a failure
// carries an error text and no index.
IndexResult readPacketIndex(Bytes inf, Bytes mix, Bytes fti, std::string_view casePairs) {
    IndexResult result;
    std::optional<InfHeader> header = parseInfHeader(inf);
    if (!header) {
        result.error = "Could not read inf file.";
        return result;
    }
    PacketIndex index;
    index.header = std::move(*header);
    // The reference is to the header inside index, not to the optional just moved from, so it may
    // be used only until index itself is moved into the result.
    const InfHeader& h = index.header;

    // A header length beyond the file leaves no room for any area record.
    if (inf.size() < h.headerLength) {
        result.error = "Could not read area information.";
        return result;
    }
    // The check above keeps this subtraction from wrapping. A partial record at the end is
    // dropped: 1510 bytes with standard sizes leave 280, which is 3 areas and 40 ignored bytes.
    std::size_t areaCount = (inf.size() - h.headerLength) / h.areaRecordLength;
    for (std::size_t i = 0; i < areaCount; ++i)
        index.areas.push_back(
            parseInfArea(inf.subspan(h.headerLength + i * h.areaRecordLength, INF_AREA_SIZE)));
    index.mixIndex.assign(areaCount, -1);

    // The first area of each number, found by its case-folded number: packets with many areas
    // must not cost a comparison per area and record.
    std::unordered_map<std::string, std::size_t> areaOfNumber;
    for (std::size_t i = 0; i < areaCount; ++i)
        areaOfNumber.emplace(foldedName(index.areas[i].number, casePairs), i);
    std::size_t mixCount = mix.size() / h.mixRecordLength;
    for (std::size_t r = 0; r < mixCount; ++r) {
        index.mixRecords.push_back(parseMixRecord(mix.subspan(r * h.mixRecordLength, MIX_SIZE)));
        // A record naming an area the INF lacks is ignored.
        auto found = areaOfNumber.find(foldedName(index.mixRecords.back().number, casePairs));
        // When several records name the same area, the last one wins. Unmatched and replaced
        // records stay in mixRecords, which keeps r equal to the position in the file.
        if (found != areaOfNumber.end()) index.mixIndex[found->second] = static_cast<int>(r);
    }

    // Every letter has its own FTI record, so areas claiming more letters than the file holds
    // records are damaged (and would cost a scan per claimed letter).
    std::uint64_t claimed = 0;
    // Only records that an area uses are summed, in 64 bits. An FTI file of 37200 bytes with
    // 186-byte records holds 200, so a claim of 201 letters fails.
    for (int r : index.mixIndex)
        if (r >= 0) claimed += index.mixRecords[static_cast<std::size_t>(r)].total;
    if (claimed > fti.size() / h.ftiRecordLength) {
        result.error = "Could not read fti file.";
        return result;
    }

    // The personal list is built by comparing names, whatever the MIX counts claim.
    for (std::size_t i = 0; i < areaCount; ++i) {
        int r = index.mixIndex[i];
        if (r < 0) continue;
        // A reference is needed because the personal count is written back into the index after
        // the scan.
        MixRecord& m = index.mixRecords[static_cast<std::size_t>(r)];
        int found = 0;
        for (int letter = 0; letter < m.total; ++letter) {
            std::uint64_t at = index.ftiOffset(static_cast<int>(i), letter);
            // Testing the offset first keeps the subtraction from wrapping. The full record length
            // must fit, even though only the first FTI_SIZE bytes are parsed.
            if (at > fti.size() || fti.size() - at < h.ftiRecordLength) {
                result.error = "Could not read fti file.";
                return result;
            }
            FtiRecord f = parseFtiRecord(fti.subspan(at, FTI_SIZE));
            // The start of every letter is noted, not just of the personal ones, because textRange
            // needs the neighbours of any text.
            index.textStarts.push_back(f.textOffset);
            std::string to = f.to;
            cleanText(to);
            // An empty login or alias name is left out of the comparison; otherwise letters with
            // an empty "to" would count as personal.
            bool mine = (!h.loginName.empty() && sameName(to, h.loginName, casePairs)) ||
                        (!h.aliasName.empty() && sameName(to, h.aliasName, casePairs));
            if (mine) {
                index.personal.push_back({static_cast<int>(i), letter});
                ++found;
            }
        }
        // The cast loses nothing, since found cannot exceed m.total, which has the same 16-bit
        // type.
        m.personal = static_cast<std::uint16_t>(found);
    }
    // textRange looks the offsets up by binary search, which needs them sorted. Letters sharing
    // one text leave duplicates, which are removed.
    std::sort(index.textStarts.begin(), index.textStarts.end());
    index.textStarts.erase(std::unique(index.textStarts.begin(), index.textStarts.end()),
                           index.textStarts.end());
    result.index = std::move(index);
    return result;
}

TextRange textRange(const FtiRecord& record, std::uint64_t datSize,
                    const std::vector<std::uint32_t>& starts, bool firstIsBlank) {
    TextRange range;
    if (record.textOffset >= datSize) return range;
    range.offset = record.textOffset;
    std::uint64_t room = datSize - record.textOffset;
    std::uint64_t length = std::min<std::uint64_t>(record.textLength, room);
    // An extra byte is considered only when the stored length was not clamped and at least one
    // byte follows it in the file.
    if (firstIsBlank && length == record.textLength && length < room) {
        std::uint64_t end = range.offset + length;
        auto isStart = [&](std::uint64_t at) {
            return std::binary_search(starts.begin(), starts.end(), at);
        };
        // With offset 100 and length 50 the end is 150. If 151 is a start and 150 is not, 51 bytes
        // are taken; if another letter starts at 150, the length stays 50.
        if (!isStart(end) && (end + 1 == datSize || isStart(end + 1))) ++length;
    }
    range.length = static_cast<std::size_t>(length);
    return range;
}

std::string convertLetterText(std::string_view stored, bool stripSoftCr) {
    std::string text;
    text.reserve(stored.size());
    // Just one blank goes, the one doors put before a text; further blanks are the letter's own
    // indentation.
    if (!stored.empty() && stored.front() == ' ') stored.remove_prefix(1);
    for (char c : stored) {
        switch (static_cast<unsigned char>(c)) {
            case 0x00:
                text += ' ';
                break;
            case '\r':
                // The line end comes from CR alone, so a CR LF pair gives one line feed and a lone
                // LF joins its neighbours.
                text += '\n';
                break;
            case '\n':
                break;
            case 0x8D:
                if (!stripSoftCr) text += c;
                break;
            default:
                text += c;
        }
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) text.pop_back();
    return text;
}

std::optional<unsigned> fmptPoint(std::string_view text) {
    // The literal is split because a hex escape takes in all hex digits that follow: in one piece,
    // the F of FMPT would become part of the escape.
    std::size_t at = text.find(
        "\x01"
        "FMPT ");
    if (at == std::string_view::npos) return std::nullopt;
    // Six is the length of the marker, the byte 1 and "FMPT " together. The blanks skipped next do
    // not include a line feed, so a number on the following line is not picked up.
    std::size_t pos = at + 6;
    // The kludge is read as "\1FMPT %u": blanks may stand before the number.
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    unsigned long value = 0;
    std::size_t digits = 0;
    // Ten digits are enough for 4294967295, the largest 32-bit value; reading stops there even if
    // more digits follow.
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < 10) {
        value = value * 10 + static_cast<unsigned>(text[pos] - '0');
        ++pos;
        ++digits;
    }
    if (digits == 0 || value > 0xFFFFFFFFul) return std::nullopt;
    return static_cast<unsigned>(value);
}

}  // namespace tessa::bluewave
