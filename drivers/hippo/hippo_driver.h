// The Hippo main driver: the areas and letters of a packet's ".hd" data file, the personal
// area and the ".xti" status file.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/driver_context.h"
#include "core/net_address.h"
#include "core/packet_driver.h"

#include "drivers/fido_text.h"
#include "drivers/hippo/hippo_packet.h"

namespace tessa::hippo {

// The main driver of a Hippo packet. Opening sets the options LoginName and AliasName (from
// UserName), SysopName and SystemName from the Info block and FixedCharset to "N".
class HippoDriver : public PacketDriverBase {
  public:
    explicit HippoDriver(const DriverContext& context);

    // What the pair was made from; the reply driver takes its options and listing here.
    const DriverContext& context() const { return context_; }

    Result<void> open() override;
    std::unique_ptr<AreaHeader> nextArea() override;
    int letterCount() override;
    std::unique_ptr<LetterHeader> nextLetter() override;
    const std::string& letterText(int area, int index, LetterHeader& header) override;
    void initStatuses(StatusTable& table) override;
    int readStatuses(StatusTable& table) override;
    Result<std::string> writeStatuses(const StatusTable& table) override;
    std::string baseName() override { return baseName_; }
    bool isLatin1() override;
    // Whether the host takes UTF-8 replies in the global AREA: it is an Internet area, whose
    // gateway reads the CHRS kludge, or its letters are labelled UTF-8 by that kludge (a
    // letter read there, else the area's first letter).
    bool hostTakesUtf8(int area);
    bool hasOfflineConfig() override { return true; }

    // What the reply driver needs of the packet.
    const std::string& dataFileName() const { return dataFile_; }
    const HippoIndex& index() const { return index_; }
    // Driver-local number of the first packet area (1 behind the personal area, else 0).
    int firstArea() const { return firstArea_; }
    // The flags of packet area I as the area list shows them.
    int areaFlags(std::size_t i);
    // The global area number of the packet area named NAME ignoring case; 0 when none.
    int globalAreaOfName(std::string_view name) const;

  private:
    Utf8Areas utf8Areas_;  // areas whose letters were read labelled UTF-8
    DriverContext context_;
    bool isPersonalArea(int area) const { return hasPersonalArea_ && area == 0; }
    const HippoArea* packetArea(int area) const;

    HippoIndex index_;
    std::string data_;  // the whole data file
    std::string dataFile_;
    std::string baseName_;
    NetAddress userAddress_;
    int firstArea_ = 0;
};

}  // namespace tessa::hippo
