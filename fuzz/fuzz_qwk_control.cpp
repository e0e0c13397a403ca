// Fuzzes the QWK control-file parsers: control.dat, toreader.ext, door.id and headers.dat, whose
// sections are also written again and read back.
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
    auto headers = tessa::qwk::parseHeadersDat(bytes, true);
    for (std::size_t i = 1; i < headers.size(); ++i)
        if (headers[i - 1].offset >= headers[i].offset) __builtin_trap();
    // Sections written again read back under the same offsets.
    std::string written;
    for (const auto& h : headers)
        written += tessa::qwk::headersSection(h.offset, h.lines, size & 1);
    auto again = tessa::qwk::parseHeadersDat(written, true);
    if (again.size() != headers.size()) __builtin_trap();
    for (std::size_t i = 0; i < again.size(); ++i)
        if (again[i].offset != headers[i].offset) __builtin_trap();
    return 0;
}
