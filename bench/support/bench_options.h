// The options store a benchmark's MailManager works with: every directory in the scratch area.
#pragma once

#include <string>

#include "app/options.h"

namespace tessa::bench {

// Installs a store whose reply, inf, work, downwork, upwork, infwork and save directories lie
// in the scratch directory under NAME (created when missing) and whose UserName is set; the
// previous store comes back when the object goes.
struct BenchOptions {
    explicit BenchOptions(const std::string& name);
    ~BenchOptions();
    BenchOptions(const BenchOptions&) = delete;
    BenchOptions& operator=(const BenchOptions&) = delete;

    Options store;
    Options* previous = nullptr;
};

}  // namespace tessa::bench
