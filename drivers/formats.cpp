// The ordered table of formats: one row per format folder.
#include "drivers/formats.h"

#include <vector>

#include "drivers/bbbs/bbbs.h"
#include "drivers/bluewave/bluewave.h"
#include "drivers/demo/demo.h"
#include "drivers/hippo/hippo.h"
#include "drivers/hudson/hudson.h"
#include "drivers/mbox/mbox.h"
#include "drivers/omen/omen.h"
#include "drivers/qwk/qwk.h"
#include "drivers/soup/soup.h"

namespace tessa {

std::span<const FormatEntry> formatTable() {
    // Rows in recognition order: Demo, Blue Wave, QWK, SOUP, OMEN, Hippo, Hudson, Unix Mail,
    // BBBS, as {name, recognize, makeDrivers, capabilities}.
    static const std::vector<FormatEntry> formats = {
        {"Demo", demo::recognize, demo::makeDrivers, DRV_PERSONAL_STATUS | DRV_TEARLINE},
        {"Blue Wave", bluewave::recognize, bluewave::makeDrivers, DRV_PERSONAL_STATUS | DRV_QP},
        {"QWK", qwk::recognize, qwk::makeDrivers, DRV_TEARLINE},
        {"SOUP", soup::recognize, soup::makeDrivers, soup::SOUP_CAPABILITIES},
        {"OMEN", omen::recognize, omen::makeDrivers, omen::OMEN_CAPABILITIES},
        {"Hippo", hippo::recognize, hippo::makeDrivers, hippo::HIPPO_CAPABILITIES},
        {"Hudson", hudson::recognize, hudson::makeDrivers, DRV_PERSONAL_STATUS | DRV_TEARLINE},
        {"Unix Mail", mbox::recognize, mbox::makeDrivers, DRV_QP | DRV_INTERNET},
        {"BBBS", bbbs::recognize, bbbs::makeDrivers, DRV_PERSONAL_STATUS | DRV_TEARLINE},
    };
    return formats;
}

}  // namespace tessa
