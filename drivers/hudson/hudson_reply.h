// The reply driver of a Hudson message base: stored-message files and an import batch file,
// packed into the collection hudson.col for the import program at the base's host.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "drivers/reply_list_driver.h"

namespace tessa::hudson {

class HudsonDriver;

// One reply: its stored-message header (written to its message file as it is), the direct
// flag, whether its fields and text are UTF-8, its board and its text.
struct HudsonReply {
    std::string header;  // 190 bytes
    bool direct = false;
    bool utf8 = false;  // labelled "CHRS: UTF-8 4" rather than "CHRS: IBMPC 2"
    int board = 0;      // 1..200; 0 when its area is not a Hudson area
    std::string textFile;
    int length = 0;
};

// The kludge lines of a reply's message file (each ends with CR): MSGID and CHRS (UTF-8 or
// IBMPC), and for
// netmail INTL, FMPT, TOPT, FLAGS DIR and PID. NOW is the time in the MSGID.
std::string kludgeBlock(const HudsonReply& reply, long now, std::string_view version);

// The message file of REPLY with TEXT: header, kludges, the text with CR line ends (a single
// CR when both are empty) and a NUL.
std::string messageFile(const HudsonReply& reply, std::string_view text, long now,
                        std::string_view version);

// TEXT with the origin line " * Origin: ORIGIN (ADDRESS)" appended, unless it has one.
std::string withOriginLine(std::string text, std::string_view origin, std::string_view address);

class HudsonReplyDriver : public ReplyListDriver<HudsonReply> {
  public:
    HudsonReplyDriver(MailManager* mgr, HudsonDriver& main);

    Result<void> open() override;
    std::unique_ptr<AreaHeader> nextArea() override { return makeReplyArea("Hudson Replies"); }
    std::unique_ptr<LetterHeader> nextLetter() override;
    bool isLatin1() override { return false; }

    void storeReplyInfo() override;
    bool writeReplies() override;
    void addReply(LetterHeader& header, const std::string& textFile, int length) override;
    // The host takes UTF-8 in AREA when a letter read there was labelled UTF-8.
    bool takesUtf8(int area) override;

  private:
    Result<void> readReplies();

    HudsonDriver& main_;
};

}  // namespace tessa::hudson
