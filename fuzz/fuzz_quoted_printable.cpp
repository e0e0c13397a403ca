// Fuzzes quoted-printable decoding, and encoding followed by decoding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "text/quoted_printable.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 18) return 0;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string text(input);
    tessa::decodeQuotedPrintable(text);
    if (text.size() > input.size()) std::abort();

    // Without kludge lines (which both sides leave alone) encoding and decoding give the text back.
    if (input.find('\x01') == std::string_view::npos) {
        std::string round = tessa::encodeQuotedPrintable(input);
        tessa::decodeQuotedPrintable(round);
        if (round != input) std::abort();
    }
    return 0;
}
