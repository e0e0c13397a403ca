// The demo service end to end through the MailManager: areas, letters, texts, statuses, and
// replies stored in the reply file and found again after reopening.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "app/options.h"

#include "core/area_list.h"
#include "core/dir_list.h"
#include "core/letter_list.h"
#include "core/mail_manager.h"
#include "core/read_status.h"

#include "drivers/demo/demo.h"

#include "tests/support/mail_environment.h"
#include "tests/support/packet_test.h"
#include "tests/support/temp_dir.h"

namespace tessa {
namespace {

namespace fs = std::filesystem;

// The demo is the only format in this table, so whatever the manager opens in DemoTest goes
// through demo::recognize and demo::makeDrivers.
const FormatEntry kFormats[] = {
    {"Demo", demo::recognize, demo::makeDrivers, DRV_PERSONAL_STATUS | DRV_TEARLINE},
};

// The text of the test area's first letter, byte for byte.
const std::string kLongText =
    "\x01top (hidden)\n"
    "line  1\nline  2\nline  3\nline  4\nline  5\nline  6\nline  7\nline  8\nline  9\n"
    "line 10\nline 11\nline 12\nline 13\nline 14\nline 15\nline 16\nline 17\nline 18\n"
    "line 19\nline 20\nline 21\nline 22\nline 23\nline 24\nline 25\n"
    "-- \nbye\n"
    "\x01"
    "bottom (hidden)";

// The reply area (not checked here), the personal area and the test area.
const test::AreaRow kDemoAreas[] = {
    {nullptr, nullptr, nullptr, nullptr, -1, -1, -1},
    {"PERS", "PERSONAL", "Letters addressed to you", "Demo Personal", 0x91, 1, 1},
    {"1", "TA", "Test Area", "Demo", 0x0C, 51, 1},
};

// Subjects of a few letters of the test area, by index.
const std::pair<int, const char*> kSubjects[] = {
    {0, "Test Message"}, {1, "Info  1"},  {7, "Info  7"},  {9, "Info  9"},
    {10, "Info 10"},     {42, "Info 42"}, {50, "Info 50"},
};

// GoogleTest builds a new fixture for each test, so no reply file or read status passes from one
// test to the next.
class DemoTest : public ::testing::Test {
  protected:
    // Set before any test calls openDemo(). With the personal area on, area 0 holds the replies, 1
    // the personal letters and 2 the test area; the literal area numbers in the tests and in
    // addReply() rest on that.
    DemoTest() { env_.options().set(Opt::PersonalArea, "Yes"); }

    // The files left directly in the work directory, its work directories aside.
    std::vector<std::string> workFiles() const {
        // Directory order is unspecified, so compare the result with an empty list or sort it
        // first.
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(env_.path("work")))
            if (!entry.is_directory()) names.push_back(entry.path().filename().string());
        return names;
    }

    void openDemo() { ASSERT_TRUE(env_.mgr().openDemo()) << env_.mgr().errorText(); }

    // The returned reference lives only until the next openArea() or letters_.reset(), because the
    // fixture holds one list at a time.
    LetterList& openArea(int area) {
        // Dropped before the new list is requested; the assignment alone would keep the old list
        // alive while env_.letters() runs.
        letters_.reset();
        letters_ = env_.letters(area);
        return *letters_;
    }

    // Files a reply to area 2, which is the test area only while the personal area is on. The text
    // goes through a work file, and its length is passed in bytes, final newline included.
    void addReply(const std::string& from, const std::string& to, const std::string& subject,
                  const std::string& text, const std::string& name) {
        env_.areas().addReply(2, from, to, subject, 1, 0, nullptr, std::nullopt, std::nullopt,
                              env_.writeWorkFile(name, text), static_cast<int>(text.size()));
    }

