// Recognition of the mailbox named by UnixMail and the mailbox's driver pair.
#include "drivers/mbox/mbox.h"

#include <string>

#include "app/options.h"

#include "core/dir_list.h"

#include "drivers/mbox/mbox_driver.h"
#include "drivers/mbox/mbox_reply.h"

namespace tessa::mbox {

bool recognize(const DirList& listing) {
    const char* unixMail = options().get(Opt::UnixMail);
    if (!unixMail || !*unixMail) return false;
    const std::string path = unixMail;
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty()) return false;
    for (const DirList::Entry& entry : listing.entries()) {
        if (matchesPattern(entry.name, name)) return true;
    }
    return false;
}

DriverPair makeDrivers(MailManager* mgr, const DirList& listing) {
    DriverPair pair;
    auto main = std::make_unique<UnixMailDriver>(mgr, listing);
    pair.reply = std::make_unique<UnixMailReplyDriver>(mgr, *main);
    pair.main = std::move(main);
    return pair;
}

}  // namespace tessa::mbox
