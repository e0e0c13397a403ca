// The main driver of a Hudson message base, read in place.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/files.h"

#include "core/driver_context.h"
#include "core/packet_driver.h"

#include "drivers/fido_text.h"
#include "drivers/hudson/hudson_base.h"
#include "drivers/hudson/hudson_records.h"

namespace tessa::hudson {

// Reads msginfo.bbs, msghdr.bbs, msgtxt.bbs and msgidx.bbs of the service directory (names
// found ignoring case) and the last-read pointers of lastread.bbs. The base files are kept
// open with a read lock, so other programs cannot write them while the service is open; the
// driver itself writes only lastread.bbs.
class HudsonDriver : public PacketDriverBase {
  public:
    // Works on the base in the context's service directory.
    explicit HudsonDriver(const DriverContext& context);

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
    std::string baseName() override { return "hudson"; }
    bool isLatin1() override { return false; }
    // Whether the host takes UTF-8 replies in the global AREA: its letters are labelled UTF-8
    // by their CHRS kludge (a letter read there, else the area's first letter).
    bool hostTakesUtf8(int area);
    bool hasOfflineConfig() override { return false; }

    // Board index 0..199 is a netmail board; false outside that range.
    bool isNetmailBoard(int board) const;
    // The driver-local area of board index BOARD (0xFF: the personal area); -1 when unlisted.
    int areaOfBoard(int board) const;
    // The board number 1..200 of the driver-local AREA; 0 for the personal area and outside
    // the table.
    int boardOfArea(int area) const;
    // The own address text of the driver-local AREA; null when it has none.
    const char* addressOfArea(int area) const;

  private:
    Utf8Areas utf8Areas_;  // areas whose letters were read labelled UTF-8
    // Where a letter's header record lies, and its number.
    struct LetterRef {
        std::uint32_t record;  // index of the record in msghdr.bbs
        std::uint16_t number;
    };
    struct Area {
        int board;  // 0..199; 0xFF for the personal area
        std::string numberText;
        std::string description;
        std::optional<std::string> addressText;
        unsigned lastRead = 0;
        int personalCount = 0;
    };
    struct Personal {
        LetterRef ref;
        int area;
        int index;
    };

    Result<void> scanHeaders();
    // The stored text of letter INDEX of the driver-local AREA; empty when it has none.
    std::string storedText(int area, int index);
    Result<void> readAreaTable();
    void readLastRead();
    // The letters of AREA: its board's letters, at most msginfo's count of that board.
    const std::vector<LetterRef>* lettersOf(int area) const;
    int countOf(int area) const;
    void matchPersonal();
    MsgHeader readRecord(std::uint32_t record);
    // Opens the base file msgPART.bbs for reading under a shared lock.
    Result<FilePtr> openPart(const char* part);

    DriverContext context_;
    std::string directory_;  // the context's service directory
    FilePtr hdr_, txt_, idx_;
    std::array<unsigned, BOARD_COUNT> active_{};
    std::array<bool, BOARD_COUNT> netmail_{};
    std::array<std::vector<LetterRef>, BOARD_COUNT> boardLetters_;
    // A letter to the user: its board index and its position among the board's letters.
    struct Candidate {
        LetterRef ref;
        int board;
        int position;
    };
    std::vector<Candidate> personalCandidates_;  // in file order
    std::vector<Personal> personal_;
    std::vector<Area> areas_;
};

}  // namespace tessa::hudson
