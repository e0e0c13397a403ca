// The index of a Blue Wave packet read from its INF, MIX and FTI bytes, and the letter texts of
// its DAT file: pure parsers that the driver, the tests and the fuzzer share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessa::bluewave {

// The text of a fixed-size field: its bytes up to the first NUL, at most SIZE of them. The
// part of the field outside RECORD reads as missing.
std::string fieldText(std::span<const std::byte> record, std::size_t offset, std::size_t size);

// What the reader takes from the INF header.
struct InfHeader {
    std::string raw;  // the first 1230 bytes, kept for the reply packet's PDQ header
    std::vector<std::string> readerFiles;  // the five bulletin name fields, empty ones included
    std::string loginName;
    std::string aliasName;
    std::string sysopName;
    std::string systemName;
    std::string packetId;  // as stored; see packetBaseName
    std::uint16_t userNet = 0;
    std::uint16_t userNode = 0;
    std::uint16_t controlFlags = 0;
    std::size_t headerLength = 0;      // raised to at least 1230
    std::size_t areaRecordLength = 0;  // raised to at least 80
    std::size_t mixRecordLength = 0;   // raised to at least 14
    std::size_t ftiRecordLength = 0;   // raised to at least 186
    int nameLength = 0;                // longest from/to name: 0 or above 35 gives 35
    int subjectLength = 0;             // longest subject: 0 or above 71 gives 71
};

// The header of an INF file; nothing when BYTES are shorter than 1230.
std::optional<InfHeader> parseInfHeader(std::span<const std::byte> bytes);

// The base name of the packet's own files: the packet identifier when it is a usable plain
// name (not empty after cutting blanks, no '/', '\', ':' or control character, no leading '.'),
// cut to 8 characters; otherwise FILEBASE, the INF file's name without ".inf".
std::string packetBaseName(const InfHeader& header, std::string_view fileBase);

// One INF area record.
struct InfArea {
    std::string number;  // area number text, matched against the MIX records
    std::string tag;     // echo tag
    std::string title;
    std::uint16_t flags = 0;
    std::uint8_t network = 0;
};

// The area record at the start of RECORD, which holds at least 80 bytes.
InfArea parseInfArea(std::span<const std::byte> record);

// The AREA_* flags of an INF area: scanned gives AREA_ACTIVE, netmail AREA_NETMAIL, the
// Internet network type AREA_INTERNET and AREA_LATIN1, no posting AREA_READONLY, the alias flag
// AREA_ALIAS, and an area open for posting that takes no public letters AREA_PRIVATE_ONLY.
int areaFlags(const InfArea& area);

// One MIX record.
struct MixRecord {
    std::string number;
    std::uint16_t total = 0;
    std::uint16_t personal = 0;
    std::uint32_t ftiOffset = 0;
};

// The MIX record at the start of RECORD, which holds at least 14 bytes.
MixRecord parseMixRecord(std::span<const std::byte> record);

// One FTI record.
struct FtiRecord {
    std::string from;
    std::string to;
    std::string subject;
    std::string date;
    std::uint16_t msgNumber = 0;
    std::uint16_t replyTo = 0;
    std::uint32_t textOffset = 0;
    std::uint32_t textLength = 0;
    std::uint16_t attributes = 0;
    std::uint16_t zone = 0;
    std::uint16_t net = 0;
    std::uint16_t node = 0;
};

// The FTI record at the start of RECORD, which holds at least 186 bytes.
FtiRecord parseFtiRecord(std::span<const std::byte> record);

// A letter addressed to the user: packet area (counted without the personal area) and the
// letter's index in it.
struct LetterRef {
    int area;
    int letter;
};

// Everything the open step learns from the INF, MIX and FTI files.
struct PacketIndex {
    InfHeader header;
    std::vector<InfArea> areas;             // the packet areas, in INF order
    std::vector<int> mixIndex;              // per packet area: its MIX record, -1 when none
    std::vector<MixRecord> mixRecords;      // personal counts replaced by the counted ones
    std::vector<LetterRef> personal;        // in area and letter order
    std::vector<std::uint32_t> textStarts;  // DAT offsets of every letter, sorted, unique

    // Letters of packet area AREA: its MIX record's count, 0 without one.
    int letterCount(int area) const;
    // The FTI offset of letter LETTER of packet AREA (which has a MIX record).
    std::uint64_t ftiOffset(int area, int letter) const;
};

// The index, or the text that makes opening fail.
struct IndexResult {
    std::optional<PacketIndex> index;
    std::string error;
};

// Reads the index from the bytes of the three files. The personal list holds the letters whose
// cleaned "to" equals the login or the alias name of the header, compared ignoring case with
// CASEPAIRS (the UpperLower pairs). Every FTI record of every area is checked to lie inside
// FTI, so a later read of one cannot fail. Errors: "Could not read inf file.", "Could not read
// area information.", "Could not read mix file.", "Could not read fti file.".
IndexResult readPacketIndex(std::span<const std::byte> inf, std::span<const std::byte> mix,
                            std::span<const std::byte> fti, std::string_view casePairs);

// Where the stored text of a letter lies in a DAT file of DATSIZE bytes.
struct TextRange {
    std::uint64_t offset = 0;
    std::size_t length = 0;
};

// The range of the text of RECORD, clamped to the file (empty when it starts beyond the end).
// Some doors store the leading blank of a text without counting it in the length, so the last
// byte would be lost: when FIRSTISBLANK, the text does not end where another letter starts and
// one byte later another letter starts (or the file ends), that byte is taken too. STARTS are
// the sorted text offsets of every letter.
TextRange textRange(const FtiRecord& record, std::uint64_t datSize,
                    const std::vector<std::uint32_t>& starts, bool firstIsBlank);

// The stored bytes of a letter as the reader shows them: a first blank is dropped, NUL becomes
// a blank, CR a line feed, a line feed is dropped, 0x8D is dropped with STRIPSOFTCR; then
// trailing blanks and line feeds are cut.
std::string convertLetterText(std::string_view stored, bool stripSoftCr);

// The number of an FMPT kludge line (the byte 1, "FMPT " and a decimal number) in TEXT;
// nothing when there is none or it holds no number.
std::optional<unsigned> fmptPoint(std::string_view text);

}  // namespace tessa::bluewave
