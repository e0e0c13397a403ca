// Memory probes for the benchmarks, read from mallinfo2 and /proc/self.
#include "bench/support/bench_memory.h"

#include <cstdio>
#include <cstring>
#include <malloc.h>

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
    return static_cast<long>(mallinfo2().uordblks);
}

RssProbe::RssProbe() {
    // "5" resets the peak mark to the current resident set.
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
    startRss_ = statusValue("VmRSS:");
    startAnon_ = statusValue("RssAnon:");
}

long RssProbe::peakGrowth() const {
    return statusValue("VmHWM:") - startRss_;
}

long RssProbe::anonymousGrowth() const {
    return statusValue("RssAnon:") - startAnon_;
}

}  // namespace tessa::bench
