// Recognition of Hippo packets and their driver pair.
#include "drivers/hippo/hippo.h"

#include "core/dir_list.h"

#include "drivers/hippo/hippo_driver.h"
#include "drivers/hippo/hippo_reply.h"

namespace tessa::hippo {

bool recognize(const DirList& listing) {
    return findEntry(listing, ".hd") != nullptr;
}

DriverPair makeDrivers(MailManager* mgr, const DirList&) {
    DriverPair pair;
    auto main = std::make_unique<HippoDriver>(mgr);
    pair.reply = std::make_unique<HippoReplyDriver>(mgr, *main);
    pair.main = std::move(main);
    return pair;
}

}  // namespace tessa::hippo
