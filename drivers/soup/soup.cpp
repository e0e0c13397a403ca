// Recognition of SOUP packets and their driver pair.
#include "drivers/soup/soup.h"

#include "app/options.h"

#include "core/dir_list.h"

#include "drivers/driver_pair.h"
#include "drivers/soup/soup_driver.h"
#include "drivers/soup/soup_records.h"
#include "drivers/soup/soup_reply.h"

namespace tessa::soup {

bool recognize(const DirList& listing, const Options&) {
    // The AREAS entry alone decides. COMMANDS and the message files are not looked at here, so a
    // packet lacking a message file is still recognized and fails only when opened.
    return listing.entry(AREAS_FILE) != nullptr;
}

DriverPair makeDrivers(const DriverContext& context) {
    DriverPair pair = makeDriverPair<SoupDriver, SoupReplyDriver>(context);
    const char* personal = context.options.get(Opt::IsPersonal);
    // An unset option and an empty one both leave the bit out.
    pair.capabilities = SOUP_CAPABILITIES | (personal && *personal ? DRV_PERSONAL_STATUS : 0);
    return pair;
}

}  // namespace tessa::soup
