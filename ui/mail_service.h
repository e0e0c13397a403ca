// What the interface needs of the mail core to open, show and close a service.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "core/packet_statistics.h"
#include "core/read_status.h"

namespace tessa {

class MailManager;

// The interface's view of the mail core. The program hands it the MailManager through an
// adapter; tests hand it a scripted service.
class MailService {
  public:
    virtual ~MailService() = default;

    // Opens the built-in demo; false leaves errorText.
    virtual bool openDemo() = 0;
    // The last failure's text (at most 79 characters).
    virtual std::string errorText() const = 0;
    // Closes the open service.
    virtual void closeService() = 0;
    // True while the open service is the demo, or reply information.
    virtual bool isDemo() const = 0;
    virtual bool isReplyInfo() const = 0;

    // The bulletin files of the open service.
    virtual std::vector<std::string> bulletins() const = 0;
    // Number of areas the service lists, whether any area of it is marked, and whether any
    // area that the area list shows now is marked.
    virtual int areaCount() const = 0;
    virtual bool anyAreaMarked() const = 0;
    virtual bool anyListedAreaMarked() const = 0;
    // Whether the format keeps the read bit and the mark bits.
    virtual bool keepsReadBit() const = 0;
    virtual bool keepsMarkBits() const = 0;
    virtual bool hasReplyDriver() const = 0;

    // Saving on the way out: the read statuses, the area marks, and the reply packet.
    virtual SaveOutcome saveReadStatus() = 0;
    virtual bool saveAreaMarks() = 0;
    virtual bool allRepliesHaveArea() = 0;
    virtual bool storeReplyPacket() = 0;
    // Records the open packet's letter totals in the packet statistics.
    virtual void updatePacketStatistics() = 0;

    // Where the letter totals of an opened packet go (the packet list's statistics): called
    // with the packet file as it is now, the total and the unread count.
    using StatisticsSink = std::function<void(const PacketStamp& packet, int total, int unread)>;
    virtual void setStatisticsSink(StatisticsSink) {}

    // The mail core behind the service, for the lists that show its areas and letters; null
    // for a service without one (scripted tests of the closing questions).
    virtual MailManager* manager() const { return nullptr; }
};

}  // namespace tessa
