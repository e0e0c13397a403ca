// Pure readers of Hudson base records: message headers, text blocks and the area
// configuration file.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "drivers/hudson/hudson_records.h"

namespace tessa::hudson {

// The fields of one msghdr.bbs record that the driver uses.
struct MsgHeader {
    unsigned number = 0;
    unsigned replyTo = 0;
    unsigned startBlock = 0;
    unsigned blockCount = 0;
    unsigned origZone = 0, origNet = 0, origNode = 0;
    unsigned msgAttr = 0;
    unsigned netAttr = 0;
    unsigned board = 0;  // 1..200 in a sound base
    std::string from, to, subject;
    std::string date;  // "MM-DD-YY  HH:MM"
    bool deleted() const { return (msgAttr & MSG_DELETED) != 0; }
    bool netmail() const { return (msgAttr & MSG_NETMAIL) != 0; }
};

// Reads a record of HDR_SIZE bytes (a shorter span reads missing bytes as 0). A length byte
// larger than its field's room is cut to the room.
MsgHeader parseHeader(std::span<const std::byte> record);

// The letter attribute word (Fidonet bit order) of a header's msgAttr and netAttr.
int attributesOf(unsigned msgAttr, unsigned netAttr);

// The text of consecutive msgtxt.bbs BLOCKS (whole 256-byte blocks; a partial last block is
// read as far as it goes): of each block the bytes its length byte counts, NUL made a blank,
// CR a line feed, LF dropped; trailing blanks and line feeds removed.
std::string blockText(std::span<const std::byte> blocks);

// One area of the area configuration file.
struct AreaLine {
    int board = 0;                       // 1..200
    std::string description;             // at most 49 characters; "unavailable" when none
    std::optional<std::string> address;  // the area's own address word, as written
};

// The area configuration file: areas in file order and the netmail boards.
struct AreaConfig {
    std::vector<AreaLine> areas;
    std::array<bool, BOARD_COUNT> netmail{};  // index board - 1
};

// Reads the area configuration TEXT: "; Netmail: " lines list netmail boards, other lines
// beginning with ";" and empty lines are comments, any other line holds the board number,
// the description and the address (words split at blanks, double quotes group, \" inside
// them stands for a quote). Lines with a board outside 1..200 are skipped.
AreaConfig parseAreaConfig(std::string_view text);

}  // namespace tessa::hudson
