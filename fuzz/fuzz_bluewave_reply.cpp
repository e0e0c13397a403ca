// Fuzzes the Blue Wave reply reader: the UPL, UPI and NET indexes, the reply file names, and
// the OLC and PDQ offline configuration. The input is three 32-bit little-endian lengths (UPL,
// UPI, NET; 0xFFFFFFFF means the file is absent), those files' bytes, and the rest, read both
// as an OLC and as a PDQ file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "drivers/bluewave/bluewave_reply_records.h"

namespace {

std::uint32_t lengthAt(const std::uint8_t* data, std::size_t at) {
    return data[at] | data[at + 1] << 8 | data[at + 2] << 16 | std::uint32_t{data[at + 3]} << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessa::bluewave;
    if (size > 1 << 16 || size < 12) return 0;
    auto rest = std::as_bytes(std::span<const std::uint8_t>(data, size)).subspan(12);
    std::optional<std::span<const std::byte>> parts[3];
    for (int i = 0; i < 3; ++i) {
        std::uint32_t length = lengthAt(data, 4 * i);
        if (length == 0xFFFFFFFFu) continue;
        std::size_t n = std::min<std::size_t>(length, rest.size());
        parts[i] = rest.first(n);
        rest = rest.subspan(n);
    }
    if (auto replies = readReplyIndex(parts[0], parts[1], parts[2])) {
        for (const ReplyRecord& r : *replies) {
            isPlainReplyName(r.fileName);
            // What is read must survive being written again.
            const std::string again = encodeUplRecord(r);
            if (!(parseUplRecord(std::as_bytes(std::span(again.data(), again.size()))) == r))
                __builtin_trap();
        }
    }
    parseOlc(std::string_view(reinterpret_cast<const char*>(rest.data()), rest.size()));
    parsePdq(rest);
    return 0;
}
