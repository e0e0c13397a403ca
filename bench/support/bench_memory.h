// Memory probes for the benchmarks: heap bytes in use and the growth of the resident set.
#pragma once

namespace tessa::bench {

// Heap bytes in use now (mapped files and large mapped blocks not counted).
long heapBytes();

// Measures one stretch of work: the kernel's peak resident-set mark is reset when the probe
// is made, so peakGrowth() is the most the resident set grew since, mapped file pages
// included; anonymousGrowth() is the growth of anonymous memory (heap and private pages) at
// the moment it is asked. Both in bytes; 0 when /proc cannot be read.
class RssProbe {
  public:
    RssProbe();
    long peakGrowth() const;
    long anonymousGrowth() const;

  private:
    long startRss_ = 0;
    long startAnon_ = 0;
};

}  // namespace tessa::bench
