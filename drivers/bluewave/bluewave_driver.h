// The Blue Wave main driver: areas, letters and texts of a packet's INF, MIX, FTI and DAT
// files, the personal area, the bulletins and the ".xti" status file.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/files.h"

#include "core/driver_context.h"
#include "core/packet_driver.h"

#include "drivers/bluewave/bluewave_index.h"
#include "drivers/fido_text.h"

namespace tessa::bluewave {

// The main driver of a Blue Wave packet. Opening sets the options LoginName, AliasName,
// SysopName and SystemName from the packet and FixedCharset to "Y".
class BlueWaveDriver : public PacketDriverBase {
  public:
    explicit BlueWaveDriver(const DriverContext& context);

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
    std::string baseName() override { return packetBase_.substr(0, 8); }
    bool isLatin1() override { return false; }
    // Whether the host takes UTF-8 replies in the global AREA: it is an Internet area, whose
    // gateway reads the CHRS kludge, or its letters are labelled UTF-8 by that kludge (a
    // letter read there, else the area's first letter); never where the door takes only
    // 7-bit text.
    bool hostTakesUtf8(int area);
    bool hasOfflineConfig() override;

    // What the reply driver needs of the packet.
    const InfHeader& infHeader() const { return index_.header; }
    // The INF file's name in the service directory.
    const std::string& infFileName() const { return infFile_; }
    // Driver-local number of the first packet area (1 behind the personal area, else 0).
    int firstArea() const { return firstArea_; }
    // Number of packet areas (the personal area not counted).
    int packetAreaCount() const { return static_cast<int>(index_.areas.size()); }
    // The global area number of the first packet area whose echo tag is TAG ignoring case;
    // 0 when there is none.
    int globalAreaOfTag(std::string_view tag) const;

  private:
    Utf8Areas utf8Areas_;  // areas whose letters were read labelled UTF-8
    DriverContext context_;
    bool isPersonalArea(int area) const { return hasPersonalArea_ && area == 0; }
    // The FTI record of LETTER of the driver-local packet AREA; nothing when it has none.
    std::optional<FtiRecord> ftiRecord(int area, int letter) const;
    std::string readStored(const FtiRecord& record);

    PacketIndex index_;
    std::string packetBase_;  // base of the status file and the reply packet
    std::string infFile_;
    std::string fti_;  // the whole FTI file; every record was checked at open
    FilePtr dat_;
    std::uint64_t datSize_ = 0;
    int firstArea_ = 0;
    std::string errorText_;
};

}  // namespace tessa::bluewave
