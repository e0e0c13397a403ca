// Fuzzes the collection reader: the count, the entry heads and the walk over a whole collection.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "core/collection.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 20) return 0;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    tessa::parseCollectionCount(bytes);
    tessa::parseCollectionEntryHead(bytes);

    // fmemopen refuses an empty buffer; an empty collection file is covered by the parsers.
    if (size == 0) return 0;
    std::FILE* stream = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (stream == nullptr) return 0;
    tessa::CollectionReader reader;
    if (reader.adopt(stream, 0) == tessa::CollectionOpen::Ok) reader.test();
    return 0;
}
