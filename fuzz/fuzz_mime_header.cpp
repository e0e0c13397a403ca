// Fuzzes the header-word decoder and the address splitter.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "text/mime.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 18) return 0;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    bool latin1 = size > 0 && (data[0] & 1);
    std::string decoded = tessa::decodeHeaderWords(input, latin1);
    // The decoder promises a result that fits the input's buffer.
    if (decoded.size() > input.size()) std::abort();

    tessa::AddressParts parts = tessa::splitAddress(input);
    if (parts.nameStart + parts.nameLength > input.size() ||
        parts.addressStart + parts.addressLength > input.size())
        std::abort();
    tessa::looksLikeEmail(parts.address(input));
    return 0;
}
