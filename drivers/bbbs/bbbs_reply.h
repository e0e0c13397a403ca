// The reply driver of a BBBS message base: the reply texts and an import batch file that runs
// the base's own import tool, packed into the collection bbbs.col.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/reply_driver.h"

namespace tessa::bbbs {

class BbbsDriver;

struct BbbsReply {
    std::string from, to, subject, areaName;
    int attributes = 0;
    std::optional<std::string> destination;
    std::string textFile;
    int length = 0;
};

// TEXT in double quotes, every double quote in it written with a backslash in front.
std::string quoted(std::string_view text);

// The import line of REPLY for an area with the record FLAGS.
std::string importLine(const BbbsReply& reply, unsigned flags);

class BbbsReplyDriver : public ReplyDriverBase {
  public:
    BbbsReplyDriver(MailManager* mgr, BbbsDriver& main);
    // Removes the text files of the replies.
    ~BbbsReplyDriver() override;

    std::optional<std::string> open() override;
    std::unique_ptr<AreaHeader> nextArea() override { return makeReplyArea("BBBS Replies"); }
    std::unique_ptr<LetterHeader> nextLetter() override;
    const std::string& letterText(int area, int index, LetterHeader& header) override;
    void rewind() override;
    bool isLatin1() override { return false; }

    void storeReplyInfo() override;
    bool writeReplies() override;
    void addReply(LetterHeader& header, const std::string& textFile, int length) override;
    void deleteReply(int n) override;
    std::string replyTextFile(int n, int length) override;

  private:
    std::optional<std::string> readReplies();
    BbbsReply* reply(int n);

    BbbsDriver& main_;
    std::vector<BbbsReply> replies_;
    std::size_t cursor_ = 0;
};

}  // namespace tessa::bbbs
