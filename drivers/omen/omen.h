// OMEN packets: recognition of their files and their driver pair.
#pragma once

#include "core/driver_set.h"

namespace tessa::omen {

// Capabilities of the format.
inline constexpr int OMEN_CAPABILITIES = DRV_PERSONAL_STATUS | DRV_TEARLINE | DRV_QP;

// True when the directory holds a file whose name begins with "newmsg" and one whose name
// begins with "system" (any case).
bool recognize(const DirList& listing, const Options& options);

// The packet's main driver and its reply driver.
DriverPair makeDrivers(const DriverContext& context);

}  // namespace tessa::omen
