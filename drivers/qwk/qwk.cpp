// Recognition of QWK packets and their driver pair.
#include "drivers/qwk/qwk.h"

#include "core/dir_list.h"

#include "drivers/driver_pair.h"
#include "drivers/qwk/qwk_driver.h"
#include "drivers/qwk/qwk_reply.h"

namespace tessa::qwk {

bool recognize(const DirList& listing, const Options&) {
    return listing.entry("control.dat") && listing.entry("messages.dat");
}

DriverPair makeDrivers(const DriverContext& context) {
    DriverPair pair = makeDriverPair<QwkDriver, QwkReplyDriver>(context);
    // This works before open() because the QwkDriver constructor already looks for toreader.ext.
    // The capabilities are replaced as a whole, so nothing of the plain QWK set carries over into
    // a QWKE pair.
    if (static_cast<const QwkDriver&>(*pair.main).isQwke()) {
        pair.name = "QWKE";
        pair.capabilities = DRV_TEARLINE | DRV_QP;
    }
    return pair;
}

}  // namespace tessa::qwk
