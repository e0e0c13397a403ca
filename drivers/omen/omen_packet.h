// Pure parsers of OMEN packet files: the system file and its identifier, area descriptions,
// settings, the scan of the newmsg file, letter headers and letter texts.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessa::omen {

// One area record of the system file.
struct SystemArea {
    int number = 0;  // 16 bits, low byte first
    int flags = 0;   // OMEN_AREA_* bits
    std::string name;
};

// The system file: the system's name and its areas in file order.
struct SystemFile {
    std::string systemName;
    std::vector<SystemArea> areas;
};

// Parses the bytes of a system file. Length bytes are held to their fields, a partial record at
// the end is ignored. Nothing when the header is incomplete.
std::optional<SystemFile> parseSystemFile(std::span<const std::byte> bytes);

// The two-character system identifier in the name of a system file ("SYSTEMab.BBS" gives
// "ab", case kept). Nothing when the name has fewer than 8 characters or either character is
// '.', because the identifier becomes part of the status and reply file names.
std::optional<std::string> systemIdentifier(std::string_view fileName);

// The next line of BYTES from POS as the packets' line reader sees it: at most 255 bytes,
// CR and LF stripped; the rest of a longer line is skipped. POS moves behind the line end.
// Nothing at the end of BYTES.
std::optional<std::string_view> nextLine(std::string_view bytes, std::size_t& pos);

// The area descriptions of a bnames file: line I describes area I by the text after its first
// ':'; a line without ':' gives none. At most COUNT entries; missing lines give none.
std::vector<std::optional<std::string>> parseAreaDescriptions(std::string_view text,
                                                              std::size_t count);

// Settings of an info file.
struct InfoSettings {
    std::optional<std::string> sysopName;  // a "SYSOP:" line, the last one counts
    bool latin1 = false;                   // "C_SET:ISO"
    bool selectOn = false;                 // "SELECT:ON"
};
InfoSettings parseInfo(std::string_view text);

// Where one letter of the newmsg file lies.
struct LetterLocator {
    std::size_t area = 0;        // index into the system file's areas
    std::size_t offset = 0;      // start of the letter's header line
    std::size_t textOffset = 0;  // first byte after the start-of-text byte
    std::size_t textLength = 0;  // bytes up to the end-of-text byte (or the end of the file)
    bool personal = false;       // addressed to the user
};

// Scans the newmsg file BYTES for letters of AREAS (matched by number; -1 names the first
// area, other unknown numbers are left out). A letter whose recipient equals LOGINNAME ignoring
// case (with the case pairs PAIRS) is personal. Letters in file order.
std::vector<LetterLocator> scanNewmsg(std::string_view bytes, std::span<const SystemArea> areas,
                                      std::string_view loginName, std::string_view pairs);

// The fields of a letter read from its header lines.
struct LetterFields {
    int msgNumber = 0;
    int replyTo = 0;
    bool isPrivate = false;
    bool received = false;
    std::string date;
    std::string from;
    std::string to;
    std::optional<std::string> address;  // the text after " From: (" on the second line
    std::string subject;                 // at most OMEN_SUBJECT_MAX characters
};

// Reads the header lines of LETTER in BYTES. Missing parts give empty texts, 0 and no flags.
LetterFields parseLetter(std::string_view bytes, const LetterLocator& letter);

// The stored text of LETTER: NUL as a blank, CR dropped, trailing blanks and line ends cut.
std::string letterText(std::string_view bytes, const LetterLocator& letter);

}  // namespace tessa::omen
