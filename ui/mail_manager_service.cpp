// The mail core as the interface sees it: the MailManager behind the MailService calls.
#include "ui/mail_manager_service.h"

#include "app/files.h"
#include "app/options.h"
#include "app/paths.h"

#include "core/area_list.h"
#include "core/driver_set.h"
#include "core/mail_manager.h"
#include "core/read_status.h"

#include "ui/dialogs.h"

namespace tessa {

// Passes the interface's questions and commands on to the MailManager and shows the notices it
// raises as info dialogs. The area list and the driver set can be null, so the queries that use
// them test the pointer first and give a fixed answer in its place. Packet statistics go the other
// way, out through the statistics_ callback.
MailManagerService::MailManagerService(MailManager& mail) : mail_(mail) {
    mail_.setNoticeSink([](const std::string& text) { dialogs().info(text, 1); });
}

bool MailManagerService::openDemo() {
    return mail_.openDemo();
}
std::string MailManagerService::errorText() const {
    return mail_.errorText();
}
void MailManagerService::closeService() {
    mail_.close();
}
bool MailManagerService::isDemo() const {
    return mail_.serviceKind() == ServiceKind::Demo;
}
bool MailManagerService::isReplyInfo() const {
    return mail_.serviceKind() == ServiceKind::ReplyInfo;
}
std::vector<std::string> MailManagerService::bulletins() const {
    return mail_.bulletins();
}

int MailManagerService::areaCount() const {
    // The reply area (area 0) is always there; the service's own areas follow it.
    const AreaList* areas = mail_.areaList();
    // A list of 12 areas gives 11; the test for more than 0 keeps an empty list from giving -1.
    return areas && areas->count() > 0 ? areas->count() - 1 : 0;
}

bool MailManagerService::anyAreaMarked() const {
    return mail_.areaList() && mail_.areaList()->anyMarked();
}

bool MailManagerService::anyListedAreaMarked() const {
    const AreaList* areas = mail_.areaList();
    if (!areas) return false;
    for (int i = 0; i < areas->visibleCount(); ++i) {
        if (areas->hasFlag(AREA_MARKED, areas->visibleArea(i))) return true;
    }
    return false;
}

// supportedStatus is a bit mask of the statuses that can be kept; without an area list the answer
// is no.
bool MailManagerService::keepsReadBit() const {
    return mail_.areaList() && (mail_.areaList()->supportedStatus() & STATUS_READ) != 0;
}

bool MailManagerService::keepsMarkBits() const {
    return mail_.areaList() && (mail_.areaList()->supportedStatus() & STATUS_MARKED) != 0;
}

bool MailManagerService::hasReplyDriver() const {
    return mail_.driverSet() && mail_.driverSet()->hasReplyDriver();
}

SaveOutcome MailManagerService::saveReadStatus() {
    return mail_.saveReadStatus();
}
bool MailManagerService::saveAreaMarks() {
    return mail_.saveAreaMarks();
}

// Without an area list the answer is true, unlike the other queries here: no reply is known to
// lack an area.
bool MailManagerService::allRepliesHaveArea() {
    return !mail_.areaList() || mail_.areaList()->allRepliesHaveArea();
}

// False also when there is no area list, so false need not mean that a write failed.
bool MailManagerService::storeReplyPacket() {
    return mail_.areaList() && mail_.areaList()->storeReplyPacket();
}

void MailManagerService::updatePacketStatistics() {
    int total = 0, unread = 0;
    const char* name = options().get(Opt::PacketName);
    const char* directory = options().get(Opt::packet);
    // packetCounts stands last because it fills TOTAL and UNREAD, and it is asked only when there
    // is a callback and a packet to report on.
    if (!statistics_ || !name || !directory || !mail_.packetCounts(total, unread)) return;
    // The size after the read statuses went into the packet, as the next listing shows it.
    const long size = fileSize(joinPath(directory, name));
    // A negative size means the file could not be measured; cast to unsigned it would be reported
    // as a huge packet, so nothing is reported.
    if (size >= 0)
        statistics_({name, static_cast<std::uint64_t>(size), mail_.packetTime()}, total, unread);
}

}  // namespace tessa
