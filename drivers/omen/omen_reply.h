// The OMEN reply driver: the replies of the "RETURNxx" reply packet (a header file of records
// and one message file per reply) and the area selection file.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "drivers/omen/omen_reply_records.h"
#include "drivers/reply_list_driver.h"

namespace tessa::omen {

class OmenDriver;

// One reply: its record and its text file in the work directory.
struct OmenReply {
    ReplyRecord record;
    std::string textFile;
    int length = 0;
};

// The reply driver of an OMEN packet; it reads the packet's data from MAIN.
class OmenReplyDriver : public ReplyListDriver<OmenReply> {
  public:
    OmenReplyDriver(MailManager* mgr, OmenDriver& main);

    Result<void> open() override;
    std::unique_ptr<AreaHeader> nextArea() override { return makeReplyArea("OMEN Replies"); }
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
    bool writeSelection();

    OmenDriver& main_;
};

}  // namespace tessa::omen
