// The demo's main driver: a personal area and a test area of 51 letters made up from constants.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/driver_context.h"
#include "core/packet_driver.h"

namespace tessa::demo {

// The letters of the test area.
inline constexpr int DEMO_LETTERS = 51;

// The text of letter 0 of the test area (238 bytes): a hidden kludge line, 25 numbered lines,
// a signature and a second hidden line without a line end.
const std::string& demoLongText();

// The main driver of the demo. Making it sets the options LoginName and AliasName ("You"),
// SysopName ("Tessaron"), SystemName ("Demo") and FixedCharset ("N").
class DemoDriver : public PacketDriverBase {
  public:
    explicit DemoDriver(const DriverContext& context);

    // What the pair was made from; the reply driver takes its options and listing here.
    const DriverContext& context() const { return context_; }

    std::optional<std::string> open() override { return std::nullopt; }
    std::unique_ptr<AreaHeader> nextArea() override;
    int letterCount() override;
    std::unique_ptr<LetterHeader> nextLetter() override;
    const std::string& letterText(int area, int index, LetterHeader& header) override;
    void initStatuses(StatusTable& table) override;
    int readStatuses(StatusTable& table) override;
    Result<std::string> writeStatuses(const StatusTable& table) override;
    std::string baseName() override { return "demo"; }
    bool isLatin1() override { return false; }
    bool hasOfflineConfig() override { return true; }

    // The driver-local number of the test area (1 with the personal area, else 0).
    int testArea() const { return hasPersonalArea_ ? 1 : 0; }

  private:
    int firstArea() const { return testArea(); }
    bool isPersonalArea(int area) const { return hasPersonalArea_ && area == 0; }

    DriverContext context_;
};

}  // namespace tessa::demo
