// Fuzzes the Hippo data file reader: the parse of the blocks, and every letter's header lines
// and text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "drivers/hippo/hippo_packet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessa::hippo;
    if (size > 1 << 16) return 0;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    HippoIndex index = parseDataFile(bytes, "Test User", "");
    for (const HippoPersonal& p : index.personal)
        if (p.area >= index.areas.size() || p.letter >= index.areas[p.area].letters.size())
            __builtin_trap();
    for (const HippoArea& area : index.areas) {
        for (std::size_t offset : area.letters) {
            HippoLetter letter = parseLetter(bytes, offset);
            if (letter.textOffset > size || letter.textLength > size - letter.textOffset)
                __builtin_trap();
            letterText(bytes, letter);
        }
    }
    return 0;
}
