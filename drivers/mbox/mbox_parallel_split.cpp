// Splitting a large mailbox on several threads.
#include "drivers/mbox/mbox_parallel_split.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "drivers/mbox/mbox_letter_reader.h"

namespace tessa::mbox {
namespace {

// Progress is told every few megabytes split; all parts together let their pages go as often,
// so that no more of the mailbox is resident than with one.
constexpr std::uint64_t kReportStep = 4u << 20;
// How often the first part asks for the progress of all, in letters.
constexpr std::size_t kReportLetters = 16;
// How long the calling thread waits for the other parts between two looks at their progress.
constexpr std::chrono::milliseconds kReportWait(10);
constexpr std::size_t kNone = SIZE_MAX;
constexpr unsigned kMaxThreads = 8;
// Fewer bytes than most letters of a mailbox have.
constexpr std::uint64_t kUsualLetterBytes = 1024;

std::atomic<unsigned> threadSetting{0};

// What one part read; written by its thread alone until the thread ends.
struct Part {
    std::uint64_t begin = 0;  // its range
    std::uint64_t end = 0;
    std::vector<MailboxLetter> letters;
    std::uint64_t next = 0;             // the start after its last letter
    std::size_t firstUnquoted = kNone;  // its first length-delimited letter with an unquoted
                                        // "From " line in the body; later ones are not looked for
    bool whole = false;                 // read to the end of its range
    std::exception_ptr failure;
};

// How far a part is, for the progress the calling thread tells while the parts run; each on a
// cache line of its own, so that the parts do not slow each other down.
struct alignas(64) PartProgress {
    std::atomic<std::uint64_t> done{0};
    std::atomic<std::uint64_t> letters{0};
};

class PartSplitter {
  public:
    PartSplitter(std::string_view data, std::span<const std::uint64_t> cuts, const PartHooks& hooks)
        : reader_(data, detectLineEnd(data)),
          hooks_(hooks),
          parts_(cuts.size() + 1),
          progress_(std::make_unique<PartProgress[]>(cuts.size() + 1)) {
        std::uint64_t begin = 0;
        for (std::size_t k = 0; k < parts_.size(); ++k) {
            parts_[k].begin = begin;
            const std::uint64_t end = k < cuts.size() ? cuts[k] : data.size();
            parts_[k].end = std::clamp(end, begin, static_cast<std::uint64_t>(data.size()));
            begin = parts_[k].end;
        }
    }

    PartSplit run() {
        readParts();
        for (const Part& part : parts_) {
            if (part.failure) std::rethrow_exception(part.failure);
        }
        report(true);
        return join();
    }

  private:
    // Reads every part: the first on this thread, the others on threads of their own (or here
    // too when no thread can be made), telling the progress until all have ended.
    void readParts() {
        std::vector<unsigned> here;
        std::vector<std::jthread> threads;
        threads.reserve(parts_.size() - 1);
        for (unsigned k = 1; k < parts_.size(); ++k) {
            try {
                threads.emplace_back([this, k] {
                    readGuarded(k);
                    const std::lock_guard<std::mutex> hold(lock_);
                    ++ended_;
                    partEnded_.notify_one();
                });
            } catch (const std::system_error&) {
                here.push_back(k);
            }
        }
        readGuarded(0);
        for (const unsigned k : here) readGuarded(k);
        std::unique_lock<std::mutex> hold(lock_);
        while (ended_ < threads.size()) {
            partEnded_.wait_for(hold, kReportWait);
            hold.unlock();
            report();
            hold.lock();
        }
    }

    void readGuarded(unsigned k) {
        try {
            readPart(k);
        } catch (...) {
            parts_[k].failure = std::current_exception();
            stop_.store(true);
        }
    }

    void readPart(unsigned k) {
        Part& part = parts_[k];
        PartProgress& progress = progress_[k];
        // Room for letters of a usual size at once: growing the list copies it, and on several
        // threads the pages it leaves cost every thread a pause.
        part.letters.reserve(static_cast<std::size_t>((part.end - part.begin) / kUsualLetterBytes));
        // A part with no "From " line of its own lies inside a letter an earlier part reads.
        std::uint64_t from = reader_.fromLineIn(part.begin, part.end);
        std::uint64_t released = part.begin;
        auto note = [&] {
            progress.done.store(std::min(from, part.end) - part.begin, std::memory_order_relaxed);
            progress.letters.store(part.letters.size(), std::memory_order_relaxed);
        };
        note();
        while (from < part.end) {
            if (stop_.load(std::memory_order_relaxed)) {
                part.next = from;
                return;
            }
            bool unquoted = false;
            MailboxLetter& letter = part.letters.emplace_back();
            from = reader_.read(from, letter, part.firstUnquoted == kNone ? &unquoted : nullptr);
            if (unquoted) part.firstUnquoted = part.letters.size() - 1;
            if (hooks_.read) hooks_.read(k, letter, reader_.lineEnd());
            note();
            // Pages past the range are another part's to let go.
            const std::uint64_t passed = std::min(from, part.end);
            if (hooks_.passed && passed - released >= kReportStep / parts_.size()) {
                hooks_.passed(released, passed);
                released = passed;
            }
            if (k == 0 && part.letters.size() % kReportLetters == 0) report();
        }
        if (hooks_.passed) hooks_.passed(released, part.end);
        part.next = from;
        part.whole = true;
    }

