// Fuzzes the readers of the text files of a SOUP packet: AREAS, COMMANDS (the packet's and a
// reply packet's) and LIST.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "drivers/soup/soup_areas.h"
#include "drivers/soup/soup_records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessa::soup;
    if (size > 1 << 20) return 0;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const AreasLine& area : parseAreas(bytes)) {
        if (area.offset >= size || area.prefix.empty() || area.name.empty()) __builtin_trap();
        if (area.prefix.size() > LINE_LIMIT || area.name.size() > LINE_LIMIT) __builtin_trap();
    }
    parseCommands(bytes);
    for (const SubscriptionCommand& command : parseSubscriptionCommands(bytes))
        if (command.name.empty() || command.name.find('\t') != std::string::npos) __builtin_trap();
    parseList(bytes);
    return 0;
}
