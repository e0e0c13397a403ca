// The ordered table of formats: one row per format folder.
#include "drivers/formats.h"

#include <vector>

#include "drivers/hudson/hudson.h"
#include "drivers/mbox/mbox.h"

namespace tessa {

std::span<const FormatEntry> formatTable() {
    // Rows in recognition order: Demo, Blue Wave, QWK, SOUP, OMEN, Hippo, Hudson, Unix Mail,
    // BBBS, as {name, recognize, makeDrivers, capabilities}.
    static const std::vector<FormatEntry> formats = {
        {"Hudson", hudson::recognize, hudson::makeDrivers, DRV_PERSONAL_STATUS | DRV_TEARLINE},
        {"Unix Mail", mbox::recognize, mbox::makeDrivers, DRV_QP | DRV_INTERNET},
    };
    return formats;
}

}  // namespace tessa
