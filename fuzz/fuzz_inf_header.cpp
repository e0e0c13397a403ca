// Fuzzes the reply-information header and the collection found behind it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "core/collection.h"
#include "core/reply_info.h"

// Parses the input as a header, formats the result and parses that again, trapping if a compared
// field changed. The same input then becomes a memory stream, and a collection reader starts at
// the offset the header gives. Input without a readable header ends the run early.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 20) return 0;
    auto bytes = std::as_bytes(std::span<const std::uint8_t>(data, size));
    auto header = tessa::parseReplyInfoHeader(bytes);
    if (!header) return 0;
    // What a header holds must survive writing it again.
    const std::string written = tessa::formatReplyInfoHeader(*header);
    auto again = tessa::parseReplyInfoHeader(std::as_bytes(std::span<const char>(written)));
    if (!again || again->systemName != header->systemName ||
        again->replyExtension != header->replyExtension ||
        again->alternativeBase != header->alternativeBase || again->mode != header->mode ||
        again->archiveType != header->archiveType || again->units != header->units)
        __builtin_trap();
    // The cast only satisfies fmemopen's signature; mode "rb" keeps the stream from writing into
    // the input.
    std::FILE* stream = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (stream == nullptr) return 0;
    tessa::CollectionReader reader;
    if (reader.adopt(stream, header->collectionOffset()) == tessa::CollectionOpen::Ok)
        reader.test();
    return 0;
}
