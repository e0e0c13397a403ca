// The reply driver of QWK and QWKE packets: the reply packet "<BBSID>.rep" holding
// "<BBSID>.msg", and the offline configuration (TODOOR.EXT or control letters to the door).
#pragma once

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
    void addReply(LetterHeader& header, const std::string& textFile, int length) override;
    void loadOfflineConfig() override;

  private:
    std::optional<std::string> readReplies();
    // Writes TEXT as a new text file of the work directory for a reply of CONFERENCE.
    std::optional<std::string> newTextFile(long conference, const std::string& text);
    bool writeOfflineConfig();
    bool writeDoorFile();
    void writeControlLetters();
    bool writeReply(std::FILE* out, QwkReply& reply);
    // The global area of CONFERENCE; 0 when the packet has no such conference.
    int globalArea(long conference) const;

    QwkDriver& main_;
    int fileCounter_ = 0;  // text files made by this driver, for unique names
};

}  // namespace tessa::qwk
