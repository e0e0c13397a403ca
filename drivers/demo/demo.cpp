// Recognition of the demo marker and the demo's driver pair.
#include "drivers/demo/demo.h"

#include "core/dir_list.h"

#include "drivers/demo/demo_driver.h"
#include "drivers/demo/demo_reply.h"
#include "drivers/driver_pair.h"

namespace tessa::demo {

bool recognize(const DirList& listing, const Options&) {
    for (const DirList::Entry& entry : listing.entries())
        if (matchesPattern(entry.name, "demo.pkt") && entry.size == 0) return true;
    return false;
}

DriverPair makeDrivers(const DriverContext& context) {
    return makeDriverPair<DemoDriver, DemoReplyDriver>(context);
}

}  // namespace tessa::demo
