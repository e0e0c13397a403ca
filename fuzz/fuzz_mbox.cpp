// Fuzzes the mailbox splitter: every letter's offsets stay ordered and inside the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "drivers/mbox/mbox_index.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 20) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const tessa::mbox::MailboxIndex index = tessa::mbox::splitMailbox(bytes);
    std::uint64_t previousEnd = 0;
    for (const tessa::mbox::MailboxLetter& l : index.letters) {
        if (l.fromLineOffset < previousEnd || l.fromLineOffset >= l.endOffset + 1 ||
            l.headerOffset < l.fromLineOffset || l.bodyOffset < l.headerOffset ||
            l.endOffset < l.bodyOffset || l.endOffset > size ||
            bytes.substr(l.fromLineOffset, 5) != "From ") {
            std::abort();
        }
        previousEnd = l.endOffset;
        int lines = 0;
        tessa::mbox::forEachHeaderLine(
            bytes, index.lineEnd, l,
            [&](std::uint64_t start, std::uint64_t end, std::uint64_t next) {
                if (start > end || end >= next + 1 || next > size) std::abort();
                ++lines;
            });
        if (lines != l.headerLines) std::abort();
    }
    if (!index.letters.empty() && index.letters.back().endOffset != size) std::abort();
    return 0;
}
