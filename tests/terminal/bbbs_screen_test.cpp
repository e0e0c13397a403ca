// A BBBS message base in the real tessa in tmux: opened from the file list, a letter shown,
// and its last-read pointers written to areausr4.dat only when the closing question is
// answered Yes, and found again in the next run.
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>

#include "tests/support/base_screens.h"
#include "tests/support/bbbs_base_builder.h"
#include "tests/support/terminal_home.h"
#include "tests/support/tmux_session.h"

namespace tessa {
namespace {

namespace fs = std::filesystem;
using test::screenRow;
using test::TmuxSession;

// The four-byte little-endian number at AT in BYTES.
std::uint32_t u32At(const std::string& bytes, std::size_t at) {
    if (bytes.size() < at + 4) return 0xFFFFFFFFu;
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return v;
}

// "Local Chat" with letters 10 and 11, none read; "Other Chat" with letters 20 to 22, read up
// to 21.
class BbbsScreenTest : public testing::Test {
  protected:
    BbbsScreenTest() {
        fs::create_directories(base());
        test::BbbsBaseBuilder b;
        const int local = b.addArea({.name = "Local Chat", .flags = 0x800, .firstNumber = 10});
        b.addLetter(local, {.from = "Ann Sender",
                            .subject = "First local",
                            .lines = {"Hello from the base", "Second line"}});
        b.addLetter(local, {.subject = "Second local", .lines = {"Later letter"}});
        const int other = b.addArea({.name = "Other Chat", .flags = 0x800, .firstNumber = 20});
        for (int i = 0; i < 3; ++i)
            b.addLetter(other, {.subject = "Other " + std::to_string(i), .lines = {"Text"}});
        b.setLastRead(0, local, 0);
        b.setLastRead(0, other, 21);
        b.write(base());
    }

    fs::path base() const { return home_.dir() / "base"; }
    std::string users() const { return home_.dir().read(base() / "AREAUSR4.DAT"); }
    TmuxSession::Config config() const {
        return home_.config("BBBSMsgBase: " + base().string() + "\n");
    }

    test::TerminalHome home_;
};

const test::BaseScreens kScreens = {"BBBS Message Base", "Local Chat", "Other Chat"};

TEST_F(BbbsScreenTest, LastReadPointersAreWrittenOnYesAndFoundInTheNextRun) {
    std::map<std::string, std::string> others = test::filesIn(base());
    others.erase("AREAUSR4.DAT");
    ASSERT_EQ(others.size(), 5u);
    {
        TmuxSession s(config());
        ASSERT_NO_FATAL_FAILURE(test::readFirstLetterAndLeave(s, kScreens, "y"));
        // Eight bytes per area: the last-read number, then a field tessa keeps as it was.
        const std::string record = users();
        ASSERT_EQ(record.size(), 16u);
        EXPECT_EQ(u32At(record, 0), 10u) << "the first letter of Local Chat was read";
        EXPECT_EQ(u32At(record, 4), 0xABCD0000u);
        EXPECT_EQ(u32At(record, 8), 21u) << "Other Chat keeps its pointer";
        EXPECT_EQ(u32At(record, 12), 0xABCD0001u);
        s.sendKeys({"q"});
        EXPECT_TRUE(test::quitFromServiceList(s));
        EXPECT_TRUE(home_.tempIsEmpty());
    }
    // Nothing else of the base was written, and nothing was added to it.
    std::map<std::string, std::string> after = test::filesIn(base());
    after.erase("AREAUSR4.DAT");
    EXPECT_TRUE(after == others);
    // The next run counts one unread letter of two on Local Chat.
    TmuxSession s(config());
    ASSERT_NO_FATAL_FAILURE(test::openBase(s, kScreens));
    EXPECT_NE(test::screenRowWith(s.screen(), "Local Chat").find("   2        1   "),
              std::string::npos)
        << s.screen();
}

TEST_F(BbbsScreenTest, AnsweringNoLeavesTheUserRecordAsItWas) {
    const std::map<std::string, std::string> before = test::filesIn(base());
    TmuxSession s(config());
    ASSERT_NO_FATAL_FAILURE(test::readFirstLetterAndLeave(s, kScreens, "n"));
    EXPECT_EQ(users(), before.at("AREAUSR4.DAT"));
    s.sendKeys({"q"});
    EXPECT_TRUE(test::quitFromServiceList(s));
    EXPECT_TRUE(test::filesIn(base()) == before);
}

}  // namespace
}  // namespace tessa
