// Reports of long work and the text that shows how far it is.
#include "core/progress.h"

#include <cstdio>

namespace tessa {

// Reports long work to a sink and words the line that shows it. A report keeps its sink only when
// begin accepts the work; otherwise sink_ is null, step tells the caller to go on, and the
// destructor does not call end for work that never began. The text functions keep no state:
// progressText chooses the form by unit and total and takes its sizes from byteSizeText.
ProgressReport::ProgressReport(ProgressSink* sink, const std::string& what, std::uint64_t total,
                               ProgressUnit unit, bool stoppable)
    : sink_(sink && sink->begin(what, total, unit, stoppable) ? sink : nullptr),
      stoppable_(stoppable) {}

ProgressReport::~ProgressReport() {
    if (sink_) sink_->end();
}

std::string byteSizeText(std::uint64_t bytes) {
    static constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB"};
    if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    double value = static_cast<double>(bytes) / 1024;
    std::size_t unit = 0;
    // The value is in KB before the loop, so 1536 bytes skip it and give "1.5 KB". The second test
    // stops at the last unit: 5000 TB stays "5000 TB".
    while (value >= 1024 && unit + 1 < std::size(kUnits)) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    // One decimal while it says something; it is cut, not rounded, so that 1023.9 MB is not
    // shown as "1024 MB".
    if (value < 10)
        std::snprintf(text, sizeof text, "%.1f %s",
                      static_cast<double>(static_cast<int>(value * 10)) / 10, kUnits[unit]);
    else
        std::snprintf(text, sizeof text, "%d %s", static_cast<int>(value), kUnits[unit]);
    return text;
}

std::string progressText(const std::string& what, std::uint64_t done, std::uint64_t total,
                         std::uint64_t letters, ProgressUnit unit, std::int64_t elapsedMs) {
    char tail[96];
    if (unit == ProgressUnit::Time || total == 0) {
        // Whole tenths, cut and not rounded: 3456 ms gives 34 and prints "3.4 s". A negative time
        // shows as 0.0 s.
        const std::int64_t tenths = elapsedMs < 0 ? 0 : elapsedMs / 100;
        std::snprintf(tail, sizeof tail, "%lld.%lld s", static_cast<long long>(tenths / 10),
                      static_cast<long long>(tenths % 10));
        return what + ": " + tail;
    }
    if (done > total) done = total;
    // total is not 0 here, as that case returned above. The division cuts, so 1999 of 2000 is 99%
    // and 100% appears only when done has reached total.
    const auto percent = static_cast<unsigned>(done * 100 / total);
    if (unit == ProgressUnit::Share) {
        std::snprintf(tail, sizeof tail, "%u%%", percent);
        return what + ": " + tail;
    }
    if (unit == ProgressUnit::Letters) {
        std::snprintf(tail, sizeof tail, "%llu of %llu (%u%%)",
                      static_cast<unsigned long long>(done), static_cast<unsigned long long>(total),
                      percent);
        return what + ": " + tail;
    }
    std::string text = what + ": ";
    if (letters != 0) text += std::to_string(letters) + (letters == 1 ? " letter, " : " letters, ");
    std::snprintf(tail, sizeof tail, "%s of %s (%u%%)", byteSizeText(done).c_str(),
                  byteSizeText(total).c_str(), percent);
    return text + tail;
}

}  // namespace tessa
