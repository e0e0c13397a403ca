// Outside commands that fail in the real tessa in tmux: the message box names the command and
// its exit status and shows the last lines it wrote on its standard error, which never reach
// the screen by themselves.
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#include "tests/support/bluewave_packet_builder.h"
#include "tests/support/terminal_home.h"
#include "tests/support/tmux_session.h"

namespace tessa {
namespace {

namespace fs = std::filesystem;
using test::TmuxSession;

TEST(CommandFailureScreenTest, ATruncatedZipPacketShowsWhatUnzipSaid) {
    test::TerminalHome home;
    const fs::path unpacked = home.dir() / "unpacked";
    fs::create_directories(unpacked);
    test::sampleBlueWavePacket().writeTo(unpacked);
    home.zipPacket(unpacked, "TESTBW.SU1");
    const fs::path packet = home.packetDirectory() / "TESTBW.SU1";
    const std::string whole = home.dir().read(packet);
    home.dir().write(packet, whole.substr(0, whole.size() / 2));

    TmuxSession s(home.config());
    ASSERT_TRUE(s.waitFor("Offline Mail Packets"));
    s.sendKeys({"p"});
    ASSERT_TRUE(s.waitFor("TESTBW.SU1"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("unzip failed with exit status 9:"));
    const std::string screen = s.screen();
    EXPECT_NE(screen.find("End-of-central-directory signature not found"), std::string::npos)
        << screen;
    // Only inside the box: the line unzip starts its complaint with is left out of the tail.
    EXPECT_EQ(screen.find("[" + packet.string()), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Execution failure!"), std::string::npos) << screen;
    s.sendKeys({"Enter"});
    EXPECT_TRUE(s.waitFor("unzip failed", false));
}

TEST(CommandFailureScreenTest, AMissingEditorIsNamedWhenItFails) {
    test::TerminalHome home;
    TmuxSession::Config c = home.config("editor: /nonexistent/editor\n");
    TmuxSession s(c);
    ASSERT_TRUE(s.waitFor("Offline Mail Packets"));
    // A reply to the first demo letter: the editor is started on its text.
    s.sendKeys({"D"});
    ASSERT_TRUE(s.waitFor("Message Areas (2)"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Letters in Test Area"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Subj: Info  1"));
    s.sendKeys({"r"});
    ASSERT_TRUE(s.waitFor(" ? for addressbook "));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("/nonexistent/editor failed with exit status 127:")) << s.screen();
    EXPECT_NE(s.screen().find("sh: 1: /nonexistent/editor: not found"), std::string::npos)
        << s.screen();
}

}  // namespace
}  // namespace tessa
