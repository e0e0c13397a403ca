// Blue Wave packets: recognition of the service directory and the driver pair.
#pragma once

#include "core/driver_set.h"

namespace tessa::bluewave {

// True when the service directory holds a file whose name ends in ".inf" (any letter case).
bool recognize(const DirList& listing, const Options& options);

// The Blue Wave main driver and its reply driver.
DriverPair makeDrivers(const DriverContext& context);

}  // namespace tessa::bluewave
