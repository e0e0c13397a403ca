// The built-in demo service: recognition of its marker file and its driver pair.
#pragma once

#include "core/driver_set.h"

namespace tessa::demo {

// True when the service directory holds an empty "demo.pkt" (any letter case).
bool recognize(const DirList& listing, const Options& options);

// The demo's main driver and its reply driver.
DriverPair makeDrivers(const DriverContext& context);

}  // namespace tessa::demo
