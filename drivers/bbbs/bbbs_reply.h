// The reply driver of a BBBS message base: the reply texts and an import batch file that runs
// the base's own import tool, packed into the collection bbbs.col.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "drivers/reply_list_driver.h"

namespace tessa::bbbs {

class BbbsDriver;

struct BbbsReply {
    std::string from, to, subject, areaName;
    int attributes = 0;
    std::optional<std::string> destination;
    std::string textFile;
    int length = 0;
};

// The import line of REPLY for an area with the record FLAGS.
std::string importLine(const BbbsReply& reply, unsigned flags);

class BbbsReplyDriver : public ReplyListDriver<BbbsReply> {
  public:
    BbbsReplyDriver(MailManager* mgr, BbbsDriver& main);

    Result<void> open() override;
    std::unique_ptr<AreaHeader> nextArea() override { return makeReplyArea("BBBS Replies"); }
    std::unique_ptr<LetterHeader> nextLetter() override;
    bool isLatin1() override { return false; }

    void storeReplyInfo() override;
    bool writeReplies() override;
    void addReply(LetterHeader& header, const std::string& textFile, int length) override;
    // The host takes UTF-8 in AREA when a letter read there was labelled UTF-8.
    bool takesUtf8(int area) override;
    // The reply's text; a reply labelled UTF-8 by its CHRS kludge gets that encoding.
    const std::string& letterText(int area, int index, LetterHeader& header) override;

  private:
    Result<void> readReplies();

    BbbsDriver& main_;
};

}  // namespace tessa::bbbs
