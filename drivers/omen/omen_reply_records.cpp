// OMEN reply header records, reply file names, message files and the selection file.
#include "drivers/omen/omen_reply_records.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "app/byte_order.h"

namespace tessa::omen {
namespace {

// Writes the length byte at LENGTHOFFSET and up to SIZE characters of TEXT behind it.
void putText(std::string& record, std::size_t lengthOffset, std::size_t size,
             std::string_view text) {
    // RECORD must already have its full size. "Bob" is stored as the byte 3 and three letters, and
    // the rest of the field keeps its zeros.
    std::size_t n = std::min(text.size(), size);
    record[lengthOffset] = static_cast<char>(n);
    // Replaces N characters by N others, so the record keeps its length and later offsets stay
    // right.
    record.replace(lengthOffset + 1, n, text.substr(0, n));
}

std::string getText(std::span<const std::byte> bytes, std::size_t lengthOffset, std::size_t size) {
    // A length byte larger than the field is held to the field, so the text does not run into the
    // fields behind it.
    std::size_t n = std::min<std::size_t>(readU8(bytes, lengthOffset), size);
    return std::string(reinterpret_cast<const char*>(bytes.data()) + lengthOffset + 1, n);
}

void put16(std::string& record, std::size_t offset, unsigned value) {
    // A view of the string's own buffer, so the write changes the record in place. Only the low 16
    // bits of VALUE are kept.
    std::span<std::byte> bytes(reinterpret_cast<std::byte*>(record.data()), record.size());
    writeU16LE(bytes, offset, static_cast<std::uint16_t>(value));
}

std::string twoChars(std::string_view id) {
    // An identifier shorter than two characters is used as it is and makes the file name shorter.
    return std::string(id.substr(0, 2));
}

}  // namespace

std::string encodeReplyRecord(const ReplyRecord& r) {
    // Starts with zeros, so the bytes that no field covers, 142 to 143 and 146 to 149, are written
    // as 0.
    std::string record(REPLY_RECORD_SIZE, '\0');
    record[REPLY_FLAGS_OFFSET] = static_cast<char>(r.flags);
    put16(record, REPLY_AREA_OFFSET, static_cast<unsigned>(r.area));
    // The 32-bit number is split over two distant fields: 0x00012345 puts 0x2345 here and 0x0001
    // at offset 144.
    put16(record, REPLY_REPLYTO_LOW_OFFSET, r.replyTo & 0xFFFF);
    putText(record, REPLY_TO_LENGTH_OFFSET, REPLY_TO_SIZE, r.to);
    putText(record, REPLY_SUBJECT_LENGTH_OFFSET, REPLY_SUBJECT_SIZE, r.subject);
    put16(record, REPLY_ZONE_OFFSET, static_cast<unsigned>(r.zone));
    put16(record, REPLY_NET_OFFSET, static_cast<unsigned>(r.net));
    put16(record, REPLY_NODE_OFFSET, static_cast<unsigned>(r.node));
    record[REPLY_NETMAIL_FLAGS_OFFSET] = static_cast<char>(r.netFlags);
    putText(record, REPLY_ALIAS_LENGTH_OFFSET, REPLY_ALIAS_SIZE, r.alias);
    put16(record, REPLY_REPLYTO_HIGH_OFFSET, r.replyTo >> 16);
    return record;
}

std::optional<ReplyRecord> parseReplyRecord(std::span<const std::byte> bytes) {
    if (bytes.size() < REPLY_RECORD_SIZE) return std::nullopt;
    bytes = bytes.first(REPLY_RECORD_SIZE);
    ReplyRecord r;
    r.flags = readU8(bytes, REPLY_FLAGS_OFFSET);
    // Reserved bits mark bytes that are no valid record: flags of 0x31 pass, 0x33 is rejected
    // because of bit 0x02. readReplies then fails for the whole packet.
    if (r.flags & REPLY_FLAGS_RESERVED) return std::nullopt;
    r.area = readU16LE(bytes, REPLY_AREA_OFFSET);
    // Joins the two halves that encodeReplyRecord has split. The cast comes before the shift so
    // that the high half is moved as an unsigned number.
    r.replyTo = readU16LE(bytes, REPLY_REPLYTO_LOW_OFFSET) |
                static_cast<std::uint32_t>(readU16LE(bytes, REPLY_REPLYTO_HIGH_OFFSET)) << 16;
    r.to = getText(bytes, REPLY_TO_LENGTH_OFFSET, REPLY_TO_SIZE);
    r.subject = getText(bytes, REPLY_SUBJECT_LENGTH_OFFSET, REPLY_SUBJECT_SIZE);
    r.zone = readU16LE(bytes, REPLY_ZONE_OFFSET);
    r.net = readU16LE(bytes, REPLY_NET_OFFSET);
    r.node = readU16LE(bytes, REPLY_NODE_OFFSET);
    r.netFlags = readU8(bytes, REPLY_NETMAIL_FLAGS_OFFSET);
    r.alias = getText(bytes, REPLY_ALIAS_LENGTH_OFFSET, REPLY_ALIAS_SIZE);
    return r;
}

std::string headerFileName(std::string_view id) {
    return "HEADER" + twoChars(id) + ".BBS";
}

std::string messageFileName(std::string_view id, int index) {
    char number[16];
    // Pads to two digits, 7 gives "07", and would use three from 100 on; writeReplies keeps the
    // index below that.
    std::snprintf(number, sizeof number, "%02d", index);
    return "MSG" + twoChars(id) + number + ".TXT";
}

std::string selectionFileName(std::string_view id) {
    return "SELECT" + twoChars(id) + ".CNF";
}

std::string replyPacketFileName(std::string_view id, std::string_view extension) {
    // At most three characters of the archiver's type are used, in capitals: "ab" and "zip" give
    // "RETURNab.ZIP".
    std::string ext(extension.substr(0, 3));
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return "RETURN" + twoChars(id) + "." + ext;
}

std::string messageFileBytes(std::string_view text) {
    std::string bytes;
    // The extra 1/32 is only an estimate of the CRs to be added; with shorter lines the string
    // grows by itself.
    bytes.reserve(text.size() + text.size() / 32);
    for (char c : text) {
        // Each LF gets a CR before it, so "a\nb" grows from 3 to 4 bytes. The text should hold no
        // CRs yet, which is how replyTextOfMessage leaves it.
        if (c == '\n') bytes += '\r';
        bytes += c;
    }
    return bytes;
}

std::string replyTextOfMessage(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    // Drops every CR, also one without an LF behind it, and so undoes messageFileBytes.
    for (char c : bytes)
        if (c != '\r') text += c;
    return text;
}

std::string selectionFileBytes(std::span<const std::string> numbers) {
    std::string bytes;
    for (const std::string& number : numbers) bytes += number + "\r\n";
    return bytes;
}

std::vector<int> parseSelectionFile(std::string_view bytes) {
    constexpr std::size_t kLineBuffer = 128;
    std::vector<int> numbers;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t end = bytes.find('\n', pos);
        std::size_t lineEnd = end == std::string_view::npos ? bytes.size() : end;
        // Only the first 127 bytes of a line are looked at; the rest is skipped.
        std::string_view line = bytes.substr(pos, std::min(lineEnd - pos, kLineBuffer - 1));
        // Moved on before the line is examined, so that the continue below cannot read the same
        // line again.
        pos = end == std::string_view::npos ? bytes.size() : end + 1;
        std::size_t i = 0;
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        bool negative = i < line.size() && line[i] == '-';
        if (negative) ++i;
        // Blank lines and lines that start with other text are passed over. Text behind the number
        // does no harm: "12 General" gives 12.
        if (i >= line.size() || !std::isdigit(static_cast<unsigned char>(line[i]))) continue;
        long value = 0;
        // The cap keeps the multiplication within a 32-bit long: at most 1048576 * 10 + 9. It lies
        // above 65535, so a capped number cannot be mistaken for a 16-bit area number.
        for (; i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])); ++i)
            value = std::min(value * 10 + (line[i] - '0'), 1L << 20);
        numbers.push_back(static_cast<int>(negative ? -value : value));
    }
    return numbers;
}

}  // namespace tessa::omen
