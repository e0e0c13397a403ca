// Fuzzes the MIME walk, body decoding and the display text built from it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "text/mime_display.h"
#include "text/mime_parts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 20) return 0;
    std::string_view letter(reinterpret_cast<const char*>(data), size);
    tessa::MimeTree tree = tessa::parseMime(letter);
    if (tree.parts.empty() || tree.parts.size() > tessa::MAX_MIME_PARTS) std::abort();
    for (std::size_t i = 0; i < tree.parts.size(); ++i) {
        const tessa::MimePart& part = tree.parts[i];
        // Every part lies inside the letter and after its parent.
        if (part.bodyOffset > size || part.bodyLength > size - part.bodyOffset ||
            part.headerOffset > part.bodyOffset || part.depth > tessa::MAX_MIME_DEPTH)
            std::abort();
        if (i > 0 && (part.parent < 0 || static_cast<std::size_t>(part.parent) >= i)) std::abort();
        if (!part.container && tessa::decodeBody(letter, part).size() != part.decodedSize)
            std::abort();
    }
    tessa::displayText(letter, tree);
    return 0;
}
