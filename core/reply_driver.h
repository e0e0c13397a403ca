// The reply-driver interface every format implements, and its base implementation.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/packet_driver.h"

namespace tessa {

class DirList;
class MailManager;
class Options;

// A reply driver: the user's own letters as the single reply area (driver-local area 0), and
// the reply packet of the format. The operations follow those of PacketDriver in their order.
class ReplyDriver : public PacketDriver {
  public:
    bool isReplyDriver() const final { return true; }

    // Stores the reply information of the open packet (".inf" file), so that the replies can
    // be edited later without the packet.
    virtual void storeReplyInfo() = 0;
    // Writes the format's reply files into the current directory (upwork). False when any
    // file could not be written completely.
    virtual bool writeReplies() = 0;
    // Appends a new reply whose text (LENGTH bytes) lies in the file TEXTFILE, which the driver
    // owns from now on.
    virtual void addReply(LetterHeader& header, const std::string& textFile, int length) = 0;
    // Whether a reply written in the global AREA is stored as UTF-8, with the fields and text
    // labelled so (addReply then gets them UTF-8); false: in the area's console set.
    virtual bool takesUtf8(int area) = 0;
    // Deletes reply N (1-based) and its text file, then rewinds.
    virtual void deleteReply(int n) = 0;
    // The name of the text file of reply N; a LENGTH of 0 or more replaces the stored length.
    virtual std::string replyTextFile(int n, int length) = 0;
    // Makes the reply packet in the reply directory from the replies. False when it could not;
    // the previous reply packet is then kept.
    virtual bool storeReplyPacket() = 0;
    // After opening: marks the areas that the existing reply packet asks to add or drop.
    virtual void loadOfflineConfig() = 0;
    // Subscriptions typed in by the user. With INOUT -1 their count is returned in INOUT;
    // otherwise entry INOUT is returned and INOUT set to 1 when it is to be added, else 0.
    virtual std::optional<std::string> extraSubscription(int& inOut) = 0;
    // With TEXT: appends a typed-in subscription. Without: sets entry N to be added or not.
    virtual void setExtraSubscription(int n, bool add, const char* text) = 0;
};

// The members and default answers that every format's reply driver shares, the reply area's
// header and the reply packet's store and unpack steps.
class ReplyDriverBase : public ReplyDriver {
  public:
    // MGR may be null (a driver tested on its own); it is not owned. OPTIONS (the options of
    // the run: reply, upwork) must outlive the driver.
    ReplyDriverBase(MailManager* mgr, const Options& options) : mgr_(mgr), options_(options) {}

    int areaCount() override { return 1; }
    void selectArea(int area) override {
        if (area == 0) rewind();
    }
    int letterCount() override { return replyCount_; }
    void initStatuses(StatusTable&) override {}
    int readStatuses(StatusTable&) override { return 0; }
    Result<std::string> writeStatuses(const StatusTable&) override { return Error{}; }
    std::string baseName() override { return std::string(); }
    std::vector<std::string> bulletins() override { return {}; }
    bool hasOfflineConfig() override { return false; }
    // The 8-bit formats store replies in the console set.
    bool takesUtf8(int) override { return false; }

    // Base reply-packet store: with no replies and no pending offline configuration a stale
    // packet is removed. Otherwise writeReplies runs in upwork and its files are packed into a
    // new packet beside the old one, which replaces the old one by a rename once it has been
    // checked; the old packet keeps its name until then, also when the program is killed. A
    // backup (last character "$") that an earlier run left beside an existing packet is older
    // than the packet and removed once the packet has been replaced.
    bool storeReplyPacket() override;
    void loadOfflineConfig() override {}
    std::optional<std::string> extraSubscription(int& inOut) override {
        inOut = 0;
        return std::nullopt;
    }
    void setExtraSubscription(int, bool, const char*) override {}

    MailManager* mgr() const { return mgr_; }
    const std::string& replyPacketName() const { return replyPacketName_; }

  protected:
    // The reply area's header (global area 0, "REPLY", "Letters written by you", INFOTEXT,
    // AREA_REPLY | AREA_LISTED, replyCount letters); the caller owns it.
    std::unique_ptr<AreaHeader> makeReplyArea(const std::string& infoText);

    // When the reply directory holds replyPacketName (found ignoring case), unpacks it into
    // upwork, which becomes the current directory, and returns a listing of upwork (also when
    // the archiver failed: the driver then misses its files). Nothing without a reply packet.
    // A backup that an earlier run left without its packet is taken as the packet first.
    std::unique_ptr<DirList> unpackReplyPacket();

    // The reply directory (option reply), "." when it is unset.
    std::string replyDirectory() const;

    // The path of the reply packet in the reply directory: an existing file whose name equals
    // replyPacketName ignoring case, else replyPacketName itself.
    std::string replyPacketPath() const;

    // The path of an existing backup of the reply packet (replyPacketName with "$" as its last
    // character, found ignoring case); nothing when there is none.
    std::optional<std::string> backupPacketPath() const;

    // Gives a backup that has no packet beside it the packet's name again: such a backup is
    // the packet of a run that ended while it made a new one.
    void recoverBackupPacket();

    MailManager* mgr_;
    const Options& options_;
    int letterNumber_ = 1;  // 1 after rewind
    int replyCount_ = 0;
    std::string textBuffer_;
    std::string replyPacketName_;  // 8.3 name of the reply packet in the reply directory
    std::string errorText_;        // text returned by open
};

}  // namespace tessa
