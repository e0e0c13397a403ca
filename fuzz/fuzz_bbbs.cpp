// Fuzzes the BBBS record readers, the line decoder and the words of import batch lines.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "drivers/bbbs/bbbs_base.h"
#include "drivers/bbbs/bbbs_text.h"
#include "drivers/import_batch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
    (void)tessa::bbbs::parseAreaRecord(bytes);
    for (std::size_t at = 0; at < size; at += tessa::bbbs::IDX_SIZE)
        (void)tessa::bbbs::parseIndexRecord(
            bytes.subspan(at, std::min(tessa::bbbs::IDX_SIZE, size - at)));
    // The text file: a length byte, then its data, to the end.
    for (std::size_t at = 0; at < size;) {
        std::uint8_t length = data[at++];
        std::size_t n = std::min<std::size_t>(length < 0x80 ? length : length - 0x80u, size - at);
        (void)tessa::bbbs::decodeLine(length, std::span<const std::uint8_t>(data + at, n));
        at += n;
    }
    // The input as a line of an import batch, and as a text that must read back as written.
    std::string_view line(reinterpret_cast<const char*>(data), size);
    std::string word;
    for (std::optional<std::size_t> pos = 0; (pos = tessa::readBatchWord(line, *pos, word));)
        if (*pos > size) __builtin_trap();
    std::string quoted = tessa::batchQuoted(line);
    std::optional<std::size_t> end = tessa::readBatchWord(quoted, 0, word);
    if (!end || *end != quoted.size() || word != line) __builtin_trap();
    if (tessa::unescapeBatchLine(tessa::batchLine(line)) != line) __builtin_trap();
    return 0;
}
