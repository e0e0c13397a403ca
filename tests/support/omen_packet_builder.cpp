// Builds small OMEN packets and reply header records for tests.
#include "tests/support/omen_packet_builder.h"

#include <fstream>

namespace tessa::test {
namespace {

// Packet files and reply records are assembled as byte strings from plain test structures, and
// writeTo() stores the packet's files under names that share one identifier. Binary records start
// zero-filled and get their fields at fixed offsets, while the text files are joined line by line.
// Length overrides change only the stored length byte, so a record can contradict its own text.
// omenReplyRecord() and parseOmenReplyRecord() use the same offsets and must change together.
void put16(std::string& bytes, std::size_t at, unsigned value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

unsigned get16(const std::string& bytes, std::size_t at) {
    return static_cast<unsigned char>(bytes[at]) |
           static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 1])) << 8;
}

// ROOM excludes the length byte, so the field takes ROOM + 1 bytes. The text is cut to ROOM even
// when LENGTH stores another count.
void putString(std::string& bytes, std::size_t at, std::size_t room, const std::string& text,
               std::optional<int> length) {
    std::size_t n = std::min(text.size(), room);
    bytes[at] = static_cast<char>(length.value_or(static_cast<int>(n)));
    bytes.replace(at + 1, n, text.substr(0, n));
}

std::string crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

}  // namespace

std::string OmenPacketBuilder::systemBytes() const {
    std::string bytes(41, '\0');
    putString(bytes, 0, 40, systemName, systemNameLength);
    for (const OmenTestArea& area : areas) {
        std::string record(20, '\0');
        // The area number is split around the flags byte: 300 (0x12C) puts 0x2C at offset 0 and
        // 0x01 at offset 2. The name's length byte at 3 and its 16 characters fill the record to
        // 20 bytes.
        record[0] = static_cast<char>(area.number & 0xFF);
        record[1] = static_cast<char>(area.flags);
        record[2] = static_cast<char>((area.number >> 8) & 0xFF);
        putString(record, 3, 16, area.name, area.nameLength);
        bytes += record;
    }
    return bytes;
}

std::string OmenPacketBuilder::bnamesBytes() const {
    std::string bytes;
    for (const OmenTestArea& area : areas)
        bytes += area.name + (area.description ? ":" + *area.description : "") + "\r\n";
    return bytes;
}

std::string OmenPacketBuilder::infoBytes() const {
    std::string bytes;
    for (const std::string& line : infoLines) bytes += line + "\r\n";
    return bytes;
}

std::string OmenPacketBuilder::letterBytes(const OmenTestLetter& l) {
    // Area 3 and message 7 with status "PR" give, after the 0x01 byte, "#7 3:  12 Mar 97 10:20
    // (0/0) (PR)".
    std::string header =
        l.rawHeader.value_or("\x01#" + std::to_string(l.msgNumber) + " " + std::to_string(l.area) +
                             ":  " + l.date + "  (" + std::to_string(l.replyTo) + "/" +
                             std::to_string(l.nextReply) + ") (" + l.status + ")");
    std::string bytes = header + "\r\n" + l.from + " => " + l.to;
    if (l.address) bytes += " From: (" + *l.address + ")";
    // The 0x02 byte separates the subject from the text, with no line end between them.
    bytes += "\r\nSubj: " + l.subject + "\x02" + crlf(l.text);
    // Without the 0x03 byte the next letter's header follows the text directly.
    if (l.endOfText) bytes += "\x03\r\n";
    return bytes;
}

std::string OmenPacketBuilder::newmsgBytes() const {
    std::string bytes;
    for (const OmenTestLetter& letter : letters) bytes += letterBytes(letter);
    return bytes;
}

void OmenPacketBuilder::writeTo(const std::filesystem::path& directory) const {
    writeFile(directory / ("SYSTEM" + id + ".BBS"), systemBytes());
    writeFile(directory / ("NEWMSG" + id + ".TXT"), newmsgBytes());
    if (withBnames) writeFile(directory / ("BNAMES" + id + ".TXT"), bnamesBytes());
    if (withInfo) writeFile(directory / ("INFO" + id + ".BBS"), infoBytes());
}

std::string omenReplyRecord(const OmenTestReply& r) {
    std::string bytes(150, '\0');
    bytes[0] = static_cast<char>(r.flags);
    put16(bytes, 1, static_cast<unsigned>(r.area));
    // The 32-bit reply number is stored in halves, the low one here and the high one at 144: 70000
    // becomes 4464 and 1.
    put16(bytes, 3, r.replyTo & 0xFFFF);
    putString(bytes, 5, 35, r.to, r.toLength);
    putString(bytes, 41, 72, r.subject, r.subjectLength);
    put16(bytes, 114, static_cast<unsigned>(r.zone));
    put16(bytes, 116, static_cast<unsigned>(r.net));
    put16(bytes, 118, static_cast<unsigned>(r.node));
    bytes[120] = static_cast<char>(r.netFlags);
    putString(bytes, 121, 20, r.alias, r.aliasLength);
    put16(bytes, 144, r.replyTo >> 16);
    return bytes;
}

OmenTestReply parseOmenReplyRecord(const std::string& b) {
    OmenTestReply r;
    // The stored length byte decides how much is read, so an overridden length shorter than the
    // text cuts it, and a longer one runs into the bytes behind it.
    auto text = [&](std::size_t at) { return b.substr(at + 1, static_cast<unsigned char>(b[at])); };
    r.flags = static_cast<unsigned char>(b[0]);
    r.area = static_cast<int>(get16(b, 1));
    r.replyTo = get16(b, 3) | get16(b, 144) << 16;
    r.to = text(5);
    r.subject = text(41);
    r.zone = static_cast<int>(get16(b, 114));
    r.net = static_cast<int>(get16(b, 116));
    r.node = static_cast<int>(get16(b, 118));
    r.netFlags = static_cast<unsigned char>(b[120]);
    r.alias = text(121);
    return r;
}

}  // namespace tessa::test
