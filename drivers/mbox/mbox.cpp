// Recognition of the mailbox named by UnixMail and the mailbox's driver pair.
#include "drivers/mbox/mbox.h"

#include <string>

#include "app/options.h"

#include "core/dir_list.h"

#include "drivers/driver_pair.h"
#include "drivers/mbox/mbox_driver.h"
#include "drivers/mbox/mbox_reply.h"

namespace tessa::mbox {

bool recognize(const DirList& listing, const Options& options) {
    const char* unixMail = options.get(Opt::UnixMail);
    return unixMail && *unixMail && !findMailbox(listing, unixMail).empty();
}

DriverPair makeDrivers(const DriverContext& context) {
    return makeDriverPair<UnixMailDriver, UnixMailReplyDriver>(context);
}

}  // namespace tessa::mbox
