// The 256-byte header of a reply-information (".inf") file: layout, parser and writer.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>

namespace tessa {

// Header layout; the collection of the packet's control files follows the header.
inline constexpr std::size_t INF_HEADER_SIZE = 256;
inline constexpr std::size_t INF_SIGNATURE_OFFSET = 0;  // "tsinf", no terminator
inline constexpr std::size_t INF_UNITS_OFFSET = 5;      // header length in units of 128 bytes
inline constexpr std::size_t INF_MODE_OFFSET = 6;       // Archiver mode when written
inline constexpr std::size_t INF_TYPE_OFFSET = 7;       // archive type of the packet
inline constexpr std::size_t INF_EXTENSION_OFFSET = 8;  // reply packet extension
inline constexpr std::size_t INF_EXTENSION_SIZE = 3;
inline constexpr std::size_t INF_SYSTEM_OFFSET = 12;  // SystemName, zero-filled
inline constexpr std::size_t INF_SYSTEM_SIZE = 64;
inline constexpr std::size_t INF_BASE_OFFSET = 77;  // reply packet base name, zero-filled
inline constexpr std::size_t INF_BASE_SIZE = 8;
inline constexpr std::size_t INF_UNIT = 128;
inline constexpr const char* INF_SIGNATURE = "tsinf";

// The fields of a reply-information header. Texts hold at most their field's size and stop at
// the first byte 0.
struct ReplyInfoHeader {
    int units = 2;  // collection offset = units * 128
    int mode = 0;
    int archiveType = 0;
    std::string replyExtension;
    std::string systemName;
    std::string alternativeBase;

    int collectionOffset() const { return units * static_cast<int>(INF_UNIT); }
};

// The header in the first bytes of a ".inf" file. Nothing when BYTES are shorter than the
// header or do not begin with "tsinf".
std::optional<ReplyInfoHeader> parseReplyInfoHeader(std::span<const std::byte> bytes);

// The 256 header bytes for HEADER: zero-filled, every text cut to its field.
std::string formatReplyInfoHeader(const ReplyInfoHeader& header);

}  // namespace tessa
