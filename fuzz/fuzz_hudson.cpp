// Fuzzes the Hudson record readers: message headers, text blocks and the area configuration.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "drivers/hudson/hudson_base.h"

// Hands the same input to three readers in turn and discards what they return, so a run fails only
// if a reader itself does.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
    // The last slice is cut to the bytes left, so parseHeader can also get a record shorter than
    // HDR_SIZE.
    for (std::size_t at = 0; at < size; at += tessa::hudson::HDR_SIZE)
        (void)tessa::hudson::parseHeader(
            bytes.subspan(at, std::min(tessa::hudson::HDR_SIZE, size - at)));
    (void)tessa::hudson::blockText(bytes);
    (void)tessa::hudson::parseAreaConfig(
        std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
