// Reply-information headers: parsing and writing the fixed 256 bytes.
#include "core/reply_info.h"

#include <cstring>
#include <string_view>

namespace tessa {

namespace {

// The text of a zero-filled field: at most SIZE bytes, up to the first byte 0. A field written
// without a terminator (a 64-character system name) must not run into the next one.
std::string fieldText(std::span<const std::byte> bytes, std::size_t offset, std::size_t size) {
    const char* p = reinterpret_cast<const char*>(bytes.data()) + offset;
    std::size_t n = 0;
    while (n < size && p[n] != '\0') ++n;
    return std::string(p, n);
}

void putField(std::string& out, std::size_t offset, std::size_t size, std::string_view text) {
    out.replace(offset, std::min(size, text.size()), text.substr(0, size));
}

}  // namespace

std::optional<ReplyInfoHeader> parseReplyInfoHeader(std::span<const std::byte> bytes) {
    if (bytes.size() < INF_HEADER_SIZE ||
        std::memcmp(bytes.data() + INF_SIGNATURE_OFFSET, INF_SIGNATURE, 5) != 0)
        return std::nullopt;
    ReplyInfoHeader h;
    h.units = std::to_integer<int>(bytes[INF_UNITS_OFFSET]);
    h.mode = std::to_integer<int>(bytes[INF_MODE_OFFSET]);
    h.archiveType = std::to_integer<int>(bytes[INF_TYPE_OFFSET]);
    h.replyExtension = fieldText(bytes, INF_EXTENSION_OFFSET, INF_EXTENSION_SIZE);
    h.systemName = fieldText(bytes, INF_SYSTEM_OFFSET, INF_SYSTEM_SIZE);
    h.alternativeBase = fieldText(bytes, INF_BASE_OFFSET, INF_BASE_SIZE);
    return h;
}

std::string formatReplyInfoHeader(const ReplyInfoHeader& header) {
    std::string out(INF_HEADER_SIZE, '\0');
    putField(out, INF_SIGNATURE_OFFSET, 5, INF_SIGNATURE);
    out[INF_UNITS_OFFSET] = static_cast<char>(header.units);
    out[INF_MODE_OFFSET] = static_cast<char>(header.mode);
    out[INF_TYPE_OFFSET] = static_cast<char>(header.archiveType);
    putField(out, INF_EXTENSION_OFFSET, INF_EXTENSION_SIZE, header.replyExtension);
    putField(out, INF_SYSTEM_OFFSET, INF_SYSTEM_SIZE, header.systemName);
    putField(out, INF_BASE_OFFSET, INF_BASE_SIZE, header.alternativeBase);
    return out;
}

}  // namespace tessa
