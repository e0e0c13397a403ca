// The Unix mailbox's reply driver: new letters kept as Internet messages in the collection
// mail.col of the reply directory, for other software to deliver.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/reply_driver.h"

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

// The reply driver of a Unix mailbox.
class UnixMailReplyDriver : public ReplyDriverBase {
  public:
    UnixMailReplyDriver(MailManager* mgr, UnixMailDriver& main);
    // Removes the text files of the replies (mail.col is the lasting copy).
    ~UnixMailReplyDriver() override;

    // Names the reply packet mail.col, stores the reply information (unless the service is
    // reply information itself) and reads back the replies of an existing mail.col. Fails with
    // "Could not get reply." when one of them cannot be read back.
    std::optional<std::string> open() override;
    std::unique_ptr<AreaHeader> nextArea() override { return makeReplyArea("Unix Replies"); }
    std::unique_ptr<LetterHeader> nextLetter() override;
    // The text of reply INDEX (1-based), without one final line end; empty when unreadable.
    const std::string& letterText(int area, int index, LetterHeader& header) override;
    void rewind() override { letterNumber_ = 1; }
    bool isLatin1() override;

    void storeReplyInfo() override;
    // One Internet message per reply in the current directory, named like its text file.
    bool writeReplies() override;
    void addReply(LetterHeader& header, const std::string& textFile, int length) override;
    // Replies are written in UTF-8 and labelled so.
    bool takesUtf8(int) override { return true; }
    void deleteReply(int n) override;
    std::string replyTextFile(int n, int length) override;

    const std::vector<MailboxReply>& replies() const { return replies_; }

  private:
    std::optional<std::string> readReplies();

    UnixMailDriver& main_;
    std::vector<MailboxReply> replies_;
};

}  // namespace tessa::mbox
