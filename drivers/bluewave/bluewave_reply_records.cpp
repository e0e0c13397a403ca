// Writers and readers of the Blue Wave reply records and offline-configuration files.
#include "drivers/bluewave/bluewave_reply_records.h"

#include <algorithm>

#include "app/byte_order.h"
#include "app/text_utils.h"

#include "text/charset.h"

#include "drivers/bluewave/bluewave_index.h"
#include "drivers/bluewave/bluewave_records.h"

namespace tessa::bluewave {
namespace {

using Bytes = std::span<const std::byte>;

std::span<std::byte> writable(std::string& record) {
    // The span points into the string's own buffer and is valid only while the string is neither
    // resized nor destroyed.
    return std::as_writable_bytes(std::span<char>(record.data(), record.size()));
}

// Copies TEXT into the field, cut so that a NUL always ends it; the rest stays zero.
void putText(std::string& record, std::size_t offset, std::size_t size, std::string_view text) {
    // A 40-character name in a 36-byte field keeps its first 35 characters. SIZE must be at least
    // 1, or the subtraction wraps round, and the field must lie inside the record. The zero after
    // the text comes from the record's initial fill.
    std::size_t n = std::min(text.size(), size - 1);
    std::copy_n(text.data(), n, record.begin() + static_cast<std::ptrdiff_t>(offset));
}

void put16(std::string& record, std::size_t offset, std::uint16_t value) {
    writeU16LE(writable(record), offset, value);
}

void put32(std::string& record, std::size_t offset, std::uint32_t value) {
    writeU32LE(writable(record), offset, value);
}

// The version "1.2" with 10 added to every character, which the doors take off again.
std::string versionField() {
    std::string version = "1.2";
    // This gives ";8<": '1' is 49 and becomes 59, '.' goes from 46 to 56, and '2' from 50 to 60.
    for (char& c : version) c = static_cast<char>(c + 10);
    return version;
}

bool sameWord(std::string_view a, std::string_view b) {
    // The limit is one more than the longer length, 4 for "ON" against "YES", so it covers both
    // words whole.
    return compareNoCase(a, b, std::max(a.size(), b.size()) + 1, "") == 0;
}

}  // namespace

std::string uplHeader(std::string_view loginName, std::string_view aliasName) {
    std::string h(UPL_HEADER_SIZE, '\0');
    putText(h, UPL_VERSION, UPL_VERSION_SIZE, versionField());
    // The version appears a second time here, as plain binary numbers and not as shifted text.
    h[UPL_MAJOR] = 1;
    h[UPL_MINOR] = 2;
    putText(h, UPL_READER_NAME, UPL_READER_NAME_SIZE, "Tessaron Offline Mail Reader");
    // readReplyIndex finds the records by these two lengths, 256 and 320, so they must agree with
    // what encodeUplRecord produces.
    put16(h, UPL_HEADER_LENGTH, UPL_HEADER_SIZE);
    put16(h, UPL_RECORD_LENGTH, UPL_RECORD_SIZE);
    putText(h, UPL_LOGIN_NAME, UPL_USER_NAME_SIZE, loginName);
    putText(h, UPL_ALIAS_NAME, UPL_USER_NAME_SIZE, aliasName);
    putText(h, UPL_READER_TEAR, UPL_READER_TEAR_SIZE, "Tessaron");
    return h;
}

std::string upiHeader() {
    // Unlike the UPL header, this one stores no lengths; readers rely on the fixed 55 and 184
    // bytes.
    std::string h(UPI_HEADER_SIZE, '\0');
    putText(h, UPI_VERSION, UPI_VERSION_SIZE, versionField());
    return h;
}

std::string encodeUplRecord(const ReplyRecord& r) {
    // The record starts out all zero, so gaps between fields and the unused ends of texts are zero
    // too. The last field, 100 bytes from offset 220, ends exactly at 320.
    std::string rec(UPL_RECORD_SIZE, '\0');
    putText(rec, UPL_FROM, UPL_NAME_SIZE, r.from);
    putText(rec, UPL_TO, UPL_NAME_SIZE, r.to);
    putText(rec, UPL_SUBJECT, UPL_SUBJECT_SIZE, r.subject);
    put16(rec, UPL_DEST_ZONE, r.destZone);
    put16(rec, UPL_DEST_NET, r.destNet);
    put16(rec, UPL_DEST_NODE, r.destNode);
    put16(rec, UPL_DEST_POINT, r.destPoint);
    put16(rec, UPL_MSG_FLAGS, r.flags);
    put16(rec, UPL_NET_ATTRIBUTES, r.netAttributes);
    put32(rec, UPL_TIME, r.time);
    put32(rec, UPL_REPLY_TO, r.replyTo);
    putText(rec, UPL_FILE_NAME, UPL_FILE_NAME_SIZE, r.fileName);
    putText(rec, UPL_ECHO_TAG, UPL_ECHO_TAG_SIZE, r.echoTag);
    rec[UPL_NETWORK] = static_cast<char>(r.network);
    putText(rec, UPL_NET_DEST, UPL_NET_DEST_SIZE, r.netDest);
    return rec;
}

// The older record has no room for destination, reply number or network type, so those are lost
// when a reply is read back from the UPI alone.
std::string encodeUpiRecord(const ReplyRecord& r) {
    std::string rec(UPI_RECORD_SIZE, '\0');
    putText(rec, UPI_FROM, UPL_NAME_SIZE, r.from);
    putText(rec, UPI_TO, UPL_NAME_SIZE, r.to);
    putText(rec, UPI_SUBJECT, UPL_SUBJECT_SIZE, r.subject);
    put32(rec, UPI_TIME, r.time);
    putText(rec, UPI_FILE_NAME, UPL_FILE_NAME_SIZE, r.fileName);
    putText(rec, UPI_ECHO_TAG, UPL_ECHO_TAG_SIZE, r.echoTag);
    // The private mark has another bit here, 0x40 in place of the UPL's 0x2; parseUpiRecord
    // translates it back.
    rec[UPI_FLAGS] = static_cast<char>((r.flags & UPL_PRIVATE) ? UPI_PRIVATE : 0);
    return rec;
}

// Lays out a netmail reply as a stored-message header followed by the reply's own fields. ORIGNET
// and ORIGNODE are the user's address, and DATE is cut to 19 characters.
std::string encodeNetRecord(const ReplyRecord& r, std::uint16_t origNet, std::uint16_t origNode,
                            std::string_view date) {
    std::string rec(NET_RECORD_SIZE, '\0');
    putText(rec, NET_FROM, UPL_NAME_SIZE, r.from);
    putText(rec, NET_TO, UPL_NAME_SIZE, r.to);
    putText(rec, NET_SUBJECT, UPL_SUBJECT_SIZE, r.subject);
    putText(rec, NET_DATE, NET_DATE_SIZE, date);
    put16(rec, NET_DEST_NODE, r.destNode);
    put16(rec, NET_ORIG_NODE, origNode);
    put16(rec, NET_ORIG_NET, origNet);
    put16(rec, NET_DEST_NET, r.destNet);
    // The field holds 16 bits, so only the low half of the number survives: 70000 is stored as
    // 4464.
    put16(rec, NET_REPLY_TO, static_cast<std::uint16_t>(r.replyTo & 0xFFFF));
    // Bit 0x1 is the private attribute of a stored message; parseNetRecord moves it back into the
    // flags.
    put16(rec, NET_ATTRIBUTES,
          static_cast<std::uint16_t>(r.netAttributes | ((r.flags & UPL_PRIVATE) ? 0x1 : 0)));
    putText(rec, NET_FILE_NAME, UPL_FILE_NAME_SIZE, r.fileName);
    putText(rec, NET_ECHO_TAG, UPL_ECHO_TAG_SIZE, r.echoTag);
    put16(rec, NET_DEST_ZONE, r.destZone);
    put16(rec, NET_DEST_POINT, r.destPoint);
    put32(rec, NET_TIME, r.time);
    return rec;
}

// Reverses encodeUplRecord. REC must hold a full 320-byte record, which readReplyIndex guarantees.
// Texts are read one byte short of the field size, since the last byte is reserved for the NUL.
ReplyRecord parseUplRecord(Bytes rec) {
    ReplyRecord r;
    r.from = fieldText(rec, UPL_FROM, UPL_NAME_SIZE - 1);
    r.to = fieldText(rec, UPL_TO, UPL_NAME_SIZE - 1);
    r.subject = fieldText(rec, UPL_SUBJECT, UPL_SUBJECT_SIZE - 1);
    r.destZone = readU16LE(rec, UPL_DEST_ZONE);
    r.destNet = readU16LE(rec, UPL_DEST_NET);
    r.destNode = readU16LE(rec, UPL_DEST_NODE);
    r.destPoint = readU16LE(rec, UPL_DEST_POINT);
    r.flags = readU16LE(rec, UPL_MSG_FLAGS);
    r.netAttributes = readU16LE(rec, UPL_NET_ATTRIBUTES);
    r.time = readU32LE(rec, UPL_TIME);
    r.replyTo = readU32LE(rec, UPL_REPLY_TO);
    r.fileName = fieldText(rec, UPL_FILE_NAME, UPL_FILE_NAME_SIZE - 1);
    r.echoTag = fieldText(rec, UPL_ECHO_TAG, UPL_ECHO_TAG_SIZE - 1);
    r.network = readU8(rec, UPL_NETWORK);
    r.netDest = fieldText(rec, UPL_NET_DEST, UPL_NET_DEST_SIZE - 1);
    return r;
}

ReplyRecord parseUpiRecord(Bytes rec) {
    ReplyRecord r;
    r.from = fieldText(rec, UPI_FROM, UPL_NAME_SIZE - 1);
    r.to = fieldText(rec, UPI_TO, UPL_NAME_SIZE - 1);
    r.subject = fieldText(rec, UPI_SUBJECT, UPL_SUBJECT_SIZE - 1);
    r.time = readU32LE(rec, UPI_TIME);
    r.fileName = fieldText(rec, UPI_FILE_NAME, UPL_FILE_NAME_SIZE - 1);
    r.echoTag = fieldText(rec, UPI_ECHO_TAG, UPL_ECHO_TAG_SIZE - 1);
    // Only the private mark can be recovered, so a reply from this index is not flagged as netmail
    // or as an answer.
    r.flags = (readU8(rec, UPI_FLAGS) & UPI_PRIVATE) ? UPL_PRIVATE : 0;
    return r;
}

ReplyRecord parseNetRecord(Bytes rec) {
    ReplyRecord r;
    r.from = fieldText(rec, NET_FROM, UPL_NAME_SIZE - 1);
    r.to = fieldText(rec, NET_TO, UPL_NAME_SIZE - 1);
    r.subject = fieldText(rec, NET_SUBJECT, UPL_SUBJECT_SIZE - 1);
    r.destZone = readU16LE(rec, NET_DEST_ZONE);
    r.destNet = readU16LE(rec, NET_DEST_NET);
    r.destNode = readU16LE(rec, NET_DEST_NODE);
    r.destPoint = readU16LE(rec, NET_DEST_POINT);
    std::uint16_t attributes = readU16LE(rec, NET_ATTRIBUTES);
    r.replyTo = readU16LE(rec, NET_REPLY_TO);
    // The record has no message flags, so they are rebuilt: being in this index makes the reply
    // netmail, and a reply number other than zero makes it an answer.
    r.flags = UPL_IS_NETMAIL;
    if (attributes & 0x1) r.flags |= UPL_PRIVATE;
    if (r.replyTo != 0) r.flags |= UPL_IS_REPLY;
    // Attributes 0x0181 leave 0x0180 here, while the private bit 0x1 has already become
    // UPL_PRIVATE.
    r.netAttributes = attributes & UPL_ATTRIBUTE_MASK;
    r.time = readU32LE(rec, NET_TIME);
    r.fileName = fieldText(rec, NET_FILE_NAME, UPL_FILE_NAME_SIZE - 1);
    r.echoTag = fieldText(rec, NET_ECHO_TAG, UPL_ECHO_TAG_SIZE - 1);
    return r;
}

// Prefers the UPL and falls back to the NET and UPI pair. Nullopt means there is no usable index,
// whereas an empty vector means a valid index without replies.
std::optional<std::vector<ReplyRecord>> readReplyIndex(std::optional<Bytes> upl,
                                                       std::optional<Bytes> upi,
                                                       std::optional<Bytes> net) {
    std::vector<ReplyRecord> replies;
    // The size is checked first because the two length fields lie inside the header.
    if (upl && upl->size() >= UPL_HEADER_SIZE) {
        std::size_t headerLength = readU16LE(*upl, UPL_HEADER_LENGTH);
        std::size_t recordLength = readU16LE(*upl, UPL_RECORD_LENGTH);
        // Lengths that would read before the records or outside them make the index unusable;
        // the older indexes are tried instead.
        if (headerLength >= UPL_HEADER_SIZE && headerLength <= upl->size() &&
            recordLength >= UPL_RECORD_SIZE) {
            // The division drops an incomplete record at the end: a file of 996 bytes with lengths
            // 256 and 320 has 740 bytes after the header and so 2 records.
            std::size_t count = (upl->size() - headerLength) / recordLength;
            // The step is the file's own record length, but only the first 320 bytes are decoded.
            // With records of 352 bytes the third starts at 256 + 2 * 352 = 960.
            for (std::size_t i = 0; i < count; ++i)
                replies.push_back(
                    parseUplRecord(upl->subspan(headerLength + i * recordLength, UPL_RECORD_SIZE)));
            // The older indexes are not added to these, since writeReplies lists each reply there
            // as well and it would appear twice.
            return replies;
        }
    }
    // The UPI is required even when a NET file is present; writeReplies creates one with at least
    // a header.
    if (!upi || upi->size() < UPI_HEADER_SIZE) return std::nullopt;
    if (net) {
        // The NET file has no header, so records start at byte 0. Netmail replies come before the
        // echo replies in the result.
        std::size_t count = net->size() / NET_RECORD_SIZE;
        for (std::size_t i = 0; i < count; ++i)
            replies.push_back(parseNetRecord(net->subspan(i * NET_RECORD_SIZE, NET_RECORD_SIZE)));
    }
    std::size_t count = (upi->size() - UPI_HEADER_SIZE) / UPI_RECORD_SIZE;
    for (std::size_t i = 0; i < count; ++i)
        replies.push_back(
            parseUpiRecord(upi->subspan(UPI_HEADER_SIZE + i * UPI_RECORD_SIZE, UPI_RECORD_SIZE)));
    return replies;
}

// Accepts up to 12 bytes, enough for a DOS name such as "ABCDEFGH.TXT". The same test serves names
// read from a packet and names about to be written, so a name accepted here can be joined to a
// directory without leaving it.
bool isPlainReplyName(std::string_view name) {
    // A leading '.' or a '*' would also make the name a listing pattern.
    if (name.empty() || name.size() > UPL_FILE_NAME_SIZE - 1 || name.front() == '.') return false;
    // The character is unsigned so that bytes from 0x80 up are not negative, which would make them
    // look like control characters.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':' || c == '*') return false;
    return true;
}

// Builds the header from the raw INF bytes: keywords fill 0 to 653, the password 654 to 674, its
// type 675 and the flags 676 to 677, together 678 bytes.
std::string pdqHeader(std::string_view infRaw) {
    std::string h(PDQ_HEADER_SIZE, '\0');
    auto copy = [&](std::size_t from, std::size_t size, std::size_t to) {
        // An INF that ends early is no error: what exists is copied and the rest of the field
        // stays zero.
        if (from < infRaw.size()) infRaw.substr(from, size).copy(h.data() + to, size);
    };
    copy(INF_KEYWORDS, PDQ_KEYWORDS_SIZE, PDQ_KEYWORDS);
    copy(INF_PASSWORD, INF_PASSWORD_SIZE, PDQ_PASSWORD);
    copy(INF_PASSWORD_TYPE, 1, PDQ_PASSWORD_TYPE);
    std::uint16_t flags = 0;
    if (infRaw.size() >= INF_USER_FLAGS + 2) flags = readU16LE(infRaw, INF_USER_FLAGS);
    // The user's flags are kept and the area-change bit is added, so 0x3 becomes 0x7. parsePdq
    // reads that bit to decide whether the tags count.
    put16(h, PDQ_FLAGS, static_cast<std::uint16_t>(flags | PDQ_AREA_CHANGES));
    return h;
}

std::string pdqRecord(std::string_view tag) {
    // The tag gets at most 20 characters, as the last of the 21 bytes stays zero.
    std::string rec(PDQ_RECORD_SIZE, '\0');
    putText(rec, 0, PDQ_RECORD_SIZE, tag);
    return rec;
}

std::string olcGlobalSection() {
    // This section has to come first in the file, because parseOlc collects area tags only after
    // it has seen AreaChanges switched on.
    return "[Global Mail Host Configuration]\r\nAreaChanges = ON\r\n\r\n";
}

std::string olcAreaSection(std::string_view tag) {
    return "[" + std::string(tag) + "]\r\nScan = ALL\r\n\r\n";
}

// Reads the text line by line in two stages: up to the AreaChanges line nothing else matters, and
// after it every section heading is taken as an area tag. The settings inside an area section are
// not looked at.
OfflineRequest parseOlc(std::string_view text) {
    OfflineRequest request;
    // A DOS end-of-file byte closes the file.
    if (!text.empty() && text.back() == '\x1a') text.remove_suffix(1);
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::size_t taken = end == std::string_view::npos ? text.size() : end + 1;
        // Lines are read into 128 bytes; the rest of a longer line is dropped.
        std::string line(text.substr(0, std::min<std::size_t>(taken, 127)));
        // The whole line is consumed here, not just the part kept, so the tail of a long line is
        // not mistaken for a new one.
        text.remove_prefix(taken);
        cutLineEnd(line);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The heading of the global section stands before the setting and is therefore skipped,
        // not taken for an area. If the setting never appears, the list of tags stays empty.
        if (!request.areaChanges) {
            auto [key, value] = splitKeyValue(line, '=');
            if (sameWord(key, "AreaChanges") &&
                (sameWord(value, "YES") || sameWord(value, "ON") || sameWord(value, "TRUE")))
                request.areaChanges = true;
            continue;
        }
        if (!line.empty() && line.front() == '[') {
            std::size_t close = line.find(']');
            // In "[TAG]" the bracket closes at 4, so 3 characters are taken from position 1.
            // Without a closing bracket the rest of the line is the tag.
            request.tags.push_back(line.substr(1, close == std::string::npos ? close : close - 1));
        }
    }
    return request;
}

// A file shorter than the header gives nullopt, which loadOfflineConfig treats as no request. The
// tags are returned even when the flag is off; the caller has to check areaChanges.
std::optional<OfflineRequest> parsePdq(Bytes bytes) {
    if (bytes.size() < PDQ_HEADER_SIZE) return std::nullopt;
    OfflineRequest request;
    request.areaChanges = (readU16LE(bytes, PDQ_FLAGS) & PDQ_AREA_CHANGES) != 0;
    // A file of 741 bytes holds (741 - 678) / 21 = 3 tags; leftover bytes that do not fill a
    // record are ignored.
    std::size_t count = (bytes.size() - PDQ_HEADER_SIZE) / PDQ_RECORD_SIZE;
    for (std::size_t i = 0; i < count; ++i)
        request.tags.push_back(
            fieldText(bytes.subspan(PDQ_HEADER_SIZE + i * PDQ_RECORD_SIZE), 0, PDQ_RECORD_SIZE));
    return request;
}

}  // namespace tessa::bluewave
