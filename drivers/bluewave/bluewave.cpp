// Recognition of Blue Wave packets and their driver pair.
#include "drivers/bluewave/bluewave.h"

#include "core/dir_list.h"

#include "drivers/bluewave/bluewave_driver.h"
#include "drivers/bluewave/bluewave_reply.h"
#include "drivers/driver_pair.h"

namespace tessa::bluewave {

bool recognize(const DirList& listing, const Options&) {
    // One INF file is enough for a match. The packet's other files are not looked for here, so a
    // packet lacking them is still recognized and fails only in BlueWaveDriver::open().
    for (const DirList::Entry& entry : listing.entries())
        if (matchesPattern(entry.name, ".inf")) return true;
    return false;
}

DriverPair makeDrivers(const DriverContext& context) {
    return makeDriverPair<BlueWaveDriver, BlueWaveReplyDriver>(context);
}

}  // namespace tessa::bluewave
