// Fuzzes network-address parsing: what reads as numbers prints back to the same numbers, and
// anything else is kept whole as the address text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/net_address.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    tessa::NetAddress address;
    address.set(text);
    text = text.substr(0, text.find('\0'));
    if (tessa::scanAddress(text).count < 3) {
        if (address.text() == nullptr || text != address.text()) __builtin_trap();
        return 0;
    }
    if (address.text() != nullptr) __builtin_trap();
    if (auto numeric = address.format(false)) {
        tessa::NetAddress again;
        again.set(*numeric);
        if (again.zone() != address.zone() || again.net() != address.net() ||
            again.node() != address.node() || again.point() != address.point())
            __builtin_trap();
    } else if (address.isNumeric() || address.point() != 0) {
        __builtin_trap();
    }
    return 0;
}
