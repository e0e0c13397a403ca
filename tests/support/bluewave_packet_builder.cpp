// Writes Blue Wave packet files from a description, with the field offsets spelled out here so
// that a wrong offset in the reader shows up in the tests.
#include "tests/support/bluewave_packet_builder.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <stdexcept>
#include <utility>

namespace tessa::test {
namespace {

// Lays out a Blue Wave packet as four byte strings that grow together. build writes the INF
// header, then for each area its INF record, the letters' text into DAT and their records into
// FTI, and for an indexed area a MIX record that leads to its first FTI record. Stored positions
// are the sizes of these strings at that moment, so each must be read before its own data is
// appended. putText cuts text to the field and leaves no closing zero when the text fills it.
// writeTo puts the result on disk.
void putText(std::string& rec, std::size_t offset, std::size_t size, const std::string& text) {
    std::size_t n = std::min(text.size(), size);
    rec.replace(offset, n, text, 0, n);
}

// Low byte first on every machine; bits above the sixteenth are dropped.
void put16(std::string& rec, std::size_t offset, std::uint32_t value) {
    rec[offset] = static_cast<char>(value & 0xFF);
    rec[offset + 1] = static_cast<char>((value >> 8) & 0xFF);
}

// The low half goes first: 0x00012345 is stored as 45 23 01 00.
void put32(std::string& rec, std::size_t offset, std::uint32_t value) {
    put16(rec, offset, value & 0xFFFF);
    put16(rec, offset + 2, value >> 16);
}

// A record is never shorter than the standard layout, so the fixed offsets stay inside it. With a
// standard of 80, a stored 0 or 40 gives 80 bytes, and 100 gives 100 with zeros at the end.
std::size_t stride(std::uint16_t stored, std::size_t standard) {
    return std::max<std::size_t>(stored, standard);
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A file that could not be opened also leaves the stream failed, so this one check covers
    // opening and writing.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Comparing the sizes first keeps std::equal inside B. Blanks count: "JOEY  " does not match
// "Joey".
bool sameNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

BlueWaveArea blueWaveArea(std::string number, std::string tag, std::string title,
                          std::uint16_t flags, std::uint8_t network) {
    BlueWaveArea area;
    area.number = std::move(number);
    area.tag = std::move(tag);
    area.title = std::move(title);
    area.flags = flags;
    area.network = network;
    return area;
}

BlueWavePacketFiles BlueWavePacketBuilder::build() const {
    BlueWavePacketFiles files;
    std::string header(stride(headerLength, 1230), '\0');
    // Five slots of 13 bytes from offset 1, the second at 14 and the last ending before 66.
    // Further names are left out.
    for (std::size_t i = 0; i < readerFiles.size() && i < 5; ++i)
        putText(header, 1 + i * 13, 13, readerFiles[i]);
    putText(header, 76, 43, loginName);
    putText(header, 119, 43, aliasName);
    putText(header, 162, 21, password);
    header[183] = static_cast<char>(passwordType);
    put16(header, 186, net);
    put16(header, 188, node);
    putText(header, 192, 41, sysopName);
    put16(header, 233, controlFlags);
    putText(header, 235, 65, systemName);
    put16(header, 307, userFlags);
    putText(header, 309, 660, keywords);
    // The four lengths are stored as given, zero included, even where stride lays the records out
    // longer.
    put16(header, 976, headerLength);
    put16(header, 978, areaLength);
    put16(header, 980, mixLength);
    put16(header, 982, ftiLength);
    header[985] = static_cast<char>(nameLength);
    header[986] = static_cast<char>(subjectLength);
    putText(header, 987, 9, packetId);
    files.inf = header;

    for (const BlueWaveArea& area : areas) {
        std::string rec(stride(areaLength, 80), '\0');
        putText(rec, 0, 6, area.number);
        putText(rec, 6, 21, area.tag);
        putText(rec, 27, 50, area.title);
        put16(rec, 77, area.flags);
        rec[79] = static_cast<char>(area.network);
        files.inf += rec;

        // Where the area's letters begin in FTI, taken before the loop below adds them.
        std::uint32_t ftiStart = static_cast<std::uint32_t>(files.fti.size());
        std::uint16_t personal = 0;
        for (const BlueWaveLetter& letter : area.letters) {
            std::uint32_t offset = static_cast<std::uint32_t>(files.dat.size());
            std::string stored = (letter.leadingBlank ? " " : "") + letter.text;
            std::uint32_t length = static_cast<std::uint32_t>(stored.size());
            // The offset still points at the blank, but the length leaves it out: "Hi" takes three
            // bytes in DAT and is recorded with length 2.
            if (letter.leadingBlank && !letter.blankCounted) --length;
            files.dat += stored;

            std::string fti(stride(ftiLength, 186), '\0');
            putText(fti, 0, 36, letter.from);
            putText(fti, 36, 36, letter.to);
            putText(fti, 72, 72, letter.subject);
            putText(fti, 144, 20, letter.date);
            put16(fti, 164, letter.msgNumber);
            put16(fti, 166, letter.replyTo);
            // The overrides change just the recorded values. The text stays where it is in DAT, so
            // the letters after a damaged one keep their right positions.
            put32(fti, 170, letter.textOffset.value_or(offset));
            put32(fti, 174, letter.textLength.value_or(length));
            put16(fti, 178, letter.attributes);
            put16(fti, 180, letter.zone);
            put16(fti, 182, letter.net);
            put16(fti, 184, letter.node);
            files.fti += fti;
            // A letter counts once even when both names match.
            if (sameNoCase(letter.to, loginName) || sameNoCase(letter.to, aliasName)) ++personal;
        }
        // An area that is not indexed still has its INF record, and the text and FTI records of
        // its letters are already written.
        if (!area.indexed) continue;
        std::string mix(stride(mixLength, 14), '\0');
        putText(mix, 0, 6, area.number);
        put16(mix, 6, area.mixTotal.value_or(static_cast<std::uint16_t>(area.letters.size())));
        put16(mix, 8, area.mixPersonal.value_or(personal));
        // A byte offset, not a record number: after two letters with standard records it is 372.
        put32(mix, 10, ftiStart);
        files.mix += mix;
    }
    return files;
}

// DIRECTORY must exist. A failed write throws and leaves the files written before it in place.
void BlueWavePacketBuilder::writeTo(const std::filesystem::path& directory) const {
    BlueWavePacketFiles files = build();
    writeFile(directory / (fileBase + ".INF"), files.inf);
    writeFile(directory / (fileBase + ".MIX"), files.mix);
    writeFile(directory / (fileBase + ".FTI"), files.fti);
    writeFile(directory / (fileBase + ".DAT"), files.dat);
}

BlueWavePacketBuilder sampleBlueWavePacket() {
    BlueWavePacketBuilder p;
    p.readerFiles = {"BULLETIN.TXT"};
    p.password = "secret";
    p.passwordType = 2;
    p.userFlags = 0x10;
    p.keywords = "KEYWORD1";

    BlueWaveArea netmail = blueWaveArea("1", "NETMAIL", "Fidonet Netmail", 0x31, 0);
    // The designated fields must keep the order in which BlueWaveLetter declares them. The text is
    // split after \x01 because the hex escape would otherwise take in the F that follows.
    // Addressed to the login name, this letter gives the area a personal count of 1.
    netmail.letters = {{.from = "Ann Other",
                        .to = "Joe User",
                        .subject = "Netmail for you",
                        .msgNumber = 10,
                        .attributes = 0x101,  // private, local
                        .zone = 2,
                        .net = 250,
                        .node = 7,
                        .text = "Hi Joe,\rprivate words.\r\x01"
                                "FMPT 3\r"}};

    BlueWaveArea general = blueWaveArea("2", "GENERAL", "General Chat", 0x21, 0);
    // None of these raises the personal count, as the blanks after "JOEY" keep it from matching
    // the alias. The area's letters start at 186 in FTI, behind the one netmail record.
    general.letters = {
        {.from = "Sam Sysop",
         .to = "All",
         .subject = "Welcome",
         .msgNumber = 100,
         .text = "Welcome to the board.\r\nSecond line \xb0\xb1\xb2 box \xc9\xcd\xbb.\r\n"},
        {.from = "Joe User",
         .to = "Sam Sysop",
         .subject = "Re: Welcome",
         .msgNumber = 101,
         .replyTo = 100,
         .text = "Thanks!\r\r--- Some Door\r * Origin: Far Away (2:250/8.4)\r"},
        {.from = "Bob",
         .to = "JOEY  ",
         .subject = "For the alias",
         .msgNumber = 102,
         .text = "Hello alias.\r"},
    };

    BlueWaveArea news = blueWaveArea("3", "COMP.LANG.C", "comp.lang.c", 0x21, 1);
    news.letters = {{.from = "someone@example.org",
                     .to = "All",
                     .subject = "Pointers",
                     .msgNumber = 5,
                     .text = "Caf\xe9 text in Latin-1.\r"}};

    // Flags 0x01 leave out the 0x20 bit that the three areas above have set.
    BlueWaveArea announce = blueWaveArea("4", "ANNOUNCE", "Read Only Announcements", 0x01, 0);
    announce.letters = {{.from = "Sam Sysop",
                         .to = "All",
                         .subject = "Rules",
                         .msgNumber = 1,
                         .text = "Be nice.\r"}};

    BlueWaveArea empty = blueWaveArea("5", "EMPTY", "Nothing Here", 0x00, 0);
    // Leaves the area in INF with no MIX record to go with it.
    empty.indexed = false;

    p.areas = {netmail, general, news, announce, empty};
    return p;
}

}  // namespace tessa::test
