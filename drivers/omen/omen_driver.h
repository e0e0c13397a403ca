// The OMEN main driver: areas of the system file, letters of the newmsg file, the personal
// area, bulletins and the ".xti" status file.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "text/service_files.h"

#include "core/driver_context.h"
#include "core/packet_driver.h"

#include "drivers/fido_text.h"
#include "drivers/omen/omen_packet.h"

namespace tessa::omen {

// The main driver of an OMEN packet. Opening sets the options LoginName and AliasName (from
// UserName), SysopName and SystemName from the packet and FixedCharset to "N".
class OmenDriver : public PacketDriverBase {
  public:
    explicit OmenDriver(const DriverContext& context);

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
    std::string baseName() override { return systemId_; }
    bool isLatin1() override { return latin1_; }
    // Whether the host takes UTF-8 replies in the global AREA: its letters are labelled UTF-8
    // by their CHRS kludge (a letter read there, else the area's first letter).
    bool hostTakesUtf8(int area);
    bool hasOfflineConfig() override { return selectOn_; }

    // What the reply driver needs of the packet.
    const std::string& systemId() const { return systemId_; }
    const std::string& systemFileName() const { return systemFile_; }
    const std::string& newmsgFileName() const { return newmsgFile_; }
    // Driver-local number of the first packet area (1 behind the personal area, else 0).
    int firstArea() const { return firstArea_; }
    // The global area number of the first packet area numbered NUMBER; 0 when there is none.
    int globalAreaOfNumber(int number) const;

  private:
    Utf8Areas utf8Areas_;  // areas whose letters were read labelled UTF-8
    DriverContext context_;
    struct Area {
        SystemArea record;
        std::optional<std::string> description;
        std::vector<std::size_t> letters;  // indexes into letters_, in file order
        int personalCount = 0;
    };

    bool isPersonalArea(int area) const { return hasPersonalArea_ && area == 0; }
    // The packet area of the driver-local AREA; null for the personal area or outside.
    const Area* packetArea(int area) const;
    const LetterLocator* locator(int area, int index) const;

    std::vector<Area> areas_;
    std::vector<LetterLocator> letters_;
    std::vector<AreaLetter> personal_;  // driver-local area and letter, in file order
    std::string newmsg_;                // the whole newmsg file
    std::string systemId_;
    std::string systemFile_;
    std::string newmsgFile_;
    int firstArea_ = 0;
    bool latin1_ = false;
    bool selectOn_ = false;
};

}  // namespace tessa::omen
