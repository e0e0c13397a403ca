// Splitting SOUP message files into letters (length-prefixed, rnews batch, mailbox, index
// only), the personal test of news letters, and the fields of index lines.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessa::soup {

// Where one letter lies in its message file.
struct Locator {
    std::uint64_t offset;
    std::uint64_t length;
};

// The letters of a message file of MESSAGETYPE (INDEXTYPE for index-only files), in file
// order. Every length is clamped to the end of BYTES, and every step moves forward, so a lying
// length prefix or rnews count gives a short last letter, never a read past the end or a loop.
// - 'b', 'B': a 4-byte big-endian length, then that many bytes; stops when 4 bytes are missing.
// - 'u': a line "#! rnews N" with N above 0 starts a letter of the N bytes behind that line;
//   every other line is skipped.
// - 'm': a line beginning "From " starts a letter behind it, which ends where the next such
//   line begins; text before the first one belongs to no letter.
// - 'i' with index type 'c' or 'C': every line is a letter of length 0 whose offset is the
//   first byte behind the line's first TAB-separated field and its TAB.
// - any other type: no letters.
// PASSED, when given, is called every few megabytes with a position before which the scan
// reads no more bytes (the driver lets those pages go, and tells how far it is); when it
// returns false the scan stops there with the letters found so far.
std::vector<Locator> scanMessageFile(std::string_view bytes, char messageType, char indexType,
                                     const std::function<bool(std::uint64_t)>& passed = nullptr);

// True when a line of LETTER that does not begin with "From: " (ignoring case) holds TEXT
// (case-sensitive). An empty TEXT is in no letter.
bool mentions(std::string_view letter, std::string_view text);

// The fields of an index line behind its first field: subject, from and date, and with a full
// index also message-id and references. Empty fields count as absent.
struct IndexFields {
    std::string subject;
    std::string from;
    std::string date;
    std::optional<std::string> messageId;
    std::optional<std::string> references;
};
IndexFields parseIndexLine(std::string_view rest, bool full);

// The bytes of BYTES from OFFSET up to the end of that line (line end and carriage return not
// included); empty when OFFSET is at or behind the end.
std::string_view lineAt(std::string_view bytes, std::uint64_t offset);

}  // namespace tessa::soup
