// Builds small Blue Wave packets (INF, MIX, FTI, DAT) for tests, written from the record
// layouts independently of the reader.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tessa::test {

struct BlueWaveLetter {
    std::string from;
    std::string to;
    std::string subject;
    std::string date = "12 Mar 24  10:20:30";
    std::uint16_t msgNumber = 1;
    std::uint16_t replyTo = 0;
    std::uint16_t attributes = 0;
    std::uint16_t zone = 0;
    std::uint16_t net = 0;
    std::uint16_t node = 0;
    std::string text;          // the stored text after the leading blank (CR line ends)
    bool leadingBlank = true;  // the text is stored behind a blank
    bool blankCounted = true;  // the length counts that blank (some doors leave it out)
    std::optional<std::uint32_t> textOffset = {};  // overrides of the stored position, for damage
    std::optional<std::uint32_t> textLength = {};
};

struct BlueWaveArea {
    std::string number;
    std::string tag;
    std::string title;
    std::uint16_t flags = 0x21;  // scanned, posting allowed
    std::uint8_t network = 0;    // 1 = Internet
    std::vector<BlueWaveLetter> letters;
    bool indexed = true;                       // the MIX file has a record for the area
    std::optional<std::uint16_t> mixPersonal;  // the personal count the MIX record claims
    std::optional<std::uint16_t> mixTotal;     // the letter count the MIX record claims
};

// An area without letters, with a MIX record.
BlueWaveArea blueWaveArea(std::string number, std::string tag, std::string title,
                          std::uint16_t flags = 0x21, std::uint8_t network = 0);

// The bytes of the four packet files.
struct BlueWavePacketFiles {
    std::string inf;
    std::string mix;
    std::string fti;
    std::string dat;
};

class BlueWavePacketBuilder {
  public:
    std::string fileBase = "TESTBW";  // names of the files: TESTBW.INF, ...
    std::string packetId = "TESTBW";  // the identifier in the INF header
    std::string loginName = "Joe User";
    std::string aliasName = "Joey";
    std::string sysopName = "Sam Sysop";
    std::string systemName = "Test Board";
    std::string password;
    std::uint8_t passwordType = 0;
    std::uint16_t userFlags = 0;
    std::string keywords;  // stored from offset 309
    std::uint16_t net = 1;
    std::uint16_t node = 2;
    std::uint16_t controlFlags = 0;
    std::vector<std::string> readerFiles;  // at most five bulletin names
    // Stored record lengths (0 = the standard sizes); records are laid out at
    // max(stored, standard).
    std::uint16_t headerLength = 0;
    std::uint16_t areaLength = 0;
    std::uint16_t mixLength = 0;
    std::uint16_t ftiLength = 0;
    std::uint8_t nameLength = 35;
    std::uint8_t subjectLength = 71;
    std::vector<BlueWaveArea> areas;

    BlueWavePacketFiles build() const;
    // Writes FILEBASE.INF, .MIX, .FTI and .DAT into DIRECTORY.
    void writeTo(const std::filesystem::path& directory) const;
};

// A packet with a netmail area, two echo areas (one read-only, one Internet), an area without
// letters, letters to the login and the alias name, CP437 text, an origin line and a bulletin
// name "BULLETIN.TXT" in the header.
BlueWavePacketBuilder sampleBlueWavePacket();

}  // namespace tessa::test
