// Fuzzes the header-word decoder and the address splitter.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "text/mime.h"
#include "text/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 18) return 0;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    bool latin1 = size > 0 && (data[0] & 1);
    bool utf8 = false;
    std::string decoded = tessa::decodeHeaderWords(input, latin1, &utf8);
    // A decoded field is valid UTF-8, at most three bytes for each byte of the input; any other
    // comes back as it was.
    if (utf8 ? !tessa::isValidUtf8(decoded) || decoded.size() > 3 * input.size() : decoded != input)
        std::abort();

    tessa::AddressParts parts = tessa::splitAddress(input);
    if (parts.nameStart + parts.nameLength > input.size() ||
        parts.addressStart + parts.addressLength > input.size())
        std::abort();
    tessa::looksLikeEmail(parts.address(input));
    return 0;
}
