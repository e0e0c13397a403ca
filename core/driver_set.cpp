// Format recognition, the driver pair and the exported driver name.
#include "core/driver_set.h"

#include <cstdio>
#include <cstdlib>

#include "core/directory_guard.h"

namespace tessa {

std::optional<std::size_t> recognizeFormat(std::span<const FormatEntry> formats,
                                           const DirList& listing, const Options& options) {
    for (std::size_t i = 0; i < formats.size(); ++i) {
        if (formats[i].recognize && formats[i].recognize(listing, options)) return i;
    }
    return std::nullopt;
}

DriverSet::DriverSet(const DriverContext& context, std::span<const FormatEntry> formats) {
    std::optional<std::size_t> found = recognizeFormat(formats, context.listing, context.options);
    if (!found) return;
    const FormatEntry& format = formats[*found];
    DriverPair pair = format.makeDrivers(context);
    if (!pair.main || !pair.reply) return;
    main_ = std::move(pair.main);
    reply_ = std::move(pair.reply);
    driverName_ = pair.name ? pair.name : format.name;
    capabilities_ = pair.capabilities >= 0 ? pair.capabilities : format.capabilities;
    char value[16];
    std::snprintf(value, sizeof value, "%.11s", driverName_ ? driverName_ : "");
    setenv(DRIVER_ENV_NAME, value, 1);
}

DriverSet::~DriverSet() {
    if (main_) unsetenv(DRIVER_ENV_NAME);
    // The reply driver may use the main driver, so its entry goes first.
    replyStatus_.reset();
    reply_.reset();
    mainStatus_.reset();
    main_.reset();
}

std::optional<std::string> DriverSet::openDrivers(MailManager* mgr) {
    if (!main_) return std::nullopt;
    // Each driver opens in the service directory and may work elsewhere (a reply driver
    // unpacks its old replies in upwork); the next step starts in the service directory again.
    for (PacketDriver* driver :
         {static_cast<PacketDriver*>(main_.get()), static_cast<PacketDriver*>(reply_.get())}) {
        DirectoryGuard back;
        if (std::optional<std::string> text = driver->open()) return text;
    }
    mainStatus_ = std::make_unique<RealReadStatus>(mgr, *main_);
    replyStatus_ = std::make_unique<NoopReadStatus>();
    return std::nullopt;
}

PacketDriver* DriverSet::driverOfArea(int globalArea) const {
    if (reply_ && globalArea <= REPLY_AREA) return reply_.get();
    return main_.get();
}

ReadStatus* DriverSet::readStatusOf(const PacketDriver* driver) const {
    if (driver && driver == reply_.get()) return replyStatus_.get();
    return mainStatus_.get();
}

int DriverSet::firstAreaOf(const PacketDriver* driver) const {
    return (driver && driver == reply_.get()) ? REPLY_AREA : MAIN_FIRST_AREA;
}

bool DriverSet::hasOfflineConfig() const {
    return reply_ && main_ && main_->hasOfflineConfig();
}

}  // namespace tessa
