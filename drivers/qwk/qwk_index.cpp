// Parsers of the QWK index files.
#include "drivers/qwk/qwk_index.h"

#include <charconv>

#include "app/byte_order.h"

#include "drivers/qwk/qwk_records.h"
#include "drivers/qwk/qwk_text.h"

namespace tessa::qwk {

// Works out from an index file's name which conference it stands for, and from its records where
// the letter texts lie. Both parsers are strict: one odd character in the name or one record out
// of range rejects the whole file.
IndexName indexName(std::string_view fileName) {
    IndexName result;
    if (!endsWithNoCase(fileName, ".ndx")) return result;
    std::string_view stem = fileName.substr(0, fileName.size() - 4);
    if (equalsNoCase(stem, "personal")) {
        result.kind = IndexName::Personal;
        return result;
    }
    long number = 0;
    auto [end, ec] = std::from_chars(stem.data(), stem.data() + stem.size(), number);
    // from_chars takes a minus sign, so "-0" would pass as 0 without the test of the first
    // character.
    if (stem.empty() || stem.front() == '-' || ec != std::errc() ||
        end != stem.data() + stem.size() || number > MAX_CONFERENCE)
        return result;
    result.kind = IndexName::Conference;
    result.number = number;
    return result;
}

std::optional<std::vector<std::uint64_t>> parseIndex(std::string_view data,
                                                     std::uint64_t messagesSize) {
    std::size_t count = data.size() / NDX_RECORD_SIZE;
    // Checked before the reserve, so the memory asked for is bounded by the size of messages.dat.
    if (count > messagesSize / BLOCK_SIZE) return std::nullopt;
    std::vector<std::uint64_t> offsets;
    offsets.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint64_t block = readMbfInteger(asBytes(data), i * NDX_RECORD_SIZE + NDX_BLOCK);
        // Blocks count from 1, so block 2 has its header at 128 and its text at 256, the lowest
        // offset accepted. An offset equal to the file size is a header without text.
        std::uint64_t offset = block * BLOCK_SIZE;
        // The text lies behind the header block, whose last byte must be inside the file.
        if (offset < 2 * BLOCK_SIZE || offset > messagesSize) return std::nullopt;
        offsets.push_back(offset);
    }
    return offsets;
}

}  // namespace tessa::qwk
