// Hippo packets: recognition of their data file and their driver pair.
#pragma once

#include "core/driver_set.h"

namespace tessa::hippo {

// Capabilities of the format.
inline constexpr int HIPPO_CAPABILITIES = DRV_PERSONAL_STATUS | DRV_TEARLINE;

// True when the directory holds a file whose name ends in ".hd" (any case).
bool recognize(const DirList& listing, const Options& options);

// The packet's main driver and its reply driver.
DriverPair makeDrivers(const DriverContext& context);

}  // namespace tessa::hippo
