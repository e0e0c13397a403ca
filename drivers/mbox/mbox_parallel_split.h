// Splitting a large mailbox on several threads, one range of its bytes each, into exactly the
// letters of the serial split.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "drivers/mbox/mbox_index.h"

namespace tessa::mbox {

// What a split in parts tells its caller; each may be left empty.
struct PartHooks {
    // On the calling thread, every few megabytes split over all parts: the bytes split and the
    // letters read so far. False stops the split.
    std::function<bool(std::uint64_t done, std::uint64_t letters)> progress;
    // On a part's thread: the part reads no byte of [FROM, TO) again.
    std::function<void(std::uint64_t from, std::uint64_t to)> passed;
    // On PART's thread, with each letter the part reads, in file order and while its bytes are
    // fresh in the cache. PART is the number of parts for the letters the calling thread reads
    // itself where two parts did not meet.
    std::function<void(unsigned part, const MailboxLetter& letter, char lineEnd)> read;
};

// COUNT letters of a split that part PART read, from its FIRST-th read call on (counted from 0).
struct PartRun {
    unsigned part = 0;
    std::size_t first = 0;
    std::size_t count = 0;
};

struct PartSplit {
    MailboxIndex index;         // the letters splitMailbox finds
    std::vector<PartRun> runs;  // where read saw index.letters, in their order
    bool stopped = false;       // progress said stop; index holds the letters of a first part
};

// Splits DATA into the letters splitMailbox finds, in parts cut at CUTS (ascending positions),
// each part on a thread of its own (the first on the calling thread). A part starts at the first
// "From " line of its range and reads letters until one ends past the range. Such a line may lie
// inside a body that a Content-Length keeps whole: the part's first letters are then not the
// mailbox's, and the parts are joined where the letters of one meet those of the next (the
// calling thread reads on from the end of one part until they do). Letters that belong to no
// letter of the serial split are read but in no run.
PartSplit splitMailboxInParts(std::string_view data, std::span<const std::uint64_t> cuts,
                              const PartHooks& hooks);

// The cuts that divide SIZE bytes into PARTS ranges of equal size (none for one part).
std::vector<std::uint64_t> equalCuts(std::uint64_t size, unsigned parts);

// The threads a split uses at most: what setSplitThreads set, else the hardware's threads, at
// most eight (a split reads memory faster than more threads can use).
unsigned splitThreads();
// Sets the threads a split uses at most (for measurements and tests); 0 restores the default.
void setSplitThreads(unsigned threads);

// The parts a mailbox of SIZE bytes is split in: one per SPLIT_PART_MIN_BYTES, at most
// splitThreads(), at least one.
inline constexpr std::uint64_t SPLIT_PART_MIN_BYTES = 1u << 20;
unsigned splitPartsFor(std::uint64_t size);

}  // namespace tessa::mbox
