// Memory probes for the benchmarks, read from mallinfo2 and /proc/self.
#include "bench/support/bench_memory.h"

#include <cstdio>
#include <cstring>
#include <malloc.h>

#include "core/background_release.h"
#include "core/letter_memory.h"

namespace tessa::bench {
namespace {

// The value in kB of the /proc/self/status line starting with KEY, in bytes.
long statusValue(const char* key) {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    long value = 0;
    const std::size_t length = std::strlen(key);
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, key, length) == 0) {
            std::sscanf(line + length, "%ld", &value);
            break;
        }
    }
    std::fclose(f);
    return value * 1024;
}

}  // namespace

long heapBytes() {
    // Letter headers and their texts lie in chunks of their own, mapped beside the heap.
    return static_cast<long>(mallinfo2().uordblks +
                             letterMemoryChunks() * LETTER_MEMORY_CHUNK_BYTES);
}

void RssProbe::reset() {
    // "5" resets the peak mark to the current resident set.
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
    startRss_ = statusValue("VmRSS:");
}

long RssProbe::peakGrowth() const {
    return peak() - startRss_;
}

long RssProbe::peak() const {
    return statusValue("VmHWM:");
}

void MemoryUse::begin() {
    // Letters freed on the release thread would still be counted.
    waitForReleases();
    malloc_trim(0);
    heapBefore_ = heapBytes();
    rss_.reset();
}

void MemoryUse::end(int letters, std::size_t textBytes) {
    letters_ = letters;
    heap_ = static_cast<double>(heapBytes() - heapBefore_);
    peak_ = static_cast<double>(rss_.peakGrowth());
    peakTotal_ = static_cast<double>(rss_.peak());
    texts_ = static_cast<double>(textBytes);
}

void MemoryUse::report(benchmark::State& state) const {
    const double n = letters_ > 0 ? letters_ : 1;
    state.counters["letters"] = letters_;
    state.counters["heap_B/letter"] = heap_ / n;
    state.counters["peak_rss_B/letter"] = peak_ / n;
    state.counters["texts_B/letter"] = texts_ / n;
    state.counters["peak_rss_MB"] = peakTotal_ / (1 << 20);
}

}  // namespace tessa::bench
