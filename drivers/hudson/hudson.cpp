// Recognition of a Hudson message base and its driver pair.
#include "drivers/hudson/hudson.h"

#include "core/dir_list.h"

#include "drivers/driver_pair.h"
#include "drivers/hudson/hudson_driver.h"
#include "drivers/hudson/hudson_reply.h"

namespace tessa::hudson {

bool recognize(const DirList& listing, const Options&) {
    for (const char* name : {"msginfo.bbs", "msgidx.bbs", "msghdr.bbs", "msgtxt.bbs"})
        if (!listing.entry(name)) return false;
    return true;
}

DriverPair makeDrivers(const DriverContext& context) {
    return makeDriverPair<HudsonDriver, HudsonReplyDriver>(context);
}

}  // namespace tessa::hudson
