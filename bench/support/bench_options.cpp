// The options store of the benchmarks.
#include "bench/support/bench_options.h"

#include <filesystem>
#include <utility>

#include "bench/support/mbox_corpus.h"

namespace tessa::bench {

// Creates the seven scratch directories, enters each in the store and installs the store last,
// once it is filled. The member initialisers have noted the start directory before this body runs.
BenchOptions::BenchOptions(const std::string& name) {
    const std::string base = benchScratchDirectory() + "/" + name;
    for (const auto& [id, sub] : {std::pair{Opt::reply, "reply"},
                                  {Opt::inf, "inf"},
                                  {Opt::work, "work"},
                                  {Opt::downwork, "downwork"},
                                  {Opt::upwork, "upwork"},
                                  {Opt::infwork, "infwork"},
                                  {Opt::save, "save"}}) {
        std::filesystem::create_directories(base + "/" + sub);
        store.set(id, (base + "/" + sub).c_str());
    }
    store.set(Opt::UserName, "Mail Reader");
    previous = installOptions(&store);
}

BenchOptions::~BenchOptions() {
    installOptions(previous);
    // A destructor must not throw, so a start directory that is gone by now leaves its error in
    // ec, which is ignored.
    std::error_code ec;
    std::filesystem::current_path(start, ec);
}

}  // namespace tessa::bench
