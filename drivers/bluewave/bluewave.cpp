// Recognition of Blue Wave packets and their driver pair.
#include "drivers/bluewave/bluewave.h"

#include "core/dir_list.h"

#include "drivers/bluewave/bluewave_driver.h"
#include "drivers/bluewave/bluewave_reply.h"

namespace tessa::bluewave {

bool recognize(const DirList& listing) {
    for (const DirList::Entry& entry : listing.entries())
        if (matchesPattern(entry.name, ".inf")) return true;
    return false;
}

DriverPair makeDrivers(MailManager* mgr, const DirList&) {
    DriverPair pair;
    auto main = std::make_unique<BlueWaveDriver>(mgr);
    pair.reply = std::make_unique<BlueWaveReplyDriver>(mgr, *main);
    pair.main = std::move(main);
    return pair;
}

}  // namespace tessa::bluewave
