// Pure readers of Hudson base records.
#include "drivers/hudson/hudson_base.h"

#include <algorithm>
#include <charconv>

#include "app/byte_order.h"
#include "app/text_utils.h"

#include "core/letter_header.h"

namespace tessa::hudson {
namespace {

// Bytes past the end read as 0, which lets the readers below work on a short record without checks
// of their own.
std::uint8_t byteAt(std::span<const std::byte> bytes, std::size_t offset) {
    return offset < bytes.size() ? std::to_integer<std::uint8_t>(bytes[offset]) : 0;
}

unsigned wordAt(std::span<const std::byte> bytes, std::size_t offset) {
    // The low byte comes first: the bytes 34 12 (hex) give 0x1234.
    return byteAt(bytes, offset) | (byteAt(bytes, offset + 1) << 8);
}

// COUNT characters of the record from OFFSET.
std::string charsAt(std::span<const std::byte> bytes, std::size_t offset, std::size_t count) {
    std::string text;
    text.reserve(count);
    // The result has COUNT characters even past the end of the record; missing ones are NUL.
    for (std::size_t i = 0; i < count; ++i) text += static_cast<char>(byteAt(bytes, offset + i));
    return text;
}

// A string of ROOM bytes (length byte included): as long as its length byte says, at most
// ROOM - 1 characters.
std::string pascalAt(std::span<const std::byte> bytes, std::size_t offset, std::size_t room) {
    // ROOM must be at least 1, or the subtraction wraps around. With a room of 9, a length byte of
    // 200 is cut to 8 characters.
    std::size_t length = std::min<std::size_t>(byteAt(bytes, offset), room - 1);
    return charsAt(bytes, offset + 1, length);
}

// A board number from 1 to 200 at the start of WORD, else 0.
int boardNumber(std::string_view word) {
    int board = 0;
    // Digits are read up to the first other character, so "12x" gives 12. A word that does not
    // start with a number, or whose number overflows, gives 0, as do "0" and "201".
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), board);
    if (ec != std::errc() || end == word.data()) return 0;
    return board >= 1 && board <= BOARD_COUNT ? board : 0;
}

void markNetmailBoards(std::string_view list, AreaConfig& config) {
    for (;;) {
        std::size_t start = list.find_first_not_of(' ');
        if (start == std::string_view::npos) return;
        list.remove_prefix(start);
        // The last word has no blank after it; the search then fails and the minimum makes the
        // word reach to the end.
        std::size_t end = std::min(list.find(' '), list.size());
        // Words that are no valid board number are passed over, and the rest of the list still
        // counts.
        if (int board = boardNumber(list.substr(0, end)))
            config.netmail[static_cast<std::size_t>(board - 1)] = true;
        list.remove_prefix(end);
    }
}

}  // namespace

MsgHeader parseHeader(std::span<const std::byte> record) {
    MsgHeader h;
    h.number = wordAt(record, HDR_NUMBER);
    h.replyTo = wordAt(record, HDR_REPLY_TO);
    h.startBlock = wordAt(record, HDR_START_BLOCK);
    h.blockCount = wordAt(record, HDR_BLOCK_COUNT);
    h.origNet = wordAt(record, HDR_ORIG_NET);
    h.origNode = wordAt(record, HDR_ORIG_NODE);
    h.origZone = byteAt(record, HDR_ORIG_ZONE);
    h.msgAttr = byteAt(record, HDR_MSG_ATTR);
    h.netAttr = byteAt(record, HDR_NET_ATTR);
    // The board is taken as stored, without a range check; scanHeaders() rejects values outside 1
    // to 200 before using one as an index.
    h.board = byteAt(record, HDR_BOARD);
    h.from = pascalAt(record, HDR_WHO_FROM, HDR_NAME_ROOM);
    h.subject = pascalAt(record, HDR_SUBJECT, HDR_SUBJECT_ROOM);

    // Some writers store the year as "1YY" after 1999: a date of nine characters whose last
    // one lies in the To field's length byte. The To name then has its whole room.
    std::string date;
    if (byteAt(record, HDR_POST_DATE) == 9) {
        date = charsAt(record, HDR_POST_DATE + 1, 9);
        // The digit at index 6 is the extra century digit: "03-15-104" becomes "03-15-04", the
        // same form as an ordinary date.
        date.erase(6, 1);
        h.to = charsAt(record, HDR_WHO_TO + 1, HDR_NAME_ROOM - 1);
        // The length byte is lost to the date here, so the name ends at the first NUL, or fills
        // its room when there is none.
        h.to = h.to.substr(0, h.to.find('\0'));
    } else {
        date = pascalAt(record, HDR_POST_DATE, HDR_POST_DATE_ROOM);
        h.to = pascalAt(record, HDR_WHO_TO, HDR_NAME_ROOM);
    }
    h.date = date + "  " + pascalAt(record, HDR_POST_TIME, HDR_POST_TIME_ROOM);
    return h;
}

