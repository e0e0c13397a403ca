// Fuzzes the QWK control-file parsers: control.dat, toreader.ext, door.id and headers.dat.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "drivers/qwk/qwk_control.h"
#include "drivers/qwk/qwk_headers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 16) return 0;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (auto info = tessa::qwk::parseControlDat(bytes))
        tessa::qwk::packetBaseName(info->bbsId, "fallback.qwk");
    tessa::qwk::parseToreaderExt(bytes);
    tessa::qwk::parseDoorId(bytes);
    auto headers = tessa::qwk::parseHeadersDat(bytes);
    for (std::size_t i = 1; i < headers.size(); ++i)
        if (headers[i - 1].offset >= headers[i].offset) __builtin_trap();
    return 0;
}
