// Fuzzes the mailbox splitter: every letter's offsets stay ordered and inside the input, and a
// split in parts, cut where the first bytes say, finds the same letters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "drivers/mbox/mbox_index.h"
#include "drivers/mbox/mbox_parallel_split.h"

namespace {

// Splits the input serially, checks the offsets of each letter and its header lines, then repeats
// the split in parts and compares the two. The serial index is the reference for both steps, so it
// is checked first. Letters match only if offsets, status, header line count and flags all agree.
// A broken rule aborts the run.
bool sameLetter(const tessa::mbox::MailboxLetter& a, const tessa::mbox::MailboxLetter& b) {
    return a.fromLineOffset == b.fromLineOffset && a.headerOffset == b.headerOffset &&
           a.bodyOffset == b.bodyOffset && a.endOffset == b.endOffset && a.status == b.status &&
           a.headerLines == b.headerLines && a.hasEmptyLine == b.hasEmptyLine &&
           a.lengthDelimited == b.lengthDelimited && a.headerNul == b.headerNul &&
           a.fieldsSkip == b.fieldsSkip;
}

// Splits BYTES in three parts cut at positions taken from its first bytes and checks the
// letters against the serial split's.
void checkPartSplit(std::string_view bytes, const tessa::mbox::MailboxIndex& serial) {
    // Both cuts come from the first two bytes, so shorter input has none to offer.
    if (bytes.size() < 2) return;
    const auto a = static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[0]));
    const auto b = static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[1]));
    // Each byte is a fraction of the size in 256ths: 1000 bytes starting with "Fr" (70 and 114)
    // are cut at 273 and 445. A byte is at most 255, so a cut stays below the size.
    std::vector<std::uint64_t> cuts = {bytes.size() * a / 256, bytes.size() * b / 256};
    // The bytes may come in either order, but the cuts are passed ascending; equal bytes give two
    // equal cuts.
    if (cuts[1] < cuts[0]) std::swap(cuts[0], cuts[1]);
    const tessa::mbox::PartSplit split = tessa::mbox::splitMailboxInParts(bytes, cuts, {});
    // The letter counts must agree before the loop below indexes both lists with one counter.
    if (split.stopped || split.index.quotesFrom != serial.quotesFrom ||
        split.index.lineEnd != serial.lineEnd ||
        split.index.letters.size() != serial.letters.size())
        std::abort();
    for (std::size_t i = 0; i < serial.letters.size(); ++i) {
        if (!sameLetter(split.index.letters[i], serial.letters[i])) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 20) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const tessa::mbox::MailboxIndex index = tessa::mbox::splitMailbox(bytes);
    std::uint64_t previousEnd = 0;
    for (const tessa::mbox::MailboxLetter& l : index.letters) {
        // Letters may not overlap, though a gap before one is accepted. Within a letter the order
        // is From line, header, body, end, and neighbouring offsets may be equal.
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
    // The last letter must reach the end of the input, so no trailing bytes are dropped.
    if (!index.letters.empty() && index.letters.back().endOffset != size) std::abort();
    checkPartSplit(bytes, index);
    return 0;
}