int attributesOf(unsigned msgAttr, unsigned netAttr) {
    int attributes = 0;
    if (msgAttr & MSG_PRIVATE) attributes |= ATTR_PRIVATE;
    if (msgAttr & MSG_RECEIVED) attributes |= ATTR_RECEIVED;
    // A local message counts as sent when it is neither netmail nor echomail still waiting to be
    // moved. With MSG_LOCAL alone the result is local and sent; with MSG_NETMAIL added it is sent
    // only once NET_SENT is set.
    bool localOnly = (msgAttr & MSG_LOCAL) && !(msgAttr & (MSG_NETMAIL | MSG_UNMOVED_ECHO));
    if (localOnly || (netAttr & NET_SENT)) attributes |= ATTR_SENT;
    if (msgAttr & MSG_LOCAL) attributes |= ATTR_LOCAL;
    if (netAttr & NET_KILL_SENT) attributes |= ATTR_KILL_SENT;
    if (netAttr & NET_FILE) attributes |= ATTR_FILE;
    if (netAttr & NET_CRASH) attributes |= ATTR_CRASH;
    return attributes;
}

std::string blockText(std::span<const std::byte> blocks) {
    std::string text;
    text.reserve(blocks.size());
    for (std::size_t start = 0; start < blocks.size(); start += TXT_BLOCK) {
        std::size_t length = std::to_integer<std::size_t>(blocks[start]);
        // A length byte is at most 255, so a block's text cannot run into the next 256-byte block;
        // the minimum guards a last block that is cut short.
        std::size_t end = std::min(blocks.size(), start + 1 + length);
        for (std::size_t i = start + 1; i < end; ++i) {
            char c = static_cast<char>(blocks[i]);
            // CR alone makes the line break, so CR LF gives one line feed and not two.
            if (c == '\0')
                text += ' ';
            else if (c == '\r')
                text += '\n';
            else if (c != '\n')
                text += c;
        }
    }
    std::size_t keep = text.find_last_not_of(" \n");
    // A text of nothing but blanks and line feeds has no last character to keep and becomes empty.
    text.resize(keep == std::string::npos ? 0 : keep + 1);
    return text;
}

AreaConfig parseAreaConfig(std::string_view text) {
    AreaConfig config;
    constexpr std::string_view kNetmail = "; Netmail: ";
    while (!text.empty()) {
        std::size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        // A last line without a line feed uses up the whole rest, which ends the loop.
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        // This test must come before the one for comments, as the netmail line also starts with
        // ";" and would be skipped there.
        if (line.starts_with(kNetmail)) {
            markNetmailBoards(line.substr(kNetmail.size()), config);
            continue;
        }
        if (line.empty() || line.front() == ';') continue;

        std::string board, description, address;
        // Each call returns the position from which the next word is read, or nothing when there
        // is no further word.
        std::optional<std::size_t> pos = readQuotedWord(line, 0, board);
        if (!pos) continue;
        AreaLine area;
        area.board = boardNumber(board);
        if (area.board == 0) continue;
        // A line holding just "12" is still an area: board 12, described as "unavailable" and
        // without an address.
        pos = readQuotedWord(line, *pos, description);
        if (pos && !description.empty())
            area.description = description.substr(0, 49);
        else
            area.description = "unavailable";
        // The address is looked for only when the description word was read, since its position
        // starts where that word ends.
        if (pos && readQuotedWord(line, *pos, address) && !address.empty()) area.address = address;
        config.areas.push_back(std::move(area));
    }
    return config;
}

}  // namespace tessa::hudson
