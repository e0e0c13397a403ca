// The Unix mailbox's reply driver: new letters kept as Internet messages in the collection
// mail.col of the reply directory, for other software to deliver.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "drivers/reply_list_driver.h"

namespace tessa::mbox {

class UnixMailDriver;

// One reply as the driver keeps it.
struct MailboxReply {
    std::string from;
    std::string to;
    std::string subject;
    std::string date;
    std::optional<std::string> references;
    std::string address;  // the recipient's address
    bool latin1 = true;
    bool utf8 = false;     // fields and text are UTF-8, else ISO-8859-1
    std::string textFile;  // path of the text, owned by the driver
    int length = 0;
};

// The reply driver of a Unix mailbox. The text files of the replies go with the driver
// (mail.col is the lasting copy).
class UnixMailReplyDriver : public ReplyListDriver<MailboxReply> {
  public:
    UnixMailReplyDriver(MailManager* mgr, UnixMailDriver& main);

    // Names the reply packet mail.col, stores the reply information (unless the service is
    // reply information itself) and reads back the replies of an existing mail.col. Fails with
    // "Could not get reply." when one of them cannot be read back.
    Result<void> open() override;
    std::unique_ptr<AreaHeader> nextArea() override { return makeReplyArea("Unix Replies"); }
    std::unique_ptr<LetterHeader> nextLetter() override;
    bool isLatin1() override;

    void storeReplyInfo() override;
    // One Internet message per reply in the current directory, named like its text file.
    bool writeReplies() override;
    void addReply(LetterHeader& header, const std::string& textFile, int length) override;
    // Replies are written in UTF-8 and labelled so.
    bool takesUtf8(int) override { return true; }

  private:
    Result<void> readReplies();

    UnixMailDriver& main_;
};

}  // namespace tessa::mbox
