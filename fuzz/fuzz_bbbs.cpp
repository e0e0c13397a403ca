// Fuzzes the BBBS record readers and the line decoder.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "drivers/bbbs/bbbs_base.h"
#include "drivers/bbbs/bbbs_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
    (void)tessa::bbbs::parseAreaRecord(bytes);
    for (std::size_t at = 0; at < size; at += tessa::bbbs::IDX_SIZE)
        (void)tessa::bbbs::parseIndexRecord(
            bytes.subspan(at, std::min(tessa::bbbs::IDX_SIZE, size - at)));
    // The text file: a length byte, then its data, to the end.
    for (std::size_t at = 0; at < size;) {
        std::uint8_t length = data[at++];
        std::size_t n = std::min<std::size_t>(length < 0x80 ? length : length - 0x80u, size - at);
        (void)tessa::bbbs::decodeLine(length, std::span<const std::uint8_t>(data + at, n));
        at += n;
    }
    return 0;
}
