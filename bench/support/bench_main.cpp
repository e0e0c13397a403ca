// Benchmark main routine with the table of floor ratios and growth.
#include "bench/support/bench_main.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace tessa::bench {
namespace {

// A case name split into its group, its case and its letter count ("mbox/open/100000").
struct CaseName {
    std::string group, what, letters;
    bool valid = false;
};

// Cuts at the first and the last slash, so the case part may hold slashes itself: "a/b/c/100"
// gives "a", "b/c" and "100". A name with fewer than two slashes, or whose last part is not all
// digits, stays invalid.
CaseName splitName(const std::string& name) {
    CaseName n;
    const std::size_t first = name.find('/');
    const std::size_t last = name.rfind('/');
    if (first == std::string::npos || last == first) return n;
    n.group = name.substr(0, first);
    n.what = name.substr(first + 1, last - first - 1);
    n.letters = name.substr(last + 1);
    n.valid = !n.letters.empty() && n.letters.find_first_not_of("0123456789") == std::string::npos;
    return n;
}

// A case's name without the "/iterations:N" that a fixed count of iterations adds.
std::string caseKey(std::string name) {
    // With the suffix left on, "mbox/open/100000/iterations:3" would end in a part that is not a
    // number, and the case would find neither its floor nor its growth base.
    if (const std::size_t at = name.rfind("/iterations:"); at != std::string::npos) name.erase(at);
    return name;
}

double toMilliseconds(double value, benchmark::TimeUnit unit) {
    switch (unit) {
        case benchmark::kNanosecond:
            return value / 1e6;
        case benchmark::kMicrosecond:
            return value / 1e3;
        case benchmark::kMillisecond:
            return value;
        case benchmark::kSecond:
            return value * 1e3;
    }
    return value;
}

// The console output, keeping each case's time (its median when repeated) for the table.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    using ConsoleReporter::ConsoleReporter;

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            // Other aggregates, such as the mean or the standard deviation, must not overwrite a
            // case's time.
            if (run.run_type == Run::RT_Aggregate && !median) continue;
            const std::string name = caseKey(run.run_name.str());
            // A median replaces the single repetitions of its case.
            if (!median && medians_.count(name)) continue;
            if (median) medians_[name] = true;
            // A name enters the order only at its first time, so repetitions overwrite the time
            // without adding a second row.
            if (!times_.count(name)) order_.push_back(name);
            // Cases may report in different units; the ratios need them all in milliseconds.
            times_[name] = toMilliseconds(run.GetAdjustedRealTime(), run.time_unit);
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        if (order_.empty()) return;
        // Repetitions may come interleaved: the table goes by group, case and size.
        std::stable_sort(order_.begin(), order_.end(),
                         [](const std::string& a, const std::string& b) {
                             const CaseName na = splitName(a), nb = splitName(b);
                             // Names that don't split go behind the others and compare equal among
                             // themselves, so the stable sort keeps them in the order they ran.
                             if (!na.valid || !nb.valid) return na.valid && !nb.valid;
                             if (na.group != nb.group) return na.group < nb.group;
                             // The floor leads its group, whatever the other cases are called.
                             if ((na.what == "floor") != (nb.what == "floor"))
                                 return na.what == "floor";
                             if (na.what != nb.what) return na.what < nb.what;
                             // Compared as numbers, since as text "100000" would come before
                             // "20000". The validity check above guarantees digits for the
                             // conversion.
                             return std::stoull(na.letters) < std::stoull(nb.letters);
                         });
        std::printf("\n%-46s %12s %12s %8s %10s\n", "case", "ms", "floor ms", "x floor",
                    "x of 100k");
        for (const std::string& name : order_) {
            const CaseName n = splitName(name);
            const double ms = times_[name];
            std::string floor = "-", ratio = "-", growth = "-";
            if (n.valid && n.what != "floor") {
                // The floor must have the same group and the same letter count; without one, or
                // with a time of zero, the columns keep their dash. A case of 12 ms over a floor
                // of 4 ms shows 3.00.
                const auto f = times_.find(n.group + "/floor/" + n.letters);
                if (f != times_.end() && f->second > 0) {
                    floor = format(f->second, "%.2f");
                    ratio = format(ms / f->second, "%.2f");
                }
            }
            // Three times the letters: 50 ms at 100000 and 160 ms at 300000 show 3.20, where
            // linear growth would show about 3.00.
            if (n.valid && n.letters == "300000") {
                const auto base = times_.find(n.group + "/" + n.what + "/100000");
                if (base != times_.end() && base->second > 0)
                    growth = format(ms / base->second, "%.2f");
            }
            std::printf("%-46s %12.3f %12s %8s %10s\n", name.c_str(), ms, floor.c_str(),
                        ratio.c_str(), growth.c_str());
        }
        std::fflush(stdout);
    }

  private:
    // PATTERN must take exactly one double; a text longer than the buffer is cut short.
    static std::string format(double value, const char* pattern) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, pattern, value);
        return buffer;
    }

    // Holds the same names as the keys of times_, first in order of arrival, then sorted by
    // Finalize.
    std::vector<std::string> order_;
    std::map<std::string, double> times_;
    // Cases whose stored time is a median, which single runs may no longer replace.
    std::map<std::string, bool> medians_;
};

}  // namespace

int runBenchmarks(int argc, char** argv) {
    // Takes the flags it knows out of the arguments, so it has to run before the check for
    // unrecognized ones.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    // Calls the reporter's Finalize after the last case, which prints the ratio table.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace tessa::bench
