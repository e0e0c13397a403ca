// Fuzzes the QWK control-file parsers: control.dat, toreader.ext and door.id.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "drivers/qwk/qwk_control.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 16) return 0;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (auto info = tessa::qwk::parseControlDat(bytes))
        tessa::qwk::packetBaseName(info->bbsId, "fallback.qwk");
    tessa::qwk::parseToreaderExt(bytes);
    tessa::qwk::parseDoorId(bytes);
    return 0;
}
