// Fuzzes the messages.dat parsers with an index file: the input is a 2-byte index length, the
// index records, then messages.dat.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "drivers/qwk/qwk_index.h"
#include "drivers/qwk/qwk_message.h"
#include "drivers/qwk/qwk_records.h"

namespace {

// Cuts the input into an index and a message file, then reaches letters by two routes: a scan from
// block to block, and the offsets listed in the index. Both routes use scanAt to recognise a
// letter and pass it to readLetter, which reads the header block just before the text, decodes the
// text and runs the control line passes over it. The text offset must therefore be at least
// BLOCK_SIZE.
void readLetter(std::string_view messages, std::uint64_t textOffset, std::uint64_t length) {
    using namespace tessa::qwk;
    tessa::qwk::HeaderView header(messages.substr(textOffset - BLOCK_SIZE, BLOCK_SIZE));
    header.date();
    header.number();
    header.replyTo();
    std::string text = decodeText(messages.substr(textOffset, length), true, (length & 1) != 0);
    // Marking control lines only replaces and moves lines.
    const std::size_t size = text.size();
    markControlLines(text);
    if (text.size() != size) __builtin_trap();
    readExtendedLines(text, nullptr);
    readExtendedLines(text, &header);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessa::qwk;
    if (size < 2 || size > 1 << 20) return 0;
    // The length is little-endian: bytes 0x80 0x01 give 384. A length beyond the remaining bytes
    // is clamped, leaving the message file empty.
    std::size_t indexSize = data[0] | static_cast<std::size_t>(data[1]) << 8;
    std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
    if (indexSize > rest.size()) indexSize = rest.size();
    std::string_view index = rest.substr(0, indexSize);
    std::string_view messages = rest.substr(indexSize);

    // The scan starts at the second block.
    for (std::uint64_t offset = BLOCK_SIZE;;) {
        ScanStep step = scanAt(messages, offset);
        if (step.kind == ScanStep::End) break;
        // Each step must move forward, or this loop would never end.
        if (step.next <= offset) __builtin_trap();
        if (step.kind == ScanStep::Letter) readLetter(messages, step.textOffset, step.textLength);
        offset = step.next;
    }
    if (auto offsets = parseIndex(index, messages.size())) {
        for (std::uint64_t textOffset : *offsets) {
            ScanStep step = scanAt(messages, textOffset - BLOCK_SIZE);
            if (step.kind == ScanStep::Letter)
                readLetter(messages, step.textOffset, step.textLength);
        }
    }
    return 0;
}
