// Read-status stores: one status word per letter of the open service (read, replied, personal,
// marked), a real store over the main driver and a no-op store for the reply driver.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/result.h"

namespace tessa {

// What saving the read statuses came to (MailManager::saveReadStatus).
enum class SaveOutcome {
    Stored,   // stored (and the packet updated)
    Failed,   // nothing could be stored
    Refused,  // the driver refused (its file changed on disk)
};

class MailManager;
class PacketDriver;

inline constexpr int STATUS_READ = 0x1;
inline constexpr int STATUS_REPLIED = 0x2;
inline constexpr int STATUS_PERSONAL = 0x4;
// The user's mark: four bits set and cleared together.
inline constexpr int STATUS_MARKED = 0xF00;
// Every bit a status word can carry; formats store the low 16 bits.
inline constexpr int STATUS_ALL = STATUS_READ | STATUS_REPLIED | STATUS_PERSONAL | STATUS_MARKED;

// The status words of a service: one row per driver-local area, one word per letter. The
// store sizes every row from the driver's letterCount before the driver fills it.
using StatusTable = std::vector<std::vector<int>>;

// The status questions of the program. AREA and INDEX are driver-local (a LetterHeader's area
// and index); a pair outside the table reads as a default and is never written.
class ReadStatus {
  public:
    virtual ~ReadStatus() = default;
    // Status bits the format supports (0xF07 when all of them).
    virtual int supportedStatus() const = 0;
    virtual void setRead(int area, int index, bool read) = 0;
    virtual bool isRead(int area, int index) const = 0;
    virtual void setStatusWord(int area, int index, int word) = 0;
    // When any marked bit is set all four are returned set.
    virtual int statusWord(int area, int index) const = 0;
    // Letters of AREA whose read bit is clear; 0 for an area without letters.
    virtual int unreadCount(int area) const = 0;
    // Letters of AREA with the personal bit.
    virtual int personalCount(int area) const = 0;
    // Hands the table to the main driver's writeStatuses and returns its answer.
    virtual Result<std::string> save() = 0;
};

// The store of the main driver. Construction asks the driver for every area's letter count
// (selectArea, letterCount) and then lets readStatuses fill the table.
class RealReadStatus : public ReadStatus {
  public:
    RealReadStatus(MailManager* mgr, PacketDriver& driver);

    int supportedStatus() const override { return supported_; }
    void setRead(int area, int index, bool read) override;
    bool isRead(int area, int index) const override;
    void setStatusWord(int area, int index, int word) override;
    int statusWord(int area, int index) const override;
    int unreadCount(int area) const override;
    int personalCount(int area) const override;
    Result<std::string> save() override;

    MailManager* mgr() const { return mgr_; }
    int areaCount() const { return static_cast<int>(table_.size()); }
    int letterCount(int area) const;
    const StatusTable& table() const { return table_; }

  private:
    int* word(int area, int index);
    const int* word(int area, int index) const;

    MailManager* mgr_;
    PacketDriver& driver_;
    StatusTable table_;
    int supported_ = 0;
};

// The store of the reply driver: every letter is read, nothing is kept or stored.
class NoopReadStatus : public ReadStatus {
  public:
    int supportedStatus() const override { return 0; }
    void setRead(int, int, bool) override {}
    bool isRead(int, int) const override { return true; }
    void setStatusWord(int, int, int) override {}
    int statusWord(int, int) const override { return STATUS_READ; }
    int unreadCount(int) const override { return 0; }
    int personalCount(int) const override { return 0; }
    Result<std::string> save() override { return Error{}; }
};

}  // namespace tessa
