// A BBBS message base through the MailManager: areas, letters, coded texts, last-read
// pointers, and replies stored with their import batch file and read back.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <vector>

#include "app/byte_order.h"

#include "core/area_list.h"
#include "core/collection.h"
#include "core/letter_list.h"

#include "tests/support/bbbs_base_builder.h"
#include "tests/support/mail_environment.h"
#include "tests/support/process.h"

namespace tessa::test {
namespace {

namespace fs = std::filesystem;

// Runs the BBBS driver from end to end: a builder describes a message base, writes it to a
// temporary directory, and the mail manager opens it there. The tests then read areas and letters
// through the lists of the environment, or change read marks and replies and store them. Stored
// results are checked twice, as bytes in the files and after a restart with a second open, which
// can know just what is on disk. Further tests damage the base or the reply collection and expect
// an error text or a shortened letter. The base has to be written before it is opened.
constexpr unsigned kFidoNetmail = 0x8 | 0x10;

class BbbsTest : public ::testing::Test {
  protected:
    // The personal area is switched on for all these tests, which fixes the area numbers used
    // below: 0 holds the replies, 1 the personal letters, and the areas of the base start at 2.
    BbbsTest() {
        fs::create_directories(base());
        env_.options().set(Opt::PersonalArea, "Yes");
    }
    fs::path base() const { return env_.path("base"); }
    // A failed assertion leaves this helper but not the test that called it; the manager's error
    // text is printed to explain what follows.
    void open() {
        ASSERT_TRUE(env_.mgr().openFile(base().string(), false)) << env_.mgr().errorText();
    }

    // Areas: 0 "Local" (five letters from 10, one to the user), 1 "Netmail", 2 "Internet mail".
    BbbsBaseBuilder sampleBase() {
        // The builder is returned without being written, so a test can still change pointers
        // before it calls write.
        BbbsBaseBuilder b;
        int local = b.addArea({.name = "Local", .flags = 0x800, .firstNumber = 10});
        // The name in small letters checks that a personal letter is recognised whatever the case.
        // The five letters get the numbers 10 to 14, and the kludged one after them 15.
        for (int i = 0; i < 5; ++i)
            b.addLetter(local, {.to = i == 2 ? "test user" : "All",
                                .subject = "Letter " + std::to_string(i),
                                .lines = {"Line one of " + std::to_string(i), "Line two"}});
        b.addLetter(local, {.subject = "Kludged",
                            .kludges = {"MSGID: 2:240/5 1234"},
                            .lines = {"Text", "\001PATH: 240/5", "More"}});
        int net = b.addArea({.name = "Netmail", .flags = kFidoNetmail});
        b.addLetter(net, {.from = "Far Away",
                          .to = "Test User",
                          .subject = "!/Urgent",
                          .lines = {"Hi"},
                          .flags = 0x4,
                          .zone = 2,
                          .net = 280,
                          .node = 2802,
                          .point = 3});
        int inet = b.addArea({.name = "Internet mail", .flags = 0x10, .internet = true});
        // The sender field has just the address; the name stands in the first line of the text.
        b.addLetter(inet, {.from = "joe@example.org",
                           .to = "Test User",
                           .subject = "Mail",
                           .lines = {"From: Joe Example <joe@example.org>", "", "Body"}});
        // For user record 0, letters 10 and 11 count as read and 12 is the first unread one.
        b.setLastRead(0, local, 11);
        return b;
    }

