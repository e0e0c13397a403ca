// The BBBS message base: recognition of its area configuration and its driver pair.
#pragma once

#include "core/driver_set.h"

namespace tessa::bbbs {

// True when the directory holds areacfg4.dat (any case).
bool recognize(const DirList& listing, const Options& options);

// The base's main driver and its reply driver.
DriverPair makeDrivers(const DriverContext& context);

}  // namespace tessa::bbbs
