// The mail core as the interface sees it: the MailManager behind the MailService calls.
#pragma once

#include "ui/mail_service.h"

namespace tessa {

class MailManager;

// Answers the interface's calls from MAIL, which must outlive it.
class MailManagerService : public MailService {
  public:
    // Notices of the mail core (waiting for a lock) are shown for a moment in an info box.
    explicit MailManagerService(MailManager& mail);

    void setStatisticsSink(StatisticsSink sink) override { statistics_ = std::move(sink); }
    MailManager* manager() const override { return &mail_; }

    bool openDemo() override;
    std::string errorText() const override;
    void closeService() override;
    bool isDemo() const override;
    bool isReplyInfo() const override;
    std::vector<std::string> bulletins() const override;
    int areaCount() const override;
    bool anyAreaMarked() const override;
    bool anyListedAreaMarked() const override;
    bool keepsReadBit() const override;
    bool keepsMarkBits() const override;
    bool hasReplyDriver() const override;
    SaveOutcome saveReadStatus() override;
    bool saveAreaMarks() override;
    bool allRepliesHaveArea() override;
    bool storeReplyPacket() override;
    void updatePacketStatistics() override;

  private:
    MailManager& mail_;
    StatisticsSink statistics_;
};

}  // namespace tessa
