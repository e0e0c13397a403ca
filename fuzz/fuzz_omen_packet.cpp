// Fuzzes the OMEN packet readers: the system file, the scan of the newmsg file, letter headers
// and texts, and the info and bnames text files. The input is a 16-bit little-endian length,
// that many bytes of system file, and the rest as the newmsg file (also read as the two text
// files).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "drivers/omen/omen_packet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessa::omen;
    if (size > 1 << 16 || size < 2) return 0;
    std::size_t systemSize = std::min<std::size_t>(data[0] | data[1] << 8, size - 2);
    auto system = std::as_bytes(std::span<const std::uint8_t>(data + 2, systemSize));
    std::string_view newmsg(reinterpret_cast<const char*>(data) + 2 + systemSize,
                            size - 2 - systemSize);
    std::optional<SystemFile> parsed = parseSystemFile(system);
    if (parsed) {
        for (const LetterLocator& letter : scanNewmsg(newmsg, parsed->areas, "Test User", "")) {
            if (letter.area >= parsed->areas.size() || letter.textOffset > newmsg.size() ||
                letter.textLength > newmsg.size() - letter.textOffset)
                __builtin_trap();
            LetterFields fields = parseLetter(newmsg, letter);
            if (fields.subject.size() > 72) __builtin_trap();
            letterText(newmsg, letter);
        }
        parseAreaDescriptions(newmsg, parsed->areas.size());
    }
    parseInfo(newmsg);
    return 0;
}
