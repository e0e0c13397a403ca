// Writes small Hudson message bases for tests: msginfo, msgidx, msghdr, msgtxt, msgtoidx and,
// when asked, lastread.bbs.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tessa::test {

struct HudsonMessage {
    int board = 1;
    unsigned number = 0;  // 0: the next number
    std::string from = "Sender";
    std::string to = "All";
    std::string subject = "Subject";
    std::string date = "01-15-99";
    std::string time = "12:34";
    unsigned replyTo = 0;
    std::string text;  // line feeds become CR in the base
    unsigned msgAttr = 0x40;
    unsigned netAttr = 0;
    unsigned origZone = 0, origNet = 0, origNode = 0;
};

class HudsonBaseBuilder {
  public:
    // Appends a message and returns its number.
    unsigned add(HudsonMessage message);
    // Sets the last-read number of BOARD (1..200); lastread.bbs is written once any is set.
    void setLastRead(int board, unsigned number);
    // Writes the base into DIRECTORY with upper-case names (as DOS tools write them). The
    // active counts of msginfo.bbs are the non-deleted messages per board.
    void write(const std::filesystem::path& directory) const;

    // The raw 187-byte header record of MESSAGE, for tests that patch records.
    static std::string headerRecord(const HudsonMessage& message, unsigned startBlock,
                                    unsigned blockCount);

  private:
    std::vector<HudsonMessage> messages_;
    unsigned next_ = 1;
    std::optional<std::array<unsigned, 200>> lastRead_;
};

}  // namespace tessa::test
