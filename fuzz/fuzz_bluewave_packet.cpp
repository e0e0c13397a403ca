// Fuzzes the Blue Wave packet reader: the index from INF, MIX and FTI bytes, then every letter's
// text range and text from the DAT bytes. The input is three 32-bit little-endian lengths (INF,
// MIX, FTI), those files' bytes, and the DAT bytes as the rest.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "drivers/bluewave/bluewave_index.h"

namespace {

std::uint32_t lengthAt(const std::uint8_t* data, std::size_t at) {
    return data[at] | data[at + 1] << 8 | data[at + 2] << 16 | std::uint32_t{data[at + 3]} << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessa::bluewave;
    if (size > 1 << 16 || size < 12) return 0;
    auto rest = std::as_bytes(std::span<const std::uint8_t>(data, size)).subspan(12);
    std::span<const std::byte> parts[3];
    for (int i = 0; i < 3; ++i) {
        std::size_t n = std::min<std::size_t>(lengthAt(data, 4 * i), rest.size());
        parts[i] = rest.first(n);
        rest = rest.subspan(n);
    }
    const std::span<const std::byte> dat = rest;

    IndexResult r = readPacketIndex(parts[0], parts[1], parts[2], "");
    if (!r.index) return 0;
    const PacketIndex& index = *r.index;
    packetBaseName(index.header, "FUZZ");
    for (std::size_t area = 0; area < index.areas.size(); ++area) {
        areaFlags(index.areas[area]);
        int letters = index.letterCount(static_cast<int>(area));
        for (int letter = 0; letter < letters; ++letter) {
            std::uint64_t at = index.ftiOffset(static_cast<int>(area), letter);
            FtiRecord f = parseFtiRecord(parts[2].subspan(at, 186));
            bool blank = f.textOffset < dat.size() && dat[f.textOffset] == std::byte{' '};
            TextRange t = textRange(f, dat.size(), index.textStarts, blank);
            auto stored = dat.subspan(t.offset, t.length);
            std::string text = convertLetterText(
                std::string_view(reinterpret_cast<const char*>(stored.data()), stored.size()),
                letter % 2 == 0);
            fmptPoint(text);
        }
    }
    return 0;
}
