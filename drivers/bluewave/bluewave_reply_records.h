// The records of a Blue Wave reply packet (UPL, UPI, NET) and of its offline configuration
// (PDQ, OLC), written and read over bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessa::bluewave {

// One reply as a UPL record holds it.
struct ReplyRecord {
    std::string from;     // at most 35 characters
    std::string to;       // at most 35
    std::string subject;  // at most 71
    std::uint16_t destZone = 0;
    std::uint16_t destNet = 0;
    std::uint16_t destNode = 0;
    std::uint16_t destPoint = 0;
    std::uint16_t flags = 0;          // UPL_PRIVATE, UPL_IS_NETMAIL, UPL_IS_REPLY
    std::uint16_t netAttributes = 0;  // Fidonet attribute word
    std::uint32_t time = 0;           // seconds since 1970
    std::uint32_t replyTo = 0;
    std::string fileName;      // the text file in the reply packet, at most 12 characters
    std::string echoTag;       // at most 20
    std::uint8_t network = 0;  // 1 = Internet
    std::string netDest;       // Internet destination, at most 99

    bool operator==(const ReplyRecord&) const = default;
};

// The 256-byte UPL header with the reader's version and names.
std::string uplHeader(std::string_view loginName, std::string_view aliasName);
// The 55-byte UPI header.
std::string upiHeader();

// RECORD as 320 UPL bytes; texts are cut to their fields.
std::string encodeUplRecord(const ReplyRecord& record);
// RECORD as a 184-byte UPI record (an echo reply).
std::string encodeUpiRecord(const ReplyRecord& record);
// RECORD as a 232-byte NET record (a netmail reply) from the user's node ORIGNET/ORIGNODE, with
// the Fidonet date text DATE.
std::string encodeNetRecord(const ReplyRecord& record, std::uint16_t origNet,
                            std::uint16_t origNode, std::string_view date);

// The reply record in the first 320 bytes of a UPL record.
ReplyRecord parseUplRecord(std::span<const std::byte> record);
// A UPI record (184 bytes) converted to a reply record.
ReplyRecord parseUpiRecord(std::span<const std::byte> record);
// A NET record (232 bytes) converted to a reply record.
ReplyRecord parseNetRecord(std::span<const std::byte> record);

// The replies of a reply packet: from the UPL bytes when they form a usable index (header
// length at least 256 and inside the file, record length at least 320), else from the NET
// records followed by the UPI records. Files that are absent are nothing. Nothing when neither
// a usable UPL nor a UPI is there.
std::optional<std::vector<ReplyRecord>> readReplyIndex(
    std::optional<std::span<const std::byte>> upl, std::optional<std::span<const std::byte>> upi,
    std::optional<std::span<const std::byte>> net);

// True when NAME can name a reply text file: a plain name of at most 12 characters without
// '/', '\', ':', '*' or control characters, not beginning with '.' (so not "." or "..").
bool isPlainReplyName(std::string_view name);

// The PDQ header from the INF header INFRAW (1230 bytes): keywords, password, password type and
// user flags with the area-change bit set.
std::string pdqHeader(std::string_view infRaw);
// The 21-byte PDQ record of an area TAG.
std::string pdqRecord(std::string_view tag);
// The OLC global section, and the section of one area.
std::string olcGlobalSection();
std::string olcAreaSection(std::string_view tag);

// The request of an offline-configuration file: whether area changes are asked for, and the
// tags of the areas to subscribe.
struct OfflineRequest {
    bool areaChanges = false;
    std::vector<std::string> tags;
};

// Reads the OLC TEXT: a line "AreaChanges = ON" (or YES, TRUE, any letter case) switches the
// request on, and the "[tag]" lines after it list the areas. Lines are read as 127 bytes at most.
OfflineRequest parseOlc(std::string_view text);
// Reads a PDQ file: its header's flags switch the request on, its 21-byte records list the
// areas. Nothing when the header is short.
std::optional<OfflineRequest> parsePdq(std::span<const std::byte> bytes);

}  // namespace tessa::bluewave
