// Recognition of a BBBS message base and its driver pair.
#include "drivers/bbbs/bbbs.h"

#include "core/dir_list.h"

#include "drivers/bbbs/bbbs_driver.h"
#include "drivers/bbbs/bbbs_reply.h"
#include "drivers/driver_pair.h"

namespace tessa::bbbs {

bool recognize(const DirList& listing, const Options&) {
    return listing.entry("areacfg4.dat") != nullptr;
}

DriverPair makeDrivers(const DriverContext& context) {
    return makeDriverPair<BbbsDriver, BbbsReplyDriver>(context);
}

}  // namespace tessa::bbbs
