// What a format's drivers are handed.
#include "core/driver_context.h"

#include "app/options.h"

namespace tessa {

bool DriverContext::personalArea() const {
    return options.getBool(Opt::PersonalArea) && serviceKind != ServiceKind::ReplyInfo;
}

}  // namespace tessa
