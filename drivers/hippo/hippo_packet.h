// Pure parsers of the Hippo block syntax: lines, the data file's areas and letters, letter
// headers and texts, area flag words, dates, and the blocks of a reply file.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessa::hippo {

// The next whole line of BYTES from POS without its line end (LF, a CR before it dropped); POS
// moves behind it. Nothing at the end of BYTES.
std::optional<std::string_view> nextLine(std::string_view bytes, std::size_t& pos);

// The text after KEYWORD when LINE begins with it ignoring case, cut to the keyword-line
// limit; nothing otherwise.
std::optional<std::string_view> keywordValue(std::string_view line, std::string_view keyword);

// The count of a "Lines: " value: its decimal number, 0 when negative or missing.
std::size_t lineCount(std::string_view value);

// Skips COUNT lines of BYTES from POS (fewer at the end); returns the bytes skipped.
std::size_t skipLines(std::string_view bytes, std::size_t& pos, std::size_t count);

// AREA_* flags of the text of an Info block's "Status:" and "Access:" lines.
int statusWordFlags(std::string_view text);
int accessWordFlags(std::string_view text);

// "DD.MM.YYYY hh:mm:ss" of a "Date: " value of 14 digits; any other value as it is.
std::string hippoDate(std::string_view value);

// One area of the data file, in order of first appearance.
struct HippoArea {
    std::string name;
    int flags = 0;                     // AREA_* bits of its Info description
    std::vector<std::size_t> letters;  // offsets: the position after the Command line
    int personalCount = 0;
};

// A letter to the user: area and letter index.
struct HippoPersonal {
    std::size_t area;
    std::size_t letter;
};

// What the data file holds.
struct HippoIndex {
    std::string systemName;
    std::string sysopName;
    std::optional<std::string> address;  // the user's own address (first Info "Address: ")
    bool infoSeen = false;               // some line of an Info block was read
    std::vector<HippoArea> areas;
    std::vector<HippoPersonal> personal;  // in file order
};

// Parses the data file BYTES. A Message block is filed in the area its "Area: " line names
// (made when new; a block without one is left out); a "To: " of LOGINNAME (ignoring case with
// the case pairs PAIRS) makes it personal, wherever in the block it stands.
HippoIndex parseDataFile(std::string_view bytes, std::string_view loginName,
                         std::string_view pairs);

// The index of the area named NAME ignoring case; nothing when none.
std::optional<std::size_t> findArea(const std::vector<HippoArea>& areas, std::string_view name,
                                    std::string_view pairs);

// The header lines of the letter whose block begins at OFFSET.
struct HippoLetter {
    int msgNumber = 0;
    int replyTo = 0;
    bool isPrivate = false;  // "Status: " holds "Private"
    bool received = false;   // "Status: " holds "Read"
    std::string from, to, subject, date;
    std::size_t textOffset = 0;  // the first byte after the "Lines: " line
    std::size_t textLength = 0;  // the bytes of the lines it counts
};
HippoLetter parseLetter(std::string_view bytes, std::size_t offset);

// The stored text of LETTER: NUL as a blank, CR dropped, trailing blanks and line ends cut.
std::string letterText(std::string_view bytes, const HippoLetter& letter);

// One Post block of a reply file.
struct HippoPost {
    std::string area;
    bool isPrivate = false;
    int replyTo = 0;
    std::string subject = "<none>";
    std::string to = "ALL";
    std::optional<std::string> destination;
    std::string text;  // the counted lines, each ending in LF
};

// A Join (true) or Resign (false) of the area named NAME.
struct HippoSubscription {
    std::string area;
    bool join;
};

// The blocks of a reply file. Nothing when a Post block has no "Area: " line.
struct HippoReplyFile {
    std::vector<HippoPost> posts;
    std::vector<HippoSubscription> subscriptions;
};
std::optional<HippoReplyFile> parseReplyFile(std::string_view bytes);

}  // namespace tessa::hippo
