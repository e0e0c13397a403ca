// Recognition of Hippo packets and their driver pair.
#include "drivers/hippo/hippo.h"

#include "core/dir_list.h"

#include "drivers/driver_pair.h"
#include "drivers/hippo/hippo_driver.h"
#include "drivers/hippo/hippo_reply.h"

namespace tessa::hippo {

bool recognize(const DirList& listing, const Options&) {
    return listing.entry(".hd") != nullptr;
}

DriverPair makeDrivers(const DriverContext& context) {
    return makeDriverPair<HippoDriver, HippoReplyDriver>(context);
}

}  // namespace tessa::hippo
