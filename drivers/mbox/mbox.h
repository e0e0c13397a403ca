// The Unix mailbox format: recognition of the mailbox named by UnixMail and its driver pair.
#pragma once

#include "core/driver_set.h"

namespace tessa::mbox {

// True when the option UnixMail is set and the service directory holds a file named like its
// file-name part (ignoring case).
bool recognize(const DirList& listing, const Options& options);

// The mailbox's main driver and its reply driver.
DriverPair makeDrivers(const DriverContext& context);

}  // namespace tessa::mbox
