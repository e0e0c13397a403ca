// Fuzzes the OMEN reply readers: every 150-byte record of the input read as a reply header
// record (what is read must survive being written again), and the input as a selection file.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "drivers/omen/omen_reply_records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessa::omen;
    if (size > 1 << 16) return 0;
    auto bytes = std::as_bytes(std::span<const std::uint8_t>(data, size));
    for (std::size_t at = 0; at + REPLY_RECORD_SIZE <= size; at += REPLY_RECORD_SIZE) {
        std::optional<ReplyRecord> r = parseReplyRecord(bytes.subspan(at));
        if (!r) continue;
        const std::string again = encodeReplyRecord(*r);
        std::optional<ReplyRecord> back =
            parseReplyRecord(std::as_bytes(std::span(again.data(), again.size())));
        if (!back || back->to != r->to || back->subject != r->subject || back->alias != r->alias ||
            back->replyTo != r->replyTo || back->area != r->area)
            __builtin_trap();
    }
    parseSelectionFile(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
