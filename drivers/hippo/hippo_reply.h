// The Hippo reply driver: the Post blocks of the ".hra" reply packet's ".hr" file, and Join and
// Resign blocks for the offline configuration.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "drivers/reply_list_driver.h"

namespace tessa::hippo {

class HippoDriver;

// One reply and its text file in the work directory.
struct HippoReply {
    std::string to;
    std::string subject;
    int replyTo = 0;
    std::string areaName;
    bool isPrivate = false;
    std::optional<std::string> destination;
    std::string textFile;
    int length = 0;
};

// The reply driver of a Hippo packet; it reads the packet's data from MAIN.
class HippoReplyDriver : public ReplyListDriver<HippoReply> {
  public:
    HippoReplyDriver(MailManager* mgr, HippoDriver& main);

    Result<void> open() override;
    std::unique_ptr<AreaHeader> nextArea() override { return makeReplyArea("Hippo Replies"); }
    std::unique_ptr<LetterHeader> nextLetter() override;
    bool isLatin1() override;

    void storeReplyInfo() override;
    bool writeReplies() override;
    void addReply(LetterHeader& header, const std::string& textFile, int length) override;
    // The host takes UTF-8 in AREA when a letter read there was labelled UTF-8.
    bool takesUtf8(int area) override;
    // The reply's text; a reply labelled UTF-8 by its CHRS kludge gets that encoding.
    const std::string& letterText(int area, int index, LetterHeader& header) override;
    void loadOfflineConfig() override;

  private:
    Result<void> readReplies();

    HippoDriver& main_;
    // Subscription changes read back: a global area number, negative to resign.
    std::vector<int> pending_;
};

}  // namespace tessa::hippo
