// The OMEN reply driver: the replies of the "RETURNxx" reply packet (a header file of records
// and one message file per reply) and the area selection file.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/reply_driver.h"

#include "drivers/omen/omen_reply_records.h"

namespace tessa::omen {

class OmenDriver;

// One reply: its record and its text file in the work directory.
struct OmenReply {
    ReplyRecord record;
    std::string textFile;
    int length = 0;
};

// The reply driver of an OMEN packet; it reads the packet's data from MAIN.
class OmenReplyDriver : public ReplyDriverBase {
  public:
    OmenReplyDriver(MailManager* mgr, OmenDriver& main);
    // Removes the text file of every reply.
    ~OmenReplyDriver() override;

    std::optional<std::string> open() override;
    std::unique_ptr<AreaHeader> nextArea() override { return makeReplyArea("OMEN Replies"); }
    std::unique_ptr<LetterHeader> nextLetter() override;
    const std::string& letterText(int area, int index, LetterHeader& header) override;
    void rewind() override;
    bool isLatin1() override;

    void storeReplyInfo() override;
    bool writeReplies() override;
    void addReply(LetterHeader& header, const std::string& textFile, int length) override;
    void deleteReply(int n) override;
    std::string replyTextFile(int n, int length) override;
    void loadOfflineConfig() override;

    const std::vector<OmenReply>& replies() const { return replies_; }

  private:
    std::optional<std::string> readReplies();
    bool writeSelection();

    OmenDriver& main_;
    std::vector<OmenReply> replies_;
    std::size_t cursor_ = 0;
};

}  // namespace tessa::omen
