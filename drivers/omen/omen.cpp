// Recognition of OMEN packets and their driver pair.
#include "drivers/omen/omen.h"

#include "core/dir_list.h"

#include "drivers/omen/omen_driver.h"
#include "drivers/omen/omen_reply.h"

namespace tessa::omen {

bool recognize(const DirList& listing) {
    return findEntry(listing, "newmsg*") && findEntry(listing, "system*");
}

DriverPair makeDrivers(MailManager* mgr, const DirList&) {
    DriverPair pair;
    auto main = std::make_unique<OmenDriver>(mgr);
    pair.reply = std::make_unique<OmenReplyDriver>(mgr, *main);
    pair.main = std::move(main);
    return pair;
}

}  // namespace tessa::omen
