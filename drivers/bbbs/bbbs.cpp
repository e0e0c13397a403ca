// Recognition of a BBBS message base and its driver pair.
#include "drivers/bbbs/bbbs.h"

#include "core/dir_list.h"

#include "drivers/bbbs/bbbs_driver.h"
#include "drivers/bbbs/bbbs_reply.h"

namespace tessa::bbbs {

bool recognize(const DirList& listing) {
    return findEntry(listing, "areacfg4.dat") != nullptr;
}

DriverPair makeDrivers(MailManager* mgr, const DirList& listing) {
    DriverPair pair;
    auto main = std::make_unique<BbbsDriver>(mgr, listing.path());
    pair.reply = std::make_unique<BbbsReplyDriver>(mgr, *main);
    pair.main = std::move(main);
    return pair;
}

}  // namespace tessa::bbbs
