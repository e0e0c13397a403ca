// The main driver of QWK and QWKE packets: conferences from control.dat, letters in
// messages.dat located through the index files or by walking the headers.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/dir_list.h"
#include "core/driver_context.h"
#include "core/packet_driver.h"

#include "drivers/mapped_file.h"
#include "drivers/qwk/qwk_headers.h"

namespace tessa::qwk {

// The driver of an unpacked QWK packet. Only where each letter lies is kept at open; headers
// and texts are read from messages.dat when they are asked for.
class QwkDriver : public PacketDriverBase {
  public:
    // The context's listing decides whether the packet is QWKE (a toreader.ext) and has a
    // personal area.
    explicit QwkDriver(const DriverContext& context);

    Result<void> open() override;
    std::unique_ptr<AreaHeader> nextArea() override;
    int letterCount() override;
    std::unique_ptr<LetterHeader> nextLetter() override;
    const std::string& letterText(int area, int index, LetterHeader& header) override;
    void initStatuses(StatusTable& table) override;
    int readStatuses(StatusTable& table) override;
    Result<std::string> writeStatuses(const StatusTable& table) override;
    std::string baseName() override { return packetBase_; }
    bool isLatin1() override { return false; }
    bool hasOfflineConfig() override { return offlineConfigAllowed_; }

    // What the reply driver needs to know.
    bool isQwke() const { return isQwke_; }
    // The host marks letters as UTF-8 in HEADERS.DAT ("Utf8: true"), so it takes UTF-8 replies.
    bool hostTakesUtf8() const {
        for (const ExtraHeader& h : extraHeaders_)
            if (h.utf8) return true;
        return false;
    }
    const std::string& controlName() const { return controlName_; }
    const DirList& listing() const { return context_.listing; }
    // What the pair was made from; the reply driver takes its options and listing here.
    const DriverContext& context() const { return context_; }
    // The first conference area: 1 behind the personal area, else 0.
    int firstArea() const { return hasPersonalArea_ ? 1 : 0; }
    // The driver-local area of conference NUMBER; nothing when control.dat does not list it.
    std::optional<int> areaOfConference(long number) const;
    // The conference number of the driver-local AREA; -1 for the personal area.
    long conferenceNumber(int area) const;
    // The flags the driver gave AREA.
    int areaFlags(int area) const;

  private:
    // Where a letter lies: the offset of its text and its length (-1 until its header was read
    // when the letter came from an index file).
    struct LetterSlot {
        std::uint64_t offset;
        std::int32_t length;
    };
    struct Area {
        std::string numberText;
        long number = -1;  // -1 for the personal area
        std::string name;
        int flags = 0;
        std::vector<LetterSlot> letters;
        // Positions of LETTERS sorted by offset, made when a personal letter is first looked up.
        std::vector<std::uint32_t> byOffset;
    };

    Result<void> readControlFiles();
    // Fills the areas' letter tables from the indexes or a scan; false when the user stopped
    // the scan.
    bool locateLetters();
    bool readIndexes(std::vector<std::uint64_t>& personal);
    // Reads the letters' places from messages.dat, reporting how far it is; false when the
    // user stopped it.
    bool scanMessages(bool collectPersonal);
    bool isAddressedToUser(std::string_view to) const;
    // The position in AREA's table of the letter whose text lies at OFFSET.
    std::optional<std::size_t> positionOf(Area& area, std::uint64_t offset);
    // The 128-byte header block in front of the text at TEXTOFFSET; false when it cannot be read.
    bool readHeader(std::uint64_t textOffset, std::string& block) const;
    bool validLetter(int area, int index) const;
    void applyExtendedLines(LetterHeader& header, const Area& area, std::uint64_t textOffset);

    DriverContext context_;
    std::vector<Area> areas_;
    std::vector<int> conferenceAreas_;       // conference number -> area, -1 when not listed
    std::vector<ExtraHeader> extraHeaders_;  // from headers.dat, when the packet has one
    std::vector<std::string> bulletinNames_;
    std::string packetBase_;
    std::string controlName_;
    std::string loginName_;
    std::string aliasName_;
    std::string casePairs_;
    bool isQwke_ = false;
    bool offlineConfigAllowed_ = false;
    MappedFile messages_;  // messages.dat, mapped for the walk through its header blocks
    std::uint64_t messagesSize_ = 0;
};

}  // namespace tessa::qwk
