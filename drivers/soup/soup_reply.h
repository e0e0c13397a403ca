// The reply driver of SOUP packets: REPLIES with one message file per reply, COMMANDS for
// subscriptions, and the offline configuration with typed-in groups and the groups of LIST.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drivers/reply_list_driver.h"

namespace tessa::soup {

class SoupDriver;

// One reply of the reply area. A reply is a mail reply exactly when it has an address.
struct SoupReply {
    std::string from;
    std::string to;  // recipient name (mail); empty for news
    std::string subject;
    std::string date;  // RFC 822 form
    std::optional<std::string> references;
    std::optional<std::string> newsgroups;  // news replies
    std::optional<std::string> address;     // mail replies
    bool latin1 = true;
    bool utf8 = false;  // fields and text are UTF-8, else ISO-8859-1
    std::string textFile;
    int length = 0;
};

// The reply driver; works with the SoupDriver of the same service, which owns the area table.
class SoupReplyDriver : public ReplyListDriver<SoupReply> {
  public:
    SoupReplyDriver(MailManager* mgr, SoupDriver& main);
    SoupReplyDriver(const SoupReplyDriver&) = delete;
    SoupReplyDriver& operator=(const SoupReplyDriver&) = delete;

    std::optional<std::string> open() override;
    std::unique_ptr<AreaHeader> nextArea() override;
    std::unique_ptr<LetterHeader> nextLetter() override;
    bool isLatin1() override;

    void storeReplyInfo() override;
    bool writeReplies() override;
    void addReply(LetterHeader& header, const std::string& textFile, int length) override;
    // Replies are written in UTF-8 and labelled so.
    bool takesUtf8(int) override { return true; }
    void loadOfflineConfig() override;
    std::optional<std::string> extraSubscription(int& inOut) override;
    void setExtraSubscription(int n, bool selected, const char* name) override;

  private:
    struct Subscription {
        std::string name;
        bool selected = false;
    };

    std::optional<std::string> readReplies();
    // Reads the replies of one message file of upwork into the list; false when it fails.
    bool readMessageFile(const std::string& path, bool mail, char messageType);
    // Writes TEXT as a new text file "mail.NNN" or "news.NNN" of the work directory.
    std::optional<std::string> newTextFile(bool mail, std::string_view text);
    bool writeCommands();
    void loadList();
    // The driver-local area of the main driver a reply belongs to; -1 when none.
    int areaOf(const SoupReply& reply) const;

    SoupDriver& main_;
    int fileCounter_ = 0;
    std::vector<Subscription> manual_;
    std::vector<Subscription> list_;
    bool listLoaded_ = false;
};

}  // namespace tessa::soup
