// The main routine of every benchmark program: Google Benchmark's console output, then a table
// of each case beside its floor scanner and its growth from 100k to 300k and 1M letters.
#pragma once

namespace tessa::bench {

// Runs the registered benchmarks with ARGC/ARGV as Google Benchmark reads them and prints the
// ratio table at the end. Case names follow "GROUP/CASE/LETTERS"; the floor of a case is the
// case "GROUP/floor/LETTERS" of the same run. With --benchmark_repetitions the medians are
// compared. Returns the exit status of the program.
int runBenchmarks(int argc, char** argv);

}  // namespace tessa::bench
