// Recognition of the mailbox named by UnixMail and the mailbox's driver pair.
#include "drivers/mbox/mbox.h"

#include <string>

#include "app/options.h"

#include "core/dir_list.h"

#include "drivers/mbox/mbox_driver.h"
#include "drivers/mbox/mbox_reply.h"

namespace tessa::mbox {

bool recognize(const DirList& listing, const Options& options) {
    const char* unixMail = options.get(Opt::UnixMail);
    return unixMail && *unixMail && !findMailbox(listing, unixMail).empty();
}

DriverPair makeDrivers(const DriverContext& context) {
    DriverPair pair;
    auto main = std::make_unique<UnixMailDriver>(context);
    pair.reply = std::make_unique<UnixMailReplyDriver>(context.mgr, *main);
    pair.main = std::move(main);
    return pair;
}

}  // namespace tessa::mbox
