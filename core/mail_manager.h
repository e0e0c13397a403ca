// The one object through which the interface reaches mail: opening and closing services,
// saving read statuses and area marks, and the last error text.
#pragma once

#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/driver_context.h"
#include "core/driver_set.h"
#include "core/read_status.h"
#include "core/reply_packer.h"

namespace tessa {

class Archiver;
class AreaList;
class DirList;
class LetterList;
class ProgressSink;

// Longest error text kept.
inline constexpr std::size_t ERROR_TEXT_MAX = 79;

// Error texts of the open operations.
inline constexpr const char* ERR_UNCOMPRESS = "Could not uncompress packet";
inline constexpr const char* ERR_PACKET_TYPE = "Packet type not recognized";
inline constexpr const char* ERR_OPEN_FILE = "Could not open file/database";
inline constexpr const char* ERR_OPEN_REPLY_INFO = "Could not open reply information";
inline constexpr const char* ERR_REPLY_INFO_CORRUPT = "Reply information is corrupt";
inline constexpr const char* ERR_SERVICE = "Error in service";
// A driver's or archiver's open that the user stopped: nothing was opened.
inline constexpr const char* ERR_STOPPED = "Stopped: nothing was opened.";

// Owns, while a service is open, the listing of the service directory, the DriverSet and the
// AreaList.
// The service directory is the current directory while a service is open.
class MailManager {
  public:
    // FORMATS is the ordered table of formats tried on every service directory and OPTIONS the
    // options of the run; both must outlive the manager.
    MailManager(std::span<const FormatEntry> formats, Options& options);
    ~MailManager();
    MailManager(const MailManager&) = delete;
    MailManager& operator=(const MailManager&) = delete;

    // The four opens make the service directory current when they succeed and leave the working
    // directory as it was when they fail.
    // Opens the packet NAME of the packet directory: unpacked into downwork, then recognised.
    bool openPacket(const std::string& name);
    // Opens the file or message base at PATH; with PATHISFILE the directory part of PATH. A
    // relative PATH is taken from the working directory of the call.
    bool openFile(const std::string& path, bool pathIsFile);
    // Opens the stored reply information NAME of the inf directory.
    bool openReplyInfo(const std::string& name);
    // Opens the built-in demo.
    bool openDemo();
    // Closes the open service: the AreaList, the DriverSet and the listing are deleted.
    void close();

    ServiceKind serviceKind() const { return serviceKind_; }
    // The options of the run, for the lists of the open service.
    Options& optionStore() const { return options_; }

    // Stores the read statuses through the main driver: SaveOutcome::Stored, SaveOutcome::Failed or
    // SaveOutcome::Refused. A status file the driver names is added back into the packet, and the
    // packet keeps its modification time. errorText then says why a save failed, when the
    // driver told.
    SaveOutcome saveReadStatus();
    // Writes the area-marks file of the open service, or removes it when no area is marked.
    bool saveAreaMarks();
    // "%.8s.%.3s" of BASE (null: the main driver's baseName) and "mrk".
    std::string markFileName(const char* base = nullptr) const;

    // Modification time of the opened packet file, taken before it was unpacked.
    std::time_t packetTime() const { return packetTime_; }
    const std::string& versionText() const { return versionText_; }
    // The text of the last failure (at most 79 characters); empty when there was none.
    const std::string& errorText() const { return errorText_; }
    // Records TEXT as the last failure's text: a driver says why it could not save.
    void reportError(const std::string& text) { setError(text); }
    // Where short notices go while an operation waits (for a lock another program holds); the
    // interface shows them. Null for none.
    void setNoticeSink(std::function<void(const std::string&)> sink) { notice_ = std::move(sink); }
    void notice(const std::string& text) const {
        if (notice_) notice_(text);
    }

    // Where long work of the opens, saves and archivers reports (not owned; null for none).
    void setProgressSink(ProgressSink* sink);
    ProgressSink* progressSink() const { return progress_; }

    // The main driver's answers; false and empty without a service.
    bool isLatin1() const;
    std::vector<std::string> bulletins() const;
    // The reply driver's typed-in subscriptions when the format uses them; otherwise INOUT
    // becomes 0 and the result is nothing.
    std::optional<std::string> extraSubscription(int& inOut);
    void setExtraSubscription(int n, bool add, const char* text);

    // Letters and unread letters summed over the areas that are neither personal nor the
    // reply area, for the packet statistics. False without an open service.
    bool packetCounts(int& total, int& unread) const;

    // The parts of the open service; null when none is open.
    DirList* serviceDir() const { return serviceDir_.get(); }
    DriverSet* driverSet() const { return driverSet_.get(); }
    AreaList* areaList() const { return areaList_.get(); }
    // The letter list of the area being read. Made by AreaList::openLetters; its owner (the
    // interface) deletes it, which clears this pointer.
    LetterList* letterList() const { return letterList_; }
    void setLetterList(LetterList* list) { letterList_ = list; }

    // The Archiver of the run; its mode follows the open service.
    Archiver& archiver() const { return *archiver_; }
    // The archive steps for reply packets (the Archiver's unless a test installed its own).
    ReplyPacker* replyPacker() const { return replyPacker_; }
    // Installs PACKER (not owned) in place of the Archiver's; null restores the Archiver's.
    void setReplyPacker(ReplyPacker* packer);

  private:
    // The common step: lists DIRECTORY (kept as an absolute path), recognises and opens.
    bool openService(const std::string& directory);
    void setError(const std::string& text);

    std::span<const FormatEntry> formats_;
    Options& options_;
    std::string versionText_;
    std::string errorText_;
    std::function<void(const std::string&)> notice_;
    ProgressSink* progress_ = nullptr;
    std::time_t packetTime_ = 0;
    ServiceKind serviceKind_ = ServiceKind::None;
    std::unique_ptr<Archiver> archiver_;
    ReplyPacker* replyPacker_ = nullptr;
    std::unique_ptr<DirList> serviceDir_;
    std::unique_ptr<DriverSet> driverSet_;
    std::unique_ptr<AreaList> areaList_;
    LetterList* letterList_ = nullptr;
};

}  // namespace tessa
