// Builds small QWK and QWKE packets for the QWK driver tests.
#include "tests/support/qwk_packet_builder.h"

#include <cstdio>
#include <fstream>

namespace tessa::test {

namespace {

// Conferences, letters and settings are gathered first, and write() then renders them into the
// packet's files. A letter's encoded size decides where the following letters start, so the index
// files are computed from the same letterBlocks() output that fills MESSAGES.DAT. Letter order
// therefore determines every index record. The extended variant adds TOREADER.EXT and carries long
// names and subjects in the letter text.
std::string padded(std::string text, std::size_t size) {
    text.resize(size, ' ');
    return text;
}

bool sameNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

// Encodes an integer as a 4-byte Microsoft Binary Format float. The exponent is the value's bit
// count, and the mantissa is shifted to 24 bits with its top bit dropped, as the format implies
// it. For 5 the exponent is 3 and the mantissa 0x200000, giving bytes 00 00 20 83. Values above 24
// bits lose their low bits.
std::string mbfBytes(std::uint32_t value) {
    int exponent = 0;
    while (exponent < 32 && (value >> exponent) != 0) ++exponent;
    std::uint32_t mantissa =
        (exponent <= 24 ? value << (24 - exponent) : value >> (exponent - 24)) & 0x7FFFFF;
    std::string bytes(4, '\0');
    bytes[0] = static_cast<char>(mantissa & 0xFF);
    bytes[1] = static_cast<char>((mantissa >> 8) & 0xFF);
    bytes[2] = static_cast<char>((mantissa >> 16) & 0x7F);
    bytes[3] = static_cast<char>(128 + exponent);
    return bytes;
}

QwkPacketBuilder& QwkPacketBuilder::conference(long number, std::string name, std::string flags) {
    conferences_.push_back({number, std::move(name), std::move(flags)});
    return *this;
}

QwkPacketBuilder& QwkPacketBuilder::letter(QwkTestLetter letter) {
    letters_.push_back(std::move(letter));
    return *this;
}

QwkPacketBuilder& QwkPacketBuilder::bulletins(std::string welcome, std::string news,
                                              std::string goodbye) {
    bulletins_[0] = std::move(welcome);
    bulletins_[1] = std::move(news);
    bulletins_[2] = std::move(goodbye);
    return *this;
}

std::string QwkPacketBuilder::controlDat() const {
    // The file stores the number of conferences less one, so three conferences give 2. At least
    // one must have been added, because the subtraction is unsigned.
    std::string text = "Test Board\r\nNowhere\r\n555-1212\r\n" + sysop_ + "\r\n0000," + bbsId_ +
                       "\r\n01-07-2026,12:00:00\r\n" + user_ + "\r\n\r\n0\r\n" +
                       std::to_string(letters_.size()) + "\r\n" +
                       std::to_string(conferences_.size() - 1) + "\r\n";
    for (const Conf& c : conferences_) text += std::to_string(c.number) + "\r\n" + c.name + "\r\n";
    for (const std::string& b : bulletins_) text += b + "\r\n";
    return text;
}

std::string QwkPacketBuilder::toreaderExt() const {
    std::string text;
    if (!alias_.empty()) text += "ALIAS " + alias_ + "\r\n";
    for (const Conf& c : conferences_)
        text += "AREA " + std::to_string(c.number) + " " + c.flags + "\r\n";
    return text;
}

std::string QwkPacketBuilder::letterBlocks(const QwkTestLetter& l) const {
    std::string text;
    if (qwke_) {
        // The header fields hold 25 characters, so longer values are repeated in full at the start
        // of the text, where they count towards the body's size.
        if (l.to.size() > 25) text += "To: " + l.to + "\n";
        if (l.from.size() > 25) text += "From: " + l.from + "\n";
        if (l.subject.size() > 25) text += "Subject: " + l.subject + "\n";
    }
    text += l.text;
    std::string body;
    for (char c : text) body += c == '\n' ? '\xE3' : c;
    if (!body.empty() && body.back() != '\xE3') body += '\xE3';
    // Rounds the body up to whole 128-byte blocks with spaces: 130 bytes become 256. An empty body
    // stays empty and takes no block.
    body.resize((body.size() + 127) / 128 * 128, ' ');

    std::string header;
    header += l.status;
    char number[32];
    // The fields from here on must add up to exactly 128 bytes. The width only pads, so a message
    // number of more than seven digits would shift everything behind it.
    std::snprintf(number, sizeof number, "%-7d", l.number);
    header += number;
    header += padded(l.date, 8) + padded(l.time, 5);
    header += padded(l.to.substr(0, 25), 25) + padded(l.from.substr(0, 25), 25) +
              padded(l.subject.substr(0, 25), 25);
    header += std::string(12, ' ');
    std::snprintf(number, sizeof number, "%-8d", l.replyTo);
    header += l.replyTo ? std::string(number) : std::string(8, ' ');
    // The block count includes the header itself, so a 256-byte body gives 3.
    std::snprintf(number, sizeof number, "%-6zu", body.size() / 128 + 1);
    header += number;
    header += '\xE1';
    header += static_cast<char>(l.conference & 0xFF);
    header += static_cast<char>((l.conference >> 8) & 0xFF);
    header += "   ";
    return header + body;
}

std::string QwkPacketBuilder::messagesDat() const {
    std::string data = padded("Produced by the Tessaron test builder", 128);
    for (const QwkTestLetter& l : letters_) data += letterBlocks(l);
    return data;
}

std::uint64_t QwkPacketBuilder::headerOffset(std::size_t i) const {
    // The first 128 bytes are the producer block that messagesDat() puts before the letters.
    std::uint64_t offset = 128;
    for (std::size_t j = 0; j < i; ++j) offset += letterBlocks(letters_[j]).size();
    return offset;
}

std::string QwkPacketBuilder::indexFile(long conference) const {
    std::string records;
    for (std::size_t i = 0; i < letters_.size(); ++i) {
        const QwkTestLetter& l = letters_[i];
        bool personal = sameNoCase(l.to, user_) || (!alias_.empty() && sameNoCase(l.to, alias_));
        // A negative conference selects personal letters, those addressed to the user or to a
        // non-empty alias, from every conference.
        if (conference >= 0 ? l.conference != conference : !personal) continue;
        // Block numbers count from 1 and the producer block is the first, so the first letter's
        // header at offset 128 is block 2.
        records += mbfBytes(static_cast<std::uint32_t>(headerOffset(i) / 128 + 1));
        records += static_cast<char>(l.conference & 0xFF);
    }
    return records;
}

void QwkPacketBuilder::write(const std::filesystem::path& directory) const {
    std::filesystem::create_directories(directory);
    writeFile(directory / "CONTROL.DAT", controlDat());
    writeFile(directory / "MESSAGES.DAT", messagesDat());
    if (qwke_) writeFile(directory / "TOREADER.EXT", toreaderExt());
    if (conferenceIndexes_) {
        for (const Conf& c : conferences_) {
            std::string records = indexFile(c.number);
            // A conference without letters gets no index file.
            if (records.empty()) continue;
            char name[32];
            // The number is padded to at least three digits: 7 gives 007.NDX and 1234 gives
            // 1234.NDX.
            std::snprintf(name, sizeof name, "%03ld.NDX", c.number);
            writeFile(directory / name, records);
        }
    }
    if (personalIndex_) {
        std::string records = indexFile(-1);
        if (!records.empty()) writeFile(directory / "PERSONAL.NDX", records);
    }
}

}  // namespace tessa::test
