// SOUP packets: recognition of an unpacked packet and its driver pair.
#pragma once

#include "core/driver_set.h"

namespace tessa::soup {

// True when the service directory holds "AREAS" (any letter case).
bool recognize(const DirList& listing, const Options& options);

// The SOUP main driver and its reply driver; the pair has DRV_PERSONAL_STATUS when the option
// IsPersonal is not empty.
DriverPair makeDrivers(const DriverContext& context);

// The capabilities of every SOUP packet.
inline constexpr int SOUP_CAPABILITIES =
    DRV_QP | DRV_NEWSGROUPS | DRV_INTERNET | DRV_EXTRA_SUBSCRIPTIONS;

}  // namespace tessa::soup
