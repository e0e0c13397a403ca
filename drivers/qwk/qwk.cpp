// Recognition of QWK packets and their driver pair.
#include "drivers/qwk/qwk.h"

#include "core/dir_list.h"

#include "drivers/driver_pair.h"
#include "drivers/qwk/qwk_driver.h"
#include "drivers/qwk/qwk_reply.h"

namespace tessa::qwk {

namespace {

bool holds(const DirList& listing, std::string_view pattern) {
    for (const DirList::Entry& entry : listing.entries())
        if (matchesPattern(entry.name, pattern)) return true;
    return false;
}

}  // namespace

bool recognize(const DirList& listing, const Options&) {
    return holds(listing, "control.dat") && holds(listing, "messages.dat");
}

DriverPair makeDrivers(const DriverContext& context) {
    DriverPair pair = makeDriverPair<QwkDriver, QwkReplyDriver>(context);
    if (static_cast<const QwkDriver&>(*pair.main).isQwke()) {
        pair.name = "QWKE";
        pair.capabilities = DRV_TEARLINE | DRV_QP;
    }
    return pair;
}

}  // namespace tessa::qwk
