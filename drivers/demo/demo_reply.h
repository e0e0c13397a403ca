// The demo's reply driver: the user's replies kept in a small reply file of its own.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "drivers/reply_list_driver.h"

namespace tessa::demo {

class DemoDriver;

// Size of a reply record in the reply file: from, to, subject and date fields.
inline constexpr std::size_t DEMO_RECORD_SIZE = 168;

// One reply as the reply file keeps it.
struct DemoReply {
    std::string from;      // at most 35 characters
    std::string to;        // at most 35
    std::string subject;   // at most 71
    std::string date;      // at most 23
    std::string textFile;  // path of the text in the work directory
    int length = 0;
};

// The 168-byte record of REPLY: each text NUL-terminated in its field.
std::string encodeDemoRecord(const DemoReply& reply);
// The texts of a 168-byte RECORD, each read up to its NUL and never past its field.
DemoReply parseDemoRecord(std::string_view record);

// The reply driver of the demo. Its reply file is "demo.drs" for the demo itself and
// "demo.drp" when a packet holding the demo marker was opened.
class DemoReplyDriver : public ReplyListDriver<DemoReply> {
  public:
    DemoReplyDriver(MailManager* mgr, DemoDriver& main);

    Result<void> open() override;
    std::unique_ptr<AreaHeader> nextArea() override { return makeReplyArea("Demo Replies"); }
    std::unique_ptr<LetterHeader> nextLetter() override;
    bool isLatin1() override;

    void storeReplyInfo() override;
    bool writeReplies() override;
    void addReply(LetterHeader& header, const std::string& textFile, int length) override;

  private:
    Result<void> readReplyFile();

    DemoDriver& main_;
    bool isDemoService_ = false;
};

}  // namespace tessa::demo
