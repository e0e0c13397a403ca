// Recognition of OMEN packets and their driver pair.
#include "drivers/omen/omen.h"

#include "core/dir_list.h"

#include "drivers/driver_pair.h"
#include "drivers/omen/omen_driver.h"
#include "drivers/omen/omen_reply.h"

namespace tessa::omen {

bool recognize(const DirList& listing, const Options&) {
    return listing.entry("newmsg*") && listing.entry("system*");
}

DriverPair makeDrivers(const DriverContext& context) {
    return makeDriverPair<OmenDriver, OmenReplyDriver>(context);
}

}  // namespace tessa::omen
