// Recognition of a Hudson message base and its driver pair.
#include "drivers/hudson/hudson.h"

#include "core/dir_list.h"

#include "drivers/hudson/hudson_driver.h"
#include "drivers/hudson/hudson_reply.h"

namespace tessa::hudson {

bool recognize(const DirList& listing) {
    for (const char* name : {"msginfo.bbs", "msgidx.bbs", "msghdr.bbs", "msgtxt.bbs"})
        if (!findEntry(listing, name)) return false;
    return true;
}

DriverPair makeDrivers(MailManager* mgr, const DirList& listing) {
    DriverPair pair;
    auto main = std::make_unique<HudsonDriver>(mgr, listing.path());
    pair.reply = std::make_unique<HudsonReplyDriver>(mgr, *main);
    pair.main = std::move(main);
    return pair;
}

}  // namespace tessa::hudson