    // Members are destroyed in reverse order: letters_ goes before the environment it came from,
    // and dir_, a reference into env_, must be declared after it.
    test::MailEnvironment env_{kFormats};
    const test::TempDir& dir_ = env_.dir();
    std::unique_ptr<LetterList> letters_;
};

TEST_F(DemoTest, AreasLettersAndTexts) {
    openDemo();
    EXPECT_STREQ(env_.mgr().driverSet()->driverName(), "Demo");
    EXPECT_EQ(env_.mgr().driverSet()->capabilities(), 3);
    EXPECT_STREQ(std::getenv("TSDRIVER"), "Demo");
    ASSERT_EQ(env_.areas().count(), 3);
    EXPECT_EQ(env_.areas().header(0).infoText(), "Demo Replies");
    EXPECT_EQ(env_.areas().header(0).letterCount(), 0);
    test::expectAreas(env_.areas(), kDemoAreas, {35, 71});
    EXPECT_STREQ(options().get(Opt::LoginName), "You");
    EXPECT_STREQ(options().get(Opt::SysopName), "Tessaron");
    EXPECT_STREQ(options().get(Opt::SystemName), "Demo");
    EXPECT_STREQ(options().get(Opt::FixedCharset), "N");

    LetterList& test = openArea(2);
    ASSERT_EQ(test.count(), 51);
    // Only letter 0 differs: it is addressed to You, is personal and has the long text. Letters 1
    // to 50 go to All with the same short note.
    for (int i = 0; i < test.count(); ++i) {
        LetterHeader& h = test.header(i);
        SCOPED_TRACE(i);
        EXPECT_EQ(h.index(), i);
        EXPECT_EQ(h.from(), "Tessaron");
        EXPECT_EQ(h.to(), i == 0 ? "You" : "All");
        EXPECT_EQ(h.date(), "April 1, 2001");
        EXPECT_EQ(h.msgNumber(), i + 1);
        EXPECT_EQ(h.attributes(), 0);
        EXPECT_FALSE(h.latin1());
        EXPECT_EQ(h.text(), i == 0 ? kLongText : "just a short note");
        EXPECT_EQ(h.isPersonal(), i == 0);
        EXPECT_FALSE(h.isRead());
    }
    for (const auto& [i, subject] : kSubjects) EXPECT_EQ(test.header(i).subject(), subject) << i;
    // 14 bytes for the hidden top line, 25 lines of 8, 8 for the two lines after them and 16 for
    // the hidden bottom: 14 + 200 + 8 + 16 = 238.
    EXPECT_EQ(kLongText.size(), 238u);

    // This frees the list that "test" refers to, so "test" must not be used from here on.
    LetterList& personal = openArea(1);
    ASSERT_EQ(personal.count(), 1);
    LetterHeader& p = personal.header(0);
    EXPECT_EQ(p.subject(), "Test Message");
    EXPECT_EQ(p.area(), 1);  // the test area's driver-local number
    EXPECT_EQ(p.index(), 0);
    EXPECT_EQ(p.text(), kLongText);
}

// Without the personal area the numbers move down by one: the test area is 1 instead of 2, and its
// letters report area 0 instead of 1. The first letter stays personal all the same.
TEST_F(DemoTest, WithoutPersonalAreaOnlyTheTestArea) {
    env_.options().set(Opt::PersonalArea, "No");
    openDemo();
    ASSERT_EQ(env_.areas().count(), 2);
    const AreaHeader& h = env_.areas().header(1);
    EXPECT_EQ(h.areaNumberText(), "1");
    EXPECT_EQ(h.letterCount(), 51);
    LetterList& test = openArea(1);
    EXPECT_EQ(test.header(0).area(), 0);
    EXPECT_TRUE(test.header(0).isPersonal());
}

// The status is saved and its file exists, yet after reopening both marked letters are unread
// again, so a stored status must not carry over in the demo.
TEST_F(DemoTest, FirstLetterIsUnreadEveryTimeTheDemoOpens) {
    openDemo();
    LetterList& test = openArea(2);
    test.setCurrent(0);
    test.markRead();
    test.header(3).markRead();
    EXPECT_EQ(env_.mgr().saveReadStatus(), SaveOutcome::Stored);
    EXPECT_TRUE(std::filesystem::exists(env_.path("downwork") / "demo.xti"));
    // The list belongs to the opened mail, so it is given up before the manager closes.
    letters_.reset();
    env_.mgr().close();
    openDemo();
    LetterList& again = openArea(2);
    EXPECT_FALSE(again.header(0).isRead());
    EXPECT_FALSE(again.header(3).isRead());
    // An exact comparison: the personal bit is there and no other bit, such as a read mark, is
    // left.
    EXPECT_EQ(again.header(0).statusWord(), STATUS_PERSONAL);
}

TEST_F(DemoTest, RepliesAreStoredAndFoundAfterReopening) {
    openDemo();
    addReply("You", "Tessaron", "Re: Test Message", "My answer.\nSecond line.\n", "a.txt");
    // All three fields are longer than a reply keeps: 50, 40 and 80 characters read back as 35, 35
    // and 71 below.
    addReply(std::string(50, 'F'), std::string(40, 'T'), std::string(80, 'S'), "short\n", "b.txt");
    ASSERT_EQ(env_.areas().header(0).letterCount(), 2);
    EXPECT_EQ(openArea(0).header(0).text(), "My answer.\nSecond line.");
    ASSERT_TRUE(env_.areas().storeReplyPacket());
    letters_.reset();
    env_.mgr().close();

    // The file starts with a five-digit count. Each reply follows as a record of 168 bytes and its
    // text, closed by a NUL. The first text therefore starts at 5 + 168 = 173, is 24 bytes long
    // with its last newline, and has its NUL at 197.
    std::string stored = dir_.read(dir_ / "reply" / "demo.drs");
    ASSERT_GE(stored.size(), 5u);
    EXPECT_EQ(stored.substr(0, 5), "00002");
    // The explicit length 4 keeps the NUL in the expected string, which proves that the field is
    // terminated.
    EXPECT_EQ(stored.substr(5, 4), std::string("You\0", 4));
    EXPECT_EQ(stored.substr(5 + 168, 24), std::string("My answer.\nSecond line.\n"));
    EXPECT_EQ(stored[5 + 168 + 24], '\0');

    openDemo();
    ASSERT_EQ(env_.areas().header(0).letterCount(), 2);
    LetterList& replies = openArea(0);
    ASSERT_EQ(replies.count(), 2);
    // Matches for example "Jan 05, 2024   09:07:30", 23 characters with three blanks before the
    // time.
    const std::regex date(
        "[A-Z][a-z][a-z] [0-9][0-9], [0-9]{4}   [0-9][0-9]:[0-9][0-9]:[0-9][0-9]");
    LetterHeader& first = replies.header(0);
    EXPECT_EQ(first.from(), "You");
    EXPECT_EQ(first.to(), "Tessaron");
    EXPECT_EQ(first.subject(), "Re: Test Message");
    EXPECT_TRUE(std::regex_match(std::string(first.date()), date)) << first.date();
    EXPECT_EQ(first.msgNumber(), 1);
    // The reply is listed in area 0 but still knows the area it was written for.
    EXPECT_EQ(first.globalArea(), 2);
    EXPECT_EQ(first.text(), "My answer.\nSecond line.");
    LetterHeader& second = replies.header(1);
    // The index of a reply is not its place in the list: the second one, at position 1, has index
    // 2. In the test area the two are equal.
    EXPECT_EQ(second.index(), 2);
    EXPECT_EQ(second.from(), std::string(35, 'F'));
    EXPECT_EQ(second.to(), std::string(35, 'T'));
    EXPECT_EQ(second.subject(), std::string(71, 'S'));
    EXPECT_EQ(second.text(), "short");
    // The reply text files of the reopened demo lie in the work directory, not in upwork.
    std::string file = env_.areas().replyTextFile(1, -1);
    EXPECT_EQ(std::filesystem::path(file).parent_path(), env_.path("work"));
    EXPECT_TRUE(std::filesystem::is_empty(env_.path("upwork")));
}

TEST_F(DemoTest, DeletingAReplyRemovesItsFileAndRenumbers) {
    openDemo();
    addReply("You", "A", "one", "1\n", "one.txt");
    addReply("You", "B", "two", "2\n", "two.txt");
    addReply("You", "C", "three", "3\n", "three.txt");
    // Replies are numbered from 1 here. The path is fetched before the deletion, since afterwards
    // number 2 means the reply "three".
    std::string second = env_.areas().replyTextFile(2, -1);
    env_.areas().deleteReply(2);
    EXPECT_FALSE(std::filesystem::exists(second));
    LetterList& replies = openArea(0);
    ASSERT_EQ(replies.count(), 2);
    EXPECT_EQ(replies.header(1).subject(), "three");
    EXPECT_EQ(replies.header(1).msgNumber(), 2);
    EXPECT_EQ(replies.header(1).text(), "3");
}

TEST_F(DemoTest, NoRepliesLeftRemovesTheReplyFile) {
    openDemo();
    addReply("You", "A", "one", "1\n", "one.txt");
    ASSERT_TRUE(env_.areas().storeReplyPacket());
    // Makes sure there was a file to remove; otherwise the last check would pass without proving
    // anything.
    ASSERT_TRUE(std::filesystem::exists(dir_ / "reply" / "demo.drs"));
    env_.areas().deleteReply(1);
    ASSERT_TRUE(env_.areas().storeReplyPacket());
    EXPECT_FALSE(std::filesystem::exists(dir_ / "reply" / "demo.drs"));
}

struct BadReplyFile {
    const char* why;
    std::string bytes;
    const char* error;
};

// The first three cases fail at the count, the last two at a record. In "count beyond the records"
// the first reply is complete, 5 + 168 + 5 = 178 bytes, and the file ends where the second should
// start.
TEST_F(DemoTest, DamagedReplyFileKeepsTheDemoClosed) {
    const BadReplyFile cases[] = {
        {"no count", "xyz", "Could not open reply file."},
        {"empty file", "", "Could not open reply file."},
        {"negative count", "-0001", "Could not open reply file."},
        {"count beyond the records", "00002" + std::string(168, 'a') + "text" + '\0',
         "Could not get reply."},
        {"short record", "00001" + std::string(100, 'a'), "Could not get reply."},
    };
    for (const BadReplyFile& c : cases) {
        dir_.write("reply/demo.drs", c.bytes);
        EXPECT_FALSE(env_.mgr().openDemo()) << c.why;
        EXPECT_EQ(env_.mgr().errorText(), c.error) << c.why;
        EXPECT_EQ(env_.mgr().areaList(), nullptr) << c.why;
        // No text file may stay behind, not even from the case whose first reply could be read.
        EXPECT_EQ(workFiles(), std::vector<std::string>()) << c.why;
    }
}

TEST_F(DemoTest, TextWithoutEndAndUnterminatedRecordsReadBack) {
    // The last text runs to the end of the file; the record's fields have no NUL at all.
    std::string record(168, 'R');
    dir_.write("reply/demo.drs", "00001" + record + "tail without end");
    openDemo();
    LetterList& replies = openArea(0);
    ASSERT_EQ(replies.count(), 1);
    // Without a NUL a field ends at its full width, so it cannot run on into the next one: 35 for
    // the name, 71 for the subject, 23 for the date.
    EXPECT_EQ(replies.header(0).from(), std::string(35, 'R'));
    EXPECT_EQ(replies.header(0).subject(), std::string(71, 'R'));
    EXPECT_EQ(replies.header(0).date(), std::string(23, 'R'));
    EXPECT_EQ(replies.header(0).text(), "tail without end");
}

struct MarkerCase {
    const char* name;
    const char* content;
    bool demo;
};

// The whole name must match, in either case of letters, and the file must be empty.
TEST(DemoRecognition, OnlyAnEmptyMarkerIsTheDemo) {
    const MarkerCase cases[] = {
        {"demo.pkt", "", true}, {"DEMO.PKT", "", true},    {"demo.pkt", "x", false},
        {"demo.pk", "", false}, {"mydemo.pkt", "", false},
    };
    // Kept so that the process ends this test in the directory it started from; later tests run in
    // the same process.
    const fs::path start = fs::current_path();
    const Options options;
    for (const MarkerCase& c : cases) {
        // A directory of its own for each case, so that no earlier marker is in the listing.
        test::TempDir dir;
        dir.write(c.name, c.content);
        DirList listing(dir.path().string());
        EXPECT_EQ(demo::recognize(listing, options), c.demo) << c.name << " '" << c.content << "'";
    }
    fs::current_path(start);
}

}  // namespace
}  // namespace tessa
