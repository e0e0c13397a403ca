// Fuzzes the options file reader: line cutting, name lookup, validation and path treatment.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 16) return 0;
    tessa::Options store;
    store.readOptionsText(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
