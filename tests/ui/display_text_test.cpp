// Letter texts as windows take them: console bytes on a byte terminal, UTF-8 on a UTF-8 one.
#include "ui/display_text.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "app/options.h"

#include "ui/interface.h"
#include "ui/memory_screen.h"

namespace tessa {
namespace {

class DisplayTextTest : public testing::Test {
  protected:
    // A running interface on a screen in memory that takes UTF-8 when UTF8.
    void start(bool utf8, const char* consoleCharset = nullptr) {
        ui_.reset();
        screen_.reset();
        screen_ = std::make_unique<MemoryScreen>();
        screen_->setUtf8(utf8);
        if (consoleCharset) store_.set(Opt::ConsoleCharset, consoleCharset);
        ui_ = std::make_unique<Interface>(store_, nullptr);
    }
    ~DisplayTextTest() override { ui_.reset(); }

    Options store_;
    std::unique_ptr<MemoryScreen> screen_;
    std::unique_ptr<Interface> ui_;
};

// On a byte terminal a UTF-8 text shows as the drivers showed it when they folded it: what has
// an ISO-8859-1 form in it, kludge lines as they are, in the set the console shows.
TEST_F(DisplayTextTest, Utf8TextOnAByteTerminalIsFoldedAsTheDriversDid) {
    const std::string utf8 = "Caf\xC3\xA9 \xE2\x80\x94 \xD0\x96\n\x01Kl\xC3\xA9";
    const std::string folded = "Caf\xE9 \xE2\x80\x94 \xD0\x96\n\x01Kl\xC3\xA9";
    for (const char* console : {"IBMPC", "Latin-1"}) {
        SCOPED_TRACE(console);
        start(false, console);
        for (bool latin1 : {false, true}) {
            EXPECT_EQ(displayText(utf8, TextEncoding::utf8(latin1)), displayText(folded, true));
            EXPECT_EQ(displayText(utf8, TextEncoding::console(latin1)), displayText(utf8, latin1));
            EXPECT_EQ(displayText("\xF0\xD2", TextEncoding::other("KOI8-R", latin1)),
                      displayText("\xF0\xD2", latin1));
        }
    }
    // The IBM PC console shows the folded "\u00e9" as its own byte.
    start(false, "IBMPC");
    EXPECT_EQ(displayText("Caf\xC3\xA9", TextEncoding::utf8(false)), "Caf\x82");
}

TEST_F(DisplayTextTest, OnAUtf8TerminalEveryEncodingBecomesUtf8) {
    start(true);
    EXPECT_EQ(displayText("Caf\xC3\xA9 \xF0\x9F\x98\x80", TextEncoding::utf8(false)),
              "Caf\u00e9 \U0001F600");
    EXPECT_EQ(displayText("\xF0\xD2\xC9", TextEncoding::other("KOI8-R", false)),
              "\u041f\u0440\u0438");
    EXPECT_EQ(displayText("\xC4\x82", TextEncoding::console(false)), "\u2500\u00e9");
    EXPECT_EQ(displayText("\xE9", TextEncoding::console(true)), "\u00e9");
    EXPECT_EQ(displayText("a\xC3(", TextEncoding::utf8(false)), "a\uFFFD(");
}

}  // namespace
}  // namespace tessa
