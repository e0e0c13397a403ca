// QWK and QWKE packets: recognition of an unpacked packet and its driver pair.
#pragma once

#include "core/driver_set.h"

namespace tessa::qwk {

// True when the service directory holds "control.dat" and "messages.dat" (any letter case).
bool recognize(const DirList& listing, const Options& options);

// The QWK main driver and its reply driver; named "QWKE" with quoted-printable decoding when
// the packet holds "toreader.ext".
DriverPair makeDrivers(const DriverContext& context);

}  // namespace tessa::qwk