    MailEnvironment env_;
};

TEST_F(BbbsTest, AreasAndLettersReadAsStored) {
    sampleBase().write(base());
    open();
    // Three areas of the base plus the replies and the personal area.
    ASSERT_EQ(env_.areas().count(), 5);
    EXPECT_EQ(env_.areas().letterCount(1),
              3);  // personal: letter 2 of Local, the netmail and the e-mail
    EXPECT_EQ(env_.areas().areaNumberText(2), "0");
    EXPECT_EQ(env_.areas().description(2), "Local");
    EXPECT_EQ(env_.areas().flags(2), AREA_LISTED | AREA_ALIAS);
    EXPECT_EQ(env_.areas().flags(3), AREA_LISTED | AREA_NETMAIL | AREA_PRIVATE);
    EXPECT_EQ(env_.areas().flags(4), AREA_LISTED | AREA_NETMAIL | AREA_INTERNET | AREA_PRIVATE);

    auto local = env_.letters(2);
    ASSERT_EQ(local->count(), 6);
    EXPECT_TRUE(local->header(0).isRead());  // 10 <= 11
    EXPECT_TRUE(local->header(1).isRead());
    EXPECT_FALSE(local->header(2).isRead());
    local->setCurrent(0);
    EXPECT_EQ(local->text(), "Line one of 0\nLine two");
    local->setCurrent(5);
    // The separate kludge is put in front of the text with the same \001 mark that the PATH line
    // inside the text has.
    EXPECT_EQ(local->text(), "\001MSGID: 2:240/5 1234\nText\n\001PATH: 240/5\nMore");

    auto net = env_.letters(3);
    const LetterHeader& h = net->header(0);
    EXPECT_TRUE(h.isPrivate());
    EXPECT_TRUE(h.attributes() & ATTR_CRASH);
    EXPECT_TRUE(h.attributes() & ATTR_KILL_SENT);
    // Zone, net, node and point are stored as separate numbers and come out as one address.
    EXPECT_EQ(h.address().format(false).value_or(""), "2:280/2802.3");

    auto inet = env_.letters(4);
    EXPECT_EQ(inet->header(0).from(), "");
    EXPECT_EQ(inet->header(0).address().format(true).value_or(""), "joe@example.org");
    // Called for its side effect: the name is taken from the "From:" line when the text is read.
    // Before that from() is empty, so the order of these checks matters.
    inet->text();
    EXPECT_EQ(inet->header(0).from(), "Joe Example");
}

TEST_F(BbbsTest, LastReadStopsAtTheFirstUnreadLetter) {
    BbbsBaseBuilder b = sampleBase();
    // Moves the pointer below the first number, so the letters start out unread.
    b.setLastRead(0, 0, 0);
    b.write(base());
    open();
    {
        auto local = env_.letters(2);
        // Letter 2 is left out on purpose. The base stores a single number per area, so the marks
        // on 3 and 4 behind the gap cannot be kept.
        for (int i : {0, 1, 3, 4}) local->header(i).markRead();
    }
    ASSERT_EQ(env_.mgr().saveReadStatus(), SaveOutcome::Stored);
    std::string users = env_.dir().read(base() / "AREAUSR4.DAT");
    EXPECT_EQ(readU32LE(users, 0), 11u);          // first number 10 + 1
    EXPECT_EQ(readU32LE(users, 4), 0xABCD0000u);  // the second half stays
    env_.restart();
    open();
    auto local = env_.letters(2);
    EXPECT_TRUE(local->header(1).isRead());
    // It was marked before the save, but its number 13 is above the stored 11.
    EXPECT_FALSE(local->header(3).isRead());
}

TEST_F(BbbsTest, ReadStatusFollowsMessageNumbersAcrossGaps) {
    BbbsBaseBuilder b;
    int gaps = b.addArea({.name = "Gaps"});
    // The pointer holds a message number and not a position. With 5 stored, the first three
    // letters are read, though 5 is larger than the count of letters.
    for (std::uint32_t n : {1u, 2u, 5u, 6u}) b.addLetter(gaps, {.number = n, .lines = {"x"}});
    int empty = b.addArea({.name = "Empty"});
    b.setLastRead(0, gaps, 5);
    b.setLastRead(0, empty, 77);
    b.write(base());
    open();
    {
        auto list = env_.letters(2);
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(list->header(i).isRead()) << i;
        EXPECT_FALSE(list->header(3).isRead());  // 6 is above 5
        list->header(3).markRead();
    }
    ASSERT_EQ(env_.mgr().saveReadStatus(), SaveOutcome::Stored);
    std::string users = env_.dir().read(base() / "AREAUSR4.DAT");
    // Two areas with 8 bytes each: the last-read number, then a second value that the driver must
    // carry over. The entry of the second area starts at 8.
    ASSERT_EQ(users.size(), 16u);
    // With all letters read the pointer is the highest number, 6, and not the count, 4.
    EXPECT_EQ(readU32LE(users, 0), 6u);
    EXPECT_EQ(readU32LE(users, 8), 77u);  // an area without letters keeps its entry
    EXPECT_EQ(readU32LE(users, 12), 0xABCD0001u);
}

TEST_F(BbbsTest, SecondUserRecordWithBbbsUser1) {
    BbbsBaseBuilder b = sampleBase();
    // Number 14 is letter 4. Record 0 stops at 11, so this letter is read just when the second
    // record is in use.
    b.setLastRead(1, 0, 14);
    b.write(base());
    // Has to be set before the open, which picks the user record.
    env_.options().set(Opt::BBBSUser1, "Yes");
    open();
    EXPECT_EQ(std::string(env_.options().get(Opt::SysopName)), "You (#1)");
    EXPECT_TRUE(env_.letters(2)->header(4).isRead());
}

TEST_F(BbbsTest, DamagedBasesGiveTheirTexts) {
    sampleBase().write(base());
    std::string config = env_.dir().read(base() / "AREACFG4.DAT");
    std::string lying = config;
    lying[0] = 4;  // four areas, three records
    env_.dir().write("base/AREACFG4.DAT", lying);
    EXPECT_FALSE(env_.mgr().openFile(base().string(), false));
    EXPECT_EQ(env_.mgr().errorText(), "Could not read area config file.");

    // Ten bytes are not even enough for the file to be accepted, which gives another text than a
    // wrong area count.
    env_.dir().write("base/AREACFG4.DAT", config.substr(0, 10));
    EXPECT_FALSE(env_.mgr().openFile(base().string(), false));
    EXPECT_EQ(env_.mgr().errorText(), "Could not access area config file.");

    // The intact file goes back first, so that the missing index is the sole reason for the last
    // error.
    env_.dir().write("base/AREACFG4.DAT", config);
    fs::remove(base() / "00000001.DAT");
    EXPECT_FALSE(env_.mgr().openFile(base().string(), false));
    EXPECT_EQ(env_.mgr().errorText(), "Could not open 00000001.dat file.");
}

TEST_F(BbbsTest, TextOffsetsAndLineCountsThatLieStopAtTheEnd) {
    BbbsBaseBuilder b = sampleBase();
    b.write(base());
    std::string index = env_.dir().read(base() / "00000000.DAT");
    // Bytes 228 to 231 of a record hold the line count and 232 to 235 the text position. The
    // record of letter 1 starts at 268, so its position lies at 500 to 503.
    index[228] = static_cast<char>(0xFF);  // letter 0 claims 2^32 - 1 lines...
    index[229] = index[230] = index[231] = static_cast<char>(0xFF);
    index[268 + 232] = static_cast<char>(0x7F);  // ...and letter 1's text lies far past the end
    index[268 + 235] = static_cast<char>(0x7F);
    env_.dir().write("base/00000000.DAT", index);
    open();
    auto local = env_.letters(2);
    local->setCurrent(0);
    // Reading goes on past the two lines of letter 0 into the text of letter 1 and ends with the
    // file instead of after the claimed number of lines.
    EXPECT_TRUE(local->text().starts_with("Line one of 0\nLine two\nLine one of 1"));
    local->setCurrent(1);
    EXPECT_EQ(local->text(), "");
}

TEST_F(BbbsTest, RepliesGoIntoTheCollectionWithTheirImportLines) {
    sampleBase().write(base());
    open();
    // The last argument is the size of the text file in bytes: "Hello." and its line end make 7.
    env_.areas().addReply(2, "Test User", "All", "Say \"hi\"", 0, 0, nullptr, std::nullopt,
                          std::nullopt, env_.writeWorkFile("r1.txt", "Hello.\n"), 7);
    NetAddress to;
    to.set("2:240/5");
    // A BBBS import line has no place for the address and the attributes, so they travel in the
    // subject: "!/2:240/5 Question".
    env_.areas().addReply(3, "Test User", "Sysop", "Question", 0, ATTR_CRASH | ATTR_KILL_SENT, &to,
                          std::nullopt, std::nullopt, env_.writeWorkFile("r2.txt", "Why?\n"), 5);
    NetAddress mail;
    mail.set("someone.with.a.very.long.name@a-very-long-domain-name.example.org");
    // For Internet mail the address takes the place of the receiver's name, and it must not be cut
    // however long it is.
    env_.areas().addReply(4, "Test User", "Someone With A Long Name", "Re: Mail", 0, 0, &mail,
                          std::nullopt, std::nullopt, env_.writeWorkFile("r3.txt", "Thanks.\n"), 8);
    ASSERT_TRUE(env_.areas().storeReplyPacket());

    fs::path host = env_.path("host");
    fs::create_directories(host);
    fs::path col = env_.path("reply") / "bbbs.col";
    // The collection is unpacked by the separate extraction program, started inside host because
    // it writes to the current directory.
    ProcessResult x = runProcess("cd " + shellQuote(host.string()) + " && " +
                                 shellQuote(TSEXTRACT_BINARY) + " -x " + shellQuote(col.string()));
    ASSERT_EQ(x.status, 0) << x.output;
    EXPECT_EQ(env_.dir().read(host / "import.bat"),
              "@echo off\r\n"
              "%BBBSDIR%\\bbbs btxt2bbs \"Local\" %PWD%\\r1.txt /F \"Test User\" /T \"All\" /S "
              "\"Say \\\"hi\\\"\"\r\n"
              "%BBBSDIR%\\bbbs btxt2bbs \"Netmail\" %PWD%\\r2.txt /F \"Test User\" /T \"Sysop\" /S "
              "\"!/2:240/5 Question\"\r\n"
              "%BBBSDIR%\\bbbs btxt2bbs \"Internet mail\" %PWD%\\r3.txt /F \"Test User\" /T "
              "\"someone.with.a.very.long.name@a-very-long-domain-name.example.org\" /S \"Re: "
              "Mail\"\r\n");
    EXPECT_EQ(env_.dir().read(host / "r2.txt"), "Why?\n");

    env_.restart();
    open();
    auto replies = env_.letters(0);
    ASSERT_EQ(replies->count(), 3);
    EXPECT_EQ(replies->header(0).subject(), "Say \"hi\"");
    // The import line names the area as "Local", and the driver finds its number again from that
    // name.
    EXPECT_EQ(replies->header(0).globalArea(), 2);
    const LetterHeader& net = replies->header(1);
    // The prefix is taken apart on reading: the subject is clean again, and address and attributes
    // are back in the header.
    EXPECT_EQ(net.subject(), "Question");
    EXPECT_EQ(net.address().format(false).value_or(""), "2:240/5");
    EXPECT_EQ(net.attributes() & (ATTR_CRASH | ATTR_KILL_SENT), ATTR_CRASH | ATTR_KILL_SENT);
    EXPECT_TRUE(net.isPrivate());
    replies->setCurrent(1);
    EXPECT_EQ(replies->text(), "Why?");
    EXPECT_EQ(replies->header(2).address().format(true).value_or(""),
              "someone.with.a.very.long.name@a-very-long-domain-name.example.org");
}

TEST_F(BbbsTest, PercentSignsQuotesAndEndingBackslashesReachTheHostUnchanged) {
    sampleBase().write(base());
    open();
    // Each text has one trap. A backslash at the end would escape the closing quote and is
    // doubled, a percent sign would start a variable and is doubled as well, and "&" would
    // separate two commands and gets a "^".
    env_.areas().addReply(2, R"(C:\DIR\)", R"(He said "stop & go")", "100% sure 50% off", 0, 0,
                          nullptr, std::nullopt, std::nullopt, env_.writeWorkFile("r1.txt", "x\n"),
                          2);
    ASSERT_TRUE(env_.areas().storeReplyPacket());
    fs::path host = env_.path("host");
    fs::create_directories(host);
    fs::path col = env_.path("reply") / "bbbs.col";
    ProcessResult x = runProcess("cd " + shellQuote(host.string()) + " && " +
                                 shellQuote(TSEXTRACT_BINARY) + " -x " + shellQuote(col.string()));
    ASSERT_EQ(x.status, 0) << x.output;
    // The command interpreter sees "&" between the escaped quotes as outside quotes.
    EXPECT_EQ(env_.dir().read(host / "import.bat"),
              "@echo off\r\n"
              R"(%BBBSDIR%\bbbs btxt2bbs "Local" %PWD%\r1.txt /F "C:\DIR\\" )"
              R"(/T "He said \"stop ^& go\"" /S "100%% sure 50%% off")"
              "\r\n");

