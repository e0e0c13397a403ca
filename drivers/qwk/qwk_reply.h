// The reply driver of QWK and QWKE packets: the reply packet "<BBSID>.REP" holding
// "<BBSID>.MSG" (upper case, as hosts open them), and the offline configuration (TODOOR.EXT or
// control letters to the door).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "drivers/reply_list_driver.h"

namespace tessa::qwk {

class QwkDriver;

// One reply of the reply area.
struct QwkReply {
    std::string from;     // at most 60 characters
    std::string to;       // at most 60
    std::string subject;  // at most 80
    std::string date;     // "%m-%d-%y %H:%M"; empty for control letters
    int replyTo = 0;
    long conference = 0;
    int length = 0;  // characters of the text file
    bool isPrivate = false;
    std::string textFile;  // path in the work directory; empty for a reply without text
    std::optional<std::string> addressText;  // netmail address (Fidonet or e-mail)
    // The lines of the reply's HEADERS.DAT section in a reply packet from elsewhere, written
    // again with the reply.
    std::vector<std::string> headerLines;
};

// The reply driver; works with the QwkDriver of the same service.
class QwkReplyDriver : public ReplyListDriver<QwkReply> {
  public:
    QwkReplyDriver(MailManager* mgr, QwkDriver& main);

    std::optional<std::string> open() override;
    std::unique_ptr<AreaHeader> nextArea() override;
    std::unique_ptr<LetterHeader> nextLetter() override;
    const std::string& letterText(int area, int index, LetterHeader& header) override;
    bool isLatin1() override;

    void storeReplyInfo() override;
    bool writeReplies() override;
    // The base store, after giving an existing packet whose name differs only in case the
    // upper-case name.
    bool storeReplyPacket() override;
    void addReply(LetterHeader& header, const std::string& textFile, int length) override;
    void loadOfflineConfig() override;

  private:
    // The BBS id in upper case, at most 8 characters: the base of the reply file names.
    std::string fileBase() const;
    std::optional<std::string> readReplies();
    // Writes TEXT as a new text file of the work directory for a reply of CONFERENCE.
    std::optional<std::string> newTextFile(long conference, const std::string& text);
    bool writeOfflineConfig();
    bool writeDoorFile();
    void writeControlLetters();
    // Writes REPLY at OFFSET of the reply file OUT and moves OFFSET behind it; its HEADERS.DAT
    // section, if any, is appended to HEADERS.
    bool writeReply(std::FILE* out, QwkReply& reply, std::uint64_t& offset, std::string& headers);
    // The global area of CONFERENCE; 0 when the packet has no such conference.
    int globalArea(long conference) const;

    QwkDriver& main_;
    int fileCounter_ = 1;       // text files made by this driver, for unique names
    bool headersCrLf_ = false;  // the HEADERS.DAT read ended its lines with CR LF
};

}  // namespace tessa::qwk
