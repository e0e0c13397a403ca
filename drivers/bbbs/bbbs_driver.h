// The main driver of a BBBS message base, read in place.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/files.h"

#include "core/driver_context.h"
#include "core/packet_driver.h"

#include "drivers/bbbs/bbbs_base.h"
#include "drivers/fido_text.h"

namespace tessa::bbbs {

// Reads areacfg4.dat, one index file "%08x.dat" and one text file "%08x.txt" per area, and the
// last-read entries of areausr4.dat (names found ignoring case). At most one area file is open
// at a time; the driver writes only areausr4.dat.
class BbbsDriver : public PacketDriverBase {
  public:
    // Works on the base in the context's service directory.
    explicit BbbsDriver(const DriverContext& context);

    // What the pair was made from; the reply driver takes its options and listing here.
    const DriverContext& context() const { return context_; }

    Result<void> open() override;
    std::unique_ptr<AreaHeader> nextArea() override;
    int letterCount() override;
    std::unique_ptr<LetterHeader> nextLetter() override;
    const std::string& letterText(int area, int index, LetterHeader& header) override;
    void initStatuses(StatusTable&) override {}
    int readStatuses(StatusTable& table) override;
    Result<std::string> writeStatuses(const StatusTable& table) override;
    std::string baseName() override { return "bbbs"; }
    bool isLatin1() override { return false; }
    // Whether the host takes UTF-8 replies in the global AREA: its letters are labelled UTF-8
    // by their CHRS kludge (a letter read there, else the area's first letter).
    bool hostTakesUtf8(int area);
    bool hasOfflineConfig() override { return false; }

    // The driver-local area named NAME ignoring case (the personal area excluded); -1 when none.
    int findArea(const std::string& name) const;
    // Flags of the driver-local AREA (record flags with the Internet bit); 0 outside the table.
    unsigned areaFlags(int area) const;
    // The base's directory and its configured area count.
    const std::string& directory() const { return directory_; }
    int configuredAreas() const;

  private:
    Utf8Areas utf8Areas_;  // areas whose letters were read labelled UTF-8
    struct Area {
        AreaRecord record;
        int position = -1;  // among the configured areas; -1 for the personal area
        int letterCount = 0;
        int personalCount = 0;
        std::vector<std::uint32_t> numbers;  // message number of every letter, in index order
    };
    struct Personal {
        int area;
        int letter;
    };

    Result<void> scanIndex(Area& area, int local);
    // The stored text of letter INDEX of the driver-local AREA, its kludge block first as
    // kludge lines, trailing blanks and line ends cut; empty when it has none.
    std::string storedText(int area, int index);
    // The index record LETTER of the driver-local AREA; ends the program when it cannot be read.
    IndexRecord readIndex(int area, int letter);
    // Makes NAME of the base the one open area file; ends the program when it cannot be opened.
    std::FILE* openAreaFile(const std::string& name);
    std::optional<std::string> userRecordPath() const;
    std::size_t userRecordOffset() const;

    DriverContext context_;
    std::string directory_;  // the context's service directory
    std::vector<Area> areas_;
    std::vector<Personal> personal_;
    FilePtr open_;
    std::string openName_;
};

}  // namespace tessa::bbbs