    env_.restart();
    open();
    auto replies = env_.letters(0);
    ASSERT_EQ(replies->count(), 1);
    // Reading must undo the three escapes exactly, or a reply would change a little more each time
    // it is stored.
    EXPECT_EQ(replies->header(0).from(), R"(C:\DIR\)");
    EXPECT_EQ(replies->header(0).to(), R"(He said "stop & go")");
    EXPECT_EQ(replies->header(0).subject(), "100% sure 50% off");
}

// One damaged reply collection and the error text it must give.
struct BadBatch {
    const char* why;
    std::string batch;               // the import batch; none when empty
    std::vector<std::string> files;  // reply files beside it, each holding its own name
    const char* error;
};

TEST_F(BbbsTest, DamagedImportBatchKeepsTheBaseClosedAndLeavesNoReplyTexts) {
    // Both lines are well formed. What makes line9 wrong is that no case supplies an r9.txt.
    const std::string line1 =
        "%BBBSDIR%\\bbbs btxt2bbs \"Local\" %PWD%\\r1.txt /F \"A\" /T \"B\" /S \"C\"\r\n";
    const std::string line9 =
        "%BBBSDIR%\\bbbs btxt2bbs \"Local\" %PWD%\\r9.txt /F \"A\" /T \"B\" /S \"C\"\r\n";
    // Without a batch the error is about opening it; all other cases get as far as the replies.
    // The number of import lines must match the number of reply files, and a line's file name must
    // be a plain one, so "..", an empty name and a missing one all fail.
    const BadBatch cases[] = {
        {"no batch", "", {"r1.txt"}, "Could not open reply file."},
        {"a line names a missing file",
         "@echo off\r\n" + line1 + line9,
         {"r1.txt", "r2.txt"},
         "Could not get reply."},
        {"fewer lines than files",
         "@echo off\r\n" + line1,
         {"r1.txt", "r2.txt"},
         "Could not get reply."},
        {"a name that leaves the directory",
         "@echo off\r\n%BBBSDIR%\\bbbs btxt2bbs \"Local\" %PWD%\\.. /F \"A\"\r\n",
         {"r1.txt"},
         "Could not get reply."},
        {"an empty name",
         "@echo off\r\n%BBBSDIR%\\bbbs btxt2bbs \"Local\" %PWD%\\ /F \"A\"\r\n",
         {"r1.txt"},
         "Could not get reply."},
        {"a line without the file word",
         "@echo off\r\n%BBBSDIR%\\bbbs btxt2bbs\r\n",
         {"r1.txt"},
         "Could not get reply."},
    };
    sampleBase().write(base());
    fs::path build = env_.path("build");
    fs::path col = env_.path("reply") / "bbbs.col";
    for (const BadBatch& c : cases) {
        SCOPED_TRACE(c.why);
        // Clears what the previous case built, so that its files and its collection cannot take
        // part in this one.
        fs::remove_all(build);
        fs::create_directories(build);
        fs::remove(col);
        std::vector<CollectionEntry> entries;
        if (!c.batch.empty()) {
            env_.dir().write("build/import.bat", c.batch);
            // The batch goes in ahead of the reply files, and each entry states the exact size of
            // the file just written.
            entries.push_back({"import.bat", static_cast<long>(c.batch.size())});
        }
        for (const std::string& name : c.files) {
            env_.dir().write("build/" + name, name);
            entries.push_back({name, static_cast<long>(name.size())});
        }
        ASSERT_TRUE(writeCollection(build.string(), entries, col.string()));

        // The base itself is sound here, so the refusal comes from the reply collection alone.
        EXPECT_FALSE(env_.mgr().openFile(base().string(), false));
        EXPECT_EQ(env_.mgr().errorText(), c.error);
        EXPECT_EQ(env_.mgr().areaList(), nullptr);
        // Texts unpacked before the error must be gone from the work directory again.
        for (const std::string& name : c.files) EXPECT_FALSE(fs::exists(env_.path("work") / name));
        // The damaged collection stays where it is, since it may still hold replies the user
        // wrote.
        EXPECT_TRUE(fs::exists(col));
        env_.restart();
    }
}

}  // namespace
}  // namespace tessa::test
