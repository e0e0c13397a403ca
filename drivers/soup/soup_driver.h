// The main driver of SOUP packets: areas from AREAS, letters of every message-file form, the
// personal area and the read statuses in XTI.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "text/service_files.h"

#include "core/dir_list.h"
#include "core/driver_context.h"
#include "core/packet_driver.h"

#include "drivers/mapped_file.h"
#include "drivers/soup/soup_messages.h"

namespace tessa::soup {

// The names of a listing, looked up by name in constant time: a packet may name a hundred
// thousand message files.
class ListedNames {
  public:
    explicit ListedNames(const DirList& listing);
    // The listed name that is NAME: the same spelling first, else the first one in listing
    // order that is equal ignoring ASCII case. Null for names that are not plain file names.
    const std::string* find(std::string_view name) const;

  private:
    std::unordered_set<std::string> exact_;
    std::unordered_map<std::string, std::string> folded_;  // lower-case name -> first name
};

// The driver of an unpacked SOUP packet. Opening scans every message file once for where its
// letters lie; headers and texts are read later from the one message file that is mapped.
class SoupDriver : public PacketDriverBase {
  public:
    // LISTING is the service directory's listing and must outlive the driver.
    explicit SoupDriver(const DriverContext& context);
    SoupDriver(const SoupDriver&) = delete;
    SoupDriver& operator=(const SoupDriver&) = delete;

    Result<void> open() override;
    std::unique_ptr<AreaHeader> nextArea() override;
    int letterCount() override;
    std::unique_ptr<LetterHeader> nextLetter() override;
    const std::string& letterText(int area, int index, LetterHeader& header) override;
    void initStatuses(StatusTable& table) override;
    int readStatuses(StatusTable& table) override;
    Result<std::string> writeStatuses(const StatusTable& table) override;
    std::string baseName() override;
    bool isLatin1() override { return true; }
    bool hasOfflineConfig() override { return offlineConfig_; }

    // What the reply driver needs: the listing, the area table and lookups in it.
    const DirList& listing() const { return context_.listing; }
    // What the pair was made from; the reply driver takes its options and listing here.
    const DriverContext& context() const { return context_; }
    // The first area that is not the personal area.
    int firstArea() const { return hasPersonalArea_ ? 1 : 0; }
    int areaTableSize() const { return static_cast<int>(areas_.size()); }
    // Name of the driver-local AREA ("" outside the table).
    const std::string& areaName(int area) const;
    bool areaIsMail(int area) const;
    // AREA is the pseudo-area for typing in a new subscription.
    bool isSubscriptionArea(int area) const;
    // The first area from firstArea on whose name equals NAME ignoring case; -1 when none.
    int findAreaByName(std::string_view name) const;
    // The first area from firstArea on of the kind ISMAIL (the subscription pseudo-area counts
    // as news); -1 when none.
    int findAreaByKind(bool isMail) const;

  private:
    struct Area {
        std::string numberText;             // empty for the pseudo-areas
        std::optional<std::string> prefix;  // none for the pseudo-areas
        std::string name;
        char messageType = ' ';
        char indexType = ' ';
        bool isMail = false;
        bool isPersonal = false;
        int personalCount = 0;
        std::vector<Locator> letters;
        std::vector<std::int32_t> headerLines;  // -1 until the header has been read
    };

    Result<void> readAreas();
    void readCommands();
    // Finds the letters of AREA and its personal ones, telling how far it is; false when the
    // user stopped it.
    bool scanArea(int area);
    // Maps the message file of AREA unless it is the mapped one. Fails with a text when it
    // cannot be found or opened, with "" for a pseudo-area.
    Result<void> openMessageFile(int area);
    void closeMessageFile();
    std::string_view mapped() const { return map_.data(); }
    // Lets the mapped pages before OFFSET leave the resident set once the letters in them have
    // been read in order; an offset before the last one starts over (a rewind).
    void releaseBefore(std::size_t offset);
    bool validLetter(int area, int index) const;
    // The header-line count of a letter, read from its header when nextLetter has not.
    int headerLinesOf(int area, int index);

    DriverContext context_;
    ListedNames names_;
    std::vector<Area> areas_;
    std::vector<AreaLetter> personal_;
    bool offlineConfig_ = true;
    std::string isPersonal_;
    // The one message file that is open.
    MappedFile map_;
    int mappedArea_ = -1;
    std::size_t released_ = 0;  // mapped bytes before this left the resident set
};

}  // namespace tessa::soup
