// Fuzzes the Status line rewrite: a rewrite that passes its check keeps every letter and every byte
// outside the header status lines, reads back with the written statuses, and a second save changes
// nothing; status lines replaced in place give the same content and always pass the check.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "drivers/mbox/mbox_index.h"
#include "drivers/mbox/mbox_status_rewrite.h"

namespace {

using namespace tessa::mbox;

// The bytes left when every header Status and X-Status line is dropped.
std::string withoutStatusLines(std::string_view text) {
    const MailboxIndex index = splitMailbox(text);
    std::string out;
    std::uint64_t cursor = 0;
    for (const MailboxLetter& l : index.letters) {
        forEachHeaderLine(text, index.lineEnd, l,
                          [&](std::uint64_t start, std::uint64_t end, std::uint64_t next) {
                              if (statusLineKind(text.substr(start, end - start)) != 0) {
                                  out.append(text.substr(cursor, start - cursor));
                                  cursor = next;
                              }
                          });
    }
    out.append(text.substr(cursor));
    return out;
}

int stored(int status) {
    return (status & 0x3) | ((status & 0xF00) ? 0xF00 : 0);
}

}  // namespace

// The first bytes choose the statuses (two bits per letter and a marked bit), the rest is the
// mailbox.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4 || size > 1 << 18) return 0;
    const std::string_view seed(reinterpret_cast<const char*>(data), 4);
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 4, size - 4);
    const MailboxIndex index = splitMailbox(bytes);
    std::vector<int> statuses(index.letters.size());
    for (std::size_t i = 0; i < statuses.size(); ++i) {
        const auto b = static_cast<unsigned char>(seed[i % 4]) >> (i / 4 % 4 * 2);
        statuses[i] = (b & 0x3) | ((b ^ i) & 0x4 ? 0x100 : 0);
    }
    const RewritePlan plan = planStatusRewrite(bytes, index, statuses);
    const std::string after = applyRewritePlan(bytes, plan);
    if (after.size() != plan.newSize) std::abort();
    // Status lines replaced in place are saved without the check below: they must give the
    // same content, pass the check always and leave every letter where it was with its lines.
    if (const auto patches = planStatusPatches(bytes, index, statuses)) {
        std::string patched(bytes);
        for (const StatusPatch& p : *patches) {
            if (p.offset + p.text.size() > patched.size()) std::abort();
            patched.replace(p.offset, p.text.size(), p.text);
        }
        if (patched != after || !verifyRewrite(index, patched, statuses)) std::abort();
        const MailboxIndex again = splitMailbox(patched);
        for (std::size_t i = 0; i < index.letters.size(); ++i) {
            const MailboxLetter &a = index.letters[i], &b = again.letters[i];
            if (a.fromLineOffset != b.fromLineOffset || a.bodyOffset != b.bodyOffset ||
                a.endOffset != b.endOffset || a.headerLines != b.headerLines ||
                a.fieldsSkip != b.fieldsSkip || a.headerNul != b.headerNul)
                std::abort();
        }
    }
    // A rewrite that would split differently is refused before anything is written.
    if (!verifyRewrite(index, after, statuses)) return 0;
    if (after.compare(0, plan.firstChange, bytes.substr(0, plan.firstChange)) != 0) std::abort();
    if (withoutStatusLines(after) != withoutStatusLines(bytes)) std::abort();
    const MailboxIndex reread = splitMailbox(after);
    if (reread.letters.size() != index.letters.size()) std::abort();
    for (std::size_t i = 0; i < statuses.size(); ++i) {
        const MailboxLetter& l = index.letters[i];
        if (l.bodyOffset > l.headerOffset && reread.letters[i].status != stored(statuses[i])) {
            std::abort();
        }
    }
    if (planStatusRewrite(after, reread, statuses).changed()) std::abort();
    return 0;
}
