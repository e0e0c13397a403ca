// Memory probes for the benchmarks: heap bytes in use and the growth of the resident set.
#pragma once

#include <benchmark/benchmark.h>
#include <cstddef>

namespace tessa::bench {

// Heap bytes in use now, with the chunks of letter memory (mapped files and large mapped blocks
// not counted).
long heapBytes();

// Measures one stretch of work: the kernel's peak resident-set mark is reset when the probe
// is made (or reset), so peakGrowth() is the most the resident set grew since, mapped file
// pages included, in bytes; 0 when /proc cannot be read.
class RssProbe {
  public:
    RssProbe() { reset(); }
    // Starts the measurement again from now.
    void reset();
    long peakGrowth() const;
    // The peak resident set since the reset, in bytes (VmHWM); 0 when /proc cannot be read.
    long peak() const;

  private:
    long startRss_ = 0;
};

// The memory an open service holds: heap and resident-set growth over one open, per letter,
// beside the bytes of the letters' header texts, reported as benchmark counters.
class MemoryUse {
  public:
    // Hands freed heap back to the system and starts measuring.
    void begin();
    // Ends the measurement of an open holding LETTERS letters with TEXT_BYTES of header texts.
    void end(int letters, std::size_t textBytes);
    // Adds heap_B/letter, peak_rss_B/letter, texts_B/letter, letters and peak_rss_MB (the
    // process's whole peak resident set over the open) to STATE's counters.
    void report(benchmark::State& state) const;

  private:
    long heapBefore_ = 0;
    RssProbe rss_;
    double letters_ = 0, heap_ = 0, peak_ = 0, texts_ = 0, peakTotal_ = 0;
};

}  // namespace tessa::bench
