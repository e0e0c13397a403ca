// Parser of HEADERS.DAT, the file in which some BBS packages give the full header fields of the
// letters of messages.dat (or of a reply .msg file), keyed by the offset of each header block.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessa::qwk {

// Longest field value kept; the rest of a longer one is dropped.
inline constexpr std::size_t HEADERS_VALUE_MAX = 255;

// The fields of one section "[<hex offset>]".
struct ExtraHeader {
    std::uint64_t offset = 0;  // of the header block in the message file
    std::optional<std::string> sender;
    std::optional<std::string> to;
    std::optional<std::string> subject;
    bool utf8 = false;  // "Utf8: true": the text is UTF-8
    // With KEEPLINES: every non-empty line of the section as it stands, without its line end.
    std::vector<std::string> lines;
};

// The sections of DATA sorted by offset (a later section for the same offset replaces the
// earlier one). Lines outside a section, sections whose name is no hexadecimal number and keys
// other than Sender, To, Subject and Utf8 are ignored, except that KEEPLINES keeps each
// section's lines. Never fails.
std::vector<ExtraHeader> parseHeadersDat(std::string_view data, bool keepLines = false);

// A section of HEADERS.DAT for the header block at OFFSET holding LINES, each ended with CR LF
// when CRLF, else with a line feed, and an empty line behind them.
std::string headersSection(std::uint64_t offset, const std::vector<std::string>& lines, bool crlf);

// The section of HEADERS for the header block at OFFSET; null when there is none.
const ExtraHeader* findExtraHeader(const std::vector<ExtraHeader>& headers, std::uint64_t offset);

}  // namespace tessa::qwk
