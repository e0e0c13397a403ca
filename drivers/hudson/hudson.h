// The Hudson message base: recognition of its files and its driver pair.
#pragma once

#include "core/driver_set.h"

namespace tessa::hudson {

// True when the directory holds msginfo.bbs, msgidx.bbs, msghdr.bbs and msgtxt.bbs (any case).
bool recognize(const DirList& listing, const Options& options);

// The base's main driver and its reply driver.
DriverPair makeDrivers(const DriverContext& context);

}  // namespace tessa::hudson
