// Fuzzes the reader of QWK reply message files, and writes back what it read.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "drivers/qwk/qwk_message.h"
#include "drivers/qwk/qwk_reply_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessa::qwk;
    if (size > 1 << 20) return 0;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto replies = parseReplyFile(bytes);
    if (!replies) return 0;
    std::string written = replyBanner("FUZZ");
    for (const ReplyRecord& r : *replies) {
        readExtendedLines(r.text, nullptr);
        ReplyFields f;
        f.isPrivate = r.isPrivate;
        f.conference = r.conference;
        f.date = r.date;
        f.to = r.to;
        f.from = r.from;
        f.subject = r.subject;
        f.replyTo = r.replyTo;
        written += replyBlocks(f, r.text);
    }
    // What was written must read back as the same number of replies.
    auto again = parseReplyFile(written);
    if (!again || again->size() != replies->size()) __builtin_trap();
    return 0;
}
