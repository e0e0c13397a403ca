// Format recognition and the driver pair of the open service: capabilities, area numbering and
// the driver name exported to outside commands.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/dir_list.h"
#include "core/driver_context.h"
#include "core/packet_driver.h"
#include "core/read_status.h"
#include "core/reply_driver.h"

namespace tessa {

class MailManager;

// Capability bits of a format.
inline constexpr int DRV_PERSONAL_STATUS = 0x1;       // the driver sets STATUS_PERSONAL
inline constexpr int DRV_TEARLINE = 0x2;              // echo letters end with a tear line
inline constexpr int DRV_QP = 0x4;                    // quoted-printable decoding is on
inline constexpr int DRV_NEWSGROUPS = 0x8;            // the format knows newsgroups
inline constexpr int DRV_INTERNET = 0x10;             // new letters are sent from EmailAddress
inline constexpr int DRV_EXTRA_SUBSCRIPTIONS = 0x20;  // typed-in subscriptions are in use

// The name of the environment variable that holds the driver name while a service is open.
inline constexpr const char* DRIVER_ENV_NAME = "TSDRIVER";

// The two drivers of a format, made by its makeDrivers. A format whose name or capabilities
// depend on the packet (QWKE, SOUP with IsPersonal) sets the overrides.
struct DriverPair {
    std::unique_ptr<PacketDriver> main;
    std::unique_ptr<ReplyDriver> reply;
    const char* name = nullptr;  // replaces FormatEntry::name when set
    int capabilities = -1;       // replaces FormatEntry::capabilities when 0 or more
};

// One row of the ordered table of formats. RECOGNIZE looks only at the listing of the service
// directory and the options (a mailbox is named by UnixMail); MAKEDRIVERS creates the main driver
// from the context, then the reply driver given the main one.
struct FormatEntry {
    const char* name;
    bool (*recognize)(const DirList& listing, const Options& options);
    DriverPair (*makeDrivers)(const DriverContext& context);
    int capabilities;
};

// The index of the first entry of FORMATS whose recognize accepts LISTING with OPTIONS; nothing
// when none.
std::optional<std::size_t> recognizeFormat(std::span<const FormatEntry> formats,
                                           const DirList& listing, const Options& options);

// The driver pair of the open service with their read-status stores. While a format is
// recognised, TSDRIVER=<name> (the name cut to 11 characters) is in the environment.
class DriverSet {
  public:
    // Recognises the format of the context's listing with the first matching row of FORMATS and
    // creates its drivers from CONTEXT. When no row matches (or a row made no drivers)
    // driverCount is 0.
    DriverSet(const DriverContext& context, std::span<const FormatEntry> formats);
    // Removes TSDRIVER, then deletes the reply entry and the main entry (store, then driver).
    ~DriverSet();
    DriverSet(const DriverSet&) = delete;
    DriverSet& operator=(const DriverSet&) = delete;

    // Opens the main driver, then the reply driver, and stops at the first failure text,
    // which is returned (the stores are then not made). On success makes the main driver's
    // real store (which reads the stored statuses) and the reply driver's no-op store.
    Result<void> openDrivers(MailManager* mgr);

    // 2 when a format was recognised, else 0.
    int driverCount() const { return main_ ? 2 : 0; }
    bool hasReplyDriver() const { return reply_ != nullptr; }
    PacketDriver* mainDriver() const { return main_.get(); }
    ReplyDriver* replyDriver() const { return reply_.get(); }
    // The reply driver for global area 0, the main driver for the others.
    PacketDriver* driverOfArea(int globalArea) const;
    // The store of DRIVER (the reply driver's no-op store or the main driver's); null before
    // openDrivers succeeded.
    ReadStatus* readStatusOf(const PacketDriver* driver) const;
    // 0 for the reply driver, 1 for the main driver.
    int firstAreaOf(const PacketDriver* driver) const;
    // A reply driver exists and the main driver can do offline configuration.
    bool hasOfflineConfig() const;

    // The recognised format's name ("Blue Wave", "QWKE", ...); null when none.
    const char* driverName() const { return driverName_; }
    int capabilities() const { return capabilities_; }
    bool hasPersonalStatus() const { return (capabilities_ & DRV_PERSONAL_STATUS) != 0; }
    bool hasTearline() const { return (capabilities_ & DRV_TEARLINE) != 0; }
    bool hasNewsgroups() const { return (capabilities_ & DRV_NEWSGROUPS) != 0; }
    bool hasInternet() const { return (capabilities_ & DRV_INTERNET) != 0; }
    bool hasExtraSubscriptions() const { return (capabilities_ & DRV_EXTRA_SUBSCRIPTIONS) != 0; }

  private:
    std::unique_ptr<PacketDriver> main_;
    std::unique_ptr<ReplyDriver> reply_;
    std::unique_ptr<ReadStatus> mainStatus_;
    std::unique_ptr<ReadStatus> replyStatus_;
    int capabilities_ = 0;
    const char* driverName_ = nullptr;
};

}  // namespace tessa
