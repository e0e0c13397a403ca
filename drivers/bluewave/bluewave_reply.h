// The Blue Wave reply driver: the replies of the ".new" reply packet (UPL, UPI and NET indexes
// with one text file per reply) and the offline configuration (OLC and PDQ).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "drivers/bluewave/bluewave_reply_records.h"
#include "drivers/reply_list_driver.h"

namespace tessa::bluewave {

class BlueWaveDriver;

// One reply: its record and its text file in the work directory.
struct BlueWaveReply {
    ReplyRecord record;
    std::string textFile;
    int length = 0;
};

// The reply driver of a Blue Wave packet; it reads the packet's header data from MAIN.
class BlueWaveReplyDriver : public ReplyListDriver<BlueWaveReply> {
  public:
    BlueWaveReplyDriver(MailManager* mgr, BlueWaveDriver& main);

    Result<void> open() override;
    std::unique_ptr<AreaHeader> nextArea() override { return makeReplyArea("Blue Wave Replies"); }
    std::unique_ptr<LetterHeader> nextLetter() override;
    // The text of reply INDEX; a charset kludge in it sets the Latin-1 flag of HEADER.
    const std::string& letterText(int area, int index, LetterHeader& header) override;
    bool isLatin1() override;

    void storeReplyInfo() override;
    // Stores the reply packet under the upper-case name doors look for; an earlier packet
    // under another letter case is replaced.
    bool storeReplyPacket() override;
    bool writeReplies() override;
    void addReply(LetterHeader& header, const std::string& textFile, int length) override;
    // The host takes UTF-8 in AREA when a letter read there was labelled UTF-8.
    bool takesUtf8(int area) override;
    void loadOfflineConfig() override;

  private:
    Result<void> readReplies();
    bool takeReplyText(DirList& listing, BlueWaveReply& reply);
    bool writeOfflineConfig();

    BlueWaveDriver& main_;
};

}  // namespace tessa::bluewave