    // On the calling thread: tells the progress when the parts together passed one more step;
    // with LAST, once all have ended, the whole when some step was passed.
    void report(bool last = false) {
        if (!hooks_.progress || stop_.load()) return;
        std::uint64_t done = 0, letters = 0;
        for (std::size_t k = 0; k < parts_.size(); ++k) {
            done += progress_[k].done.load(std::memory_order_relaxed);
            letters += progress_[k].letters.load(std::memory_order_relaxed);
        }
        const std::uint64_t steps = done / kReportStep;
        if (last ? steps == 0 || done == reportedDone_ : steps <= reportedSteps_) return;
        reportedSteps_ = steps;
        reportedDone_ = done;
        if (!hooks_.progress(done, letters)) stop_.store(true);
    }

    // The letters of the serial split from the parts' letters, in order. Where the serial split
    // enters a part's range at a letter the part read, the part's letters from there on are the
    // serial split's; where it does not, this thread reads on until it does.
    PartSplit join() {
        PartSplit split;
        split.index.lineEnd = reader_.lineEnd();
        split.stopped = stop_.load();
        split.index.quotesFrom = joinParts(split);
        return split;
    }

    // Fills SPLIT's letters and runs; returns whether its mailbox quotes "From " lines.
    bool joinParts(PartSplit& split) {
        std::size_t total = 0;
        for (const Part& part : parts_) total += part.letters.size();
        split.index.letters.reserve(total);
        const auto here = static_cast<unsigned>(parts_.size());
        std::size_t hereReads = 0;
        // A part's first letters are not the mailbox's only when it started at an unquoted
        // "From " line inside a body that a Content-Length keeps whole, which an earlier part
        // found; so an unquoted line any part found is one of the mailbox's letters' lines.
        bool quotes = std::all_of(parts_.begin(), parts_.end(),
                                  [](const Part& part) { return part.firstUnquoted == kNone; });
        std::uint64_t pos = reader_.fromLineIn(0, UINT64_MAX);
        for (unsigned k = 0; k < parts_.size(); ++k) {
            Part& part = parts_[k];
            while (pos < part.end) {
                const auto at = std::lower_bound(
                    part.letters.begin(), part.letters.end(), pos,
                    [](const MailboxLetter& l, std::uint64_t p) { return l.fromLineOffset < p; });
                if (at != part.letters.end() && at->fromLineOffset == pos) {
                    const auto first = static_cast<std::size_t>(at - part.letters.begin());
                    split.runs.push_back({k, first, part.letters.size() - first});
                    split.index.letters.insert(split.index.letters.end(), at, part.letters.end());
                    pos = part.next;
                    if (!part.whole) return quotes;
                    part.letters.clear();
                    break;
                }
                if (split.stopped) return quotes;
                bool unquoted = false;
                MailboxLetter& letter = split.index.letters.emplace_back();
                pos = reader_.read(pos, letter, quotes ? &unquoted : nullptr);
                if (unquoted) quotes = false;
                if (!split.runs.empty() && split.runs.back().part == here)
                    ++split.runs.back().count;
                else
                    split.runs.push_back({here, hereReads, 1});
                ++hereReads;
                if (hooks_.read) hooks_.read(here, letter, reader_.lineEnd());
            }
            std::vector<MailboxLetter>().swap(part.letters);
        }
        return quotes;
    }

    LetterReader reader_;
    const PartHooks& hooks_;
    std::vector<Part> parts_;
    std::unique_ptr<PartProgress[]> progress_;
    std::atomic<bool> stop_{false};
    std::uint64_t reportedSteps_ = 0;
    std::uint64_t reportedDone_ = 0;
    std::mutex lock_;
    std::condition_variable partEnded_;
    std::size_t ended_ = 0;
};

}  // namespace

PartSplit splitMailboxInParts(std::string_view data, std::span<const std::uint64_t> cuts,
                              const PartHooks& hooks) {
    return PartSplitter(data, cuts, hooks).run();
}

std::vector<std::uint64_t> equalCuts(std::uint64_t size, unsigned parts) {
    std::vector<std::uint64_t> cuts;
    for (unsigned k = 1; k < parts; ++k)
        cuts.push_back(size / parts * k + size % parts * k / parts);
    return cuts;
}

unsigned splitThreads() {
    if (const unsigned set = threadSetting.load(); set != 0) return set;
    return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads);
}

void setSplitThreads(unsigned threads) {
    threadSetting.store(threads);
}

unsigned splitPartsFor(std::uint64_t size) {
    const std::uint64_t parts =
        std::min<std::uint64_t>(splitThreads(), size / SPLIT_PART_MIN_BYTES);
    return static_cast<unsigned>(std::max<std::uint64_t>(parts, 1));
}

}  // namespace tessa::mbox
