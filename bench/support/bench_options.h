// The options store a benchmark's MailManager works with: every directory in the scratch area.
#pragma once

#include <filesystem>
#include <string>

#include "app/options.h"

namespace tessa::bench {

// Installs a store whose reply, inf, work, downwork, upwork, infwork and save directories lie
// in the scratch directory under NAME (created when missing) and whose UserName is set; the
// previous store and the working directory of the moment the object was made come back when
// it goes, also when a case ends early.
struct BenchOptions {
    explicit BenchOptions(const std::string& name);
    ~BenchOptions();
    BenchOptions(const BenchOptions&) = delete;
    BenchOptions& operator=(const BenchOptions&) = delete;

    Options store;
    Options* previous = nullptr;
    std::filesystem::path start = std::filesystem::current_path();
};

}  // namespace tessa::bench
