// A Hudson message base through the MailManager: areas, letters, texts, last-read pointers,
// and replies stored as a collection and read back in a later run.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "core/area_list.h"
#include "core/collection.h"
#include "core/letter_list.h"
#include "core/read_status.h"

#include "drivers/hudson/hudson_reply.h"

#include "tests/support/hudson_base_builder.h"
#include "tests/support/mail_environment.h"
#include "tests/support/process.h"

namespace tessa::test {
namespace {

namespace fs = std::filesystem;

// Drives the mail manager against small Hudson bases built on disk, then checks what it shows and
// what it writes back. A test first writes the base and its area configuration, then calls open(),
// then works through area indexes: 0 holds the replies, 1 the personal letters, and configured
// boards follow from 2 in the order of their lines. Tests about stored state call restart() and
// open() again, so the second look comes from the files and not from memory. Replies travel as
// hudson.col, which is either stored by the manager and unpacked with tsextract, or made by hand
// to try edited and damaged input.
class HudsonTest : public ::testing::Test {
  protected:
    HudsonTest() {
        fs::create_directories(base());
        // The personal area takes index 1, so the first configured board is area 2 throughout
        // these tests.
        env_.options().set(Opt::PersonalArea, "Yes");
    }

    fs::path base() const { return env_.path("base"); }

    // Call this before open(), which reads the configuration. The option keeps pointing at the
    // file after restart(), so a later run finds the same areas without another call.
    void writeConfig(const std::string& text) {
        env_.dir().write("areas.hmb", text);
        env_.options().set(Opt::AreasHMB, env_.path("areas.hmb").c_str());
    }

    // A failed ASSERT returns from this helper only; the calling test runs on, with the manager's
    // error text in its output.
    void open() {
        ASSERT_TRUE(env_.mgr().openFile(base().string(), false)) << env_.mgr().errorText();
    }

    // A base of three boards: local 1 (letters 1, 3 deleted, 4 with a long text), netmail 2,
    // echo 3 (a letter to the user).
    void writeSampleBase() {
        HudsonBaseBuilder b;
        b.add({.board = 1, .subject = "First", .text = "Hello\nworld\n"});
        // The origin fields give 2:280/2802 without a point. The point 7 stands only in the FMPT
        // line of the text, so the full address 2:280/2802.7 needs both.
        b.add({.board = 2,
               .from = "Far Away",
               .to = "Test User",
               .subject = "Netmail",
               .text = "Kludged\n\001FMPT 7\n",
               .msgAttr = 0x40 | 0x04 | 0x08,
               .origZone = 2,
               .origNet = 280,
               .origNode = 2802});
        b.add({.board = 1, .subject = "Gone", .text = "deleted", .msgAttr = 0x41});
        // The text is 602 bytes long (300 + 1 + 300 + 1). A Hudson text record holds at most 255,
        // so reading it back has to join several records.
        b.add({.board = 1,
               .subject = "Long",
               .replyTo = 1,
               .text = std::string(300, 'a') + "\n" + std::string(300, 'b') + "\n"});
        // The name is in capitals to show that matching the user ignores ASCII case. No origin
        // fields are set here: the sender's address comes from the Origin line.
        b.add({.board = 3,
               .from = "Echo Man",
               .to = "TEST USER",
               .subject = "Echo",
               .text = "Hi\n * Origin: Somewhere (2:240/9.4)\n",
               .msgAttr = 0x20});
        // Board 1's pointer stands at letter 1, which leaves letter 4 unread.
        b.setLastRead(1, 1);
        b.write(base());
        // The lines for boards 1, 2 and 3 become areas 2, 3 and 4. The quotes keep the two words
        // of "Echo Area" together and are not part of the description.
        writeConfig(
            "; Netmail: 2\n"
            "1 Local 2:240/5\n"
            "2 Netmail 2:240/5.1\n"
            "3 \"Echo Area\" 2:240/5\n");
    }

    // Writes hudson.col into the reply directory: BATCH as import.bat (none when empty) and
    // FILES beside it.
    void writeReplyCollection(const std::string& batch,
                              const std::vector<std::pair<std::string, std::string>>& files) {
        fs::path build = env_.path("build");
        // Start from an empty directory, so that files of an earlier case cannot stay beside the
        // new ones.
        fs::remove_all(build);
        fs::create_directories(build);
        std::vector<CollectionEntry> entries;
        // An empty BATCH leaves import.bat out of the collection altogether, which differs from
        // storing an empty one.
        if (!batch.empty()) {
            env_.dir().write("build/import.bat", batch);
            entries.push_back({"import.bat", static_cast<long>(batch.size())});
        }
        for (const auto& [name, bytes] : files) {
            env_.dir().write("build/" + name, bytes);
            entries.push_back({name, static_cast<long>(bytes.size())});
        }
        fs::path col = env_.path("reply") / "hudson.col";
        // Remove the previous collection, so that a test calling this in a loop reads the one just
        // written.
        fs::remove(col);
        ASSERT_TRUE(writeCollection(build.string(), entries, col.string()));
    }

    // A stored message file: HEADER (190 bytes), then a kludge line and TEXT with CR line ends.
    static std::string messageFile(std::string header, const std::string& text) {
        // Pads a short header with NULs and cuts a long one, so the text starts at offset 190
        // whatever the caller passes. The closing NUL is appended as a char, because a string
        // literal would lose it.
        header.resize(190, '\0');
        return header + "\001CHRS: IBMPC 2\r" + text + '\0';
    }

    MailEnvironment env_;
};

// Area numbers here are list indexes, one above the board number: board 1 is area 2 and board 3 is
// area 4.
TEST_F(HudsonTest, AreasFollowTheConfigurationWithAPersonalArea) {
    writeSampleBase();
    open();
    ASSERT_EQ(env_.areas().count(), 5);  // reply, personal, three boards
    EXPECT_EQ(env_.areas().tag(1), "PERSONAL");
    EXPECT_EQ(env_.areas().flags(1), 0x91);
    // The netmail and the echo letter, gathered from two different boards.
    EXPECT_EQ(env_.areas().letterCount(1), 2);
    EXPECT_EQ(env_.areas().description(2), "Local");
    EXPECT_EQ(env_.areas().flags(2), AREA_LISTED);
    // Board 1 has three letters in the base; the deleted one is not counted.
    EXPECT_EQ(env_.areas().letterCount(2), 2);
    EXPECT_EQ(env_.areas().flags(3), AREA_LISTED | AREA_NETMAIL);
    EXPECT_EQ(env_.areas().description(4), "Echo Area");
    EXPECT_EQ(env_.areas().personalCount(4), 1);
}

TEST_F(HudsonTest, LettersAndTextsReadAsStored) {
    writeSampleBase();
    open();
    auto local = env_.letters(2);
    ASSERT_EQ(local->count(), 2);
    // Index 1 is letter number 4, since the deleted number 3 takes no place in the list.
    local->setCurrent(1);
    EXPECT_EQ(local->header().subject(), "Long");
    EXPECT_EQ(local->header().replyTo(), 1);
    // The line end between the two halves stays, the one closing the text is dropped.
    EXPECT_EQ(local->text(), std::string(300, 'a') + "\n" + std::string(300, 'b'));
    EXPECT_TRUE(local->header().isRead() == false);
    local->setCurrent(0);
    EXPECT_TRUE(local->header().isRead());  // number 1 <= last read 1

    auto netmail = env_.letters(3);
    ASSERT_EQ(netmail->count(), 1);
    EXPECT_TRUE(netmail->header().isPrivate());
    EXPECT_TRUE(netmail->header().isPersonal());
    // The text is read before the address is asked for, because the FMPT line that supplies the
    // point is inside the text.
    netmail->text();
    EXPECT_EQ(netmail->header().address().format(false).value_or(""), "2:280/2802.7");

    auto echo = env_.letters(4);
    // Same order as above: the Origin line has to be read before the address 2:240/9.4 is known.
    echo->text();
    EXPECT_EQ(echo->header().address().format(false).value_or(""), "2:240/9.4");
}

// Three letters are addressed to the user, but one is on a board missing from the configuration
// and one lies beyond the board's count. Only "Mine" may appear, since the personal area must not
// lead to a letter that no listed area shows.
TEST_F(HudsonTest, PersonalAreaHoldsOnlyLettersOfShownAreas) {
    HudsonBaseBuilder b;
    b.add({.board = 9, .to = "Test User", .subject = "Unlisted", .text = "a"});
    b.add({.board = 1, .to = "Test User", .subject = "Mine", .text = "b"});
    b.add({.board = 1, .subject = "Other", .text = "c"});
    b.add({.board = 1, .to = "Test User", .subject = "Beyond", .text = "d"});
    b.write(base());
    // msginfo counts two letters on board 1: the third is not shown.
    std::string info = env_.dir().read(base() / "MSGINFO.BBS");
    // Bytes 6 and 7 are board 1's count, low byte first: 2 + 0 * 256 = 2, although three letters
    // were added.
    info[6] = 2;
    info[7] = 0;
    env_.dir().write("base/MSGINFO.BBS", info);
    writeConfig("1 One 2:240/5\n");
    open();
    EXPECT_EQ(env_.areas().letterCount(2), 2);
    EXPECT_EQ(env_.areas().personalCount(2), 1);
    auto personal = env_.letters(1);
    ASSERT_EQ(personal->count(), 1);
    EXPECT_EQ(personal->header(0).subject(), "Mine");
    // A personal letter keeps the index of the area it comes from, here board 1 as area 2.
    EXPECT_EQ(personal->header(0).globalArea(), 2);
    EXPECT_EQ(personal->text(), "b");
}

// The option lists pairs as upper case, then lower case. With the pair 8E 84, "J\x8ERG" equals the
// user name "J\x84rg"; without it only the ASCII letters fold and nothing matches. The byte 94
// belongs to no pair, so the second letter is never personal.
TEST_F(HudsonTest, PersonalLettersMatchTheNameWithTheCasePairsOfTheOptions) {
    env_.options().set(Opt::UserName, "J\x84rg");
    HudsonBaseBuilder b;
    b.add({.board = 1, .to = "J\x8ERG", .subject = "Upper", .text = "a"});
    b.add({.board = 1, .to = "J\x94rg", .subject = "Other letter", .text = "b"});
    b.write(base());
    writeConfig("1 One 2:240/5\n");
    for (const char* pairs : {"", "\x8E\x84"}) {
        SCOPED_TRACE(pairs);
        env_.options().set(Opt::UpperLower, pairs);
        open();
        EXPECT_EQ(env_.areas().personalCount(2), *pairs ? 1 : 0);
        // Each setting is tried in a run of its own, because letters are matched to the name when
        // the base is opened.
        env_.restart();
    }
}

// A base has 200 boards, but the area list follows the lines of the configuration, and those may
// name a board repeatedly.
TEST_F(HudsonTest, ConfigurationListingMoreThan200AreasOpens) {
    writeSampleBase();
    std::string config;
    // The boards go round 1, 2, 3. The last line has n = 249, and 249 % 3 + 1 = 1, so area 2 + 249
    // = 251 shows board 1 and its two letters.
    for (int n = 0; n < 250; ++n)
        config += std::to_string(n % 3 + 1) + " Copy" + std::to_string(n) + "\n";
    writeConfig(config);
    open();
    ASSERT_EQ(env_.areas().count(), 2 + 250);
    EXPECT_EQ(env_.areas().description(251), "Copy249");
    EXPECT_EQ(env_.letters(251)->count(), 2);  // board 1
}

TEST_F(HudsonTest, WithoutConfigurationEveryBoardIsAReadOnlyArea) {
    writeSampleBase();
    // writeSampleBase() has set this option, so it is cleared afterwards.
    env_.options().set(Opt::AreasHMB, nullptr);
    open();
    ASSERT_EQ(env_.areas().count(), 2 + 200);
    EXPECT_EQ(env_.areas().areaNumberText(2), "1");
    // Area 201 is board 200, the last one.
    EXPECT_EQ(env_.areas().description(201), "unavailable");
    EXPECT_TRUE(env_.areas().hasFlag(AREA_READONLY, 2));
    // The netmail bit of board 2's letter still marks it.
    EXPECT_TRUE(env_.areas().hasFlag(AREA_NETMAIL, 3));
}

// A configuration of SIZE bytes: board 1 named "Local", then comment lines.
std::string paddedConfig(std::size_t size) {
    std::string config = "1 Local 2:240/5\n";
    const std::string comment = "; " + std::string(78, 'x') + "\n";
    while (config.size() + comment.size() <= size) config += comment;
    // The last line fills the remainder exactly: "; " and the line end take 3 bytes, so 27 left
    // means 24 times 'x'. SIZE must leave at least 3 bytes here, or the unsigned subtraction
    // wraps.
    config += "; " + std::string(size - config.size() - 3, 'x') + "\n";
    return config;
}

// The limit itself is still accepted: 4194304 bytes are read, 4194305 are not. The larger file is
// treated as if there were no configuration, so all 200 boards appear instead of an error.
TEST_F(HudsonTest, ConfigurationLargerThanFourMegabytesIsNotRead) {
    constexpr std::size_t kLimit = std::size_t{4} << 20;
    for (std::size_t size : {kLimit, kLimit + 1}) {
        SCOPED_TRACE(size);
        writeSampleBase();
        const std::string config = paddedConfig(size);
        ASSERT_EQ(config.size(), size);
        // This has to follow writeSampleBase(), which writes a configuration of its own to the
        // same file.
        writeConfig(config);
        open();
        if (size == kLimit) {
            ASSERT_EQ(env_.areas().count(), 3);  // reply, personal, board 1
            EXPECT_EQ(env_.areas().description(2), "Local");
        } else {
            ASSERT_EQ(env_.areas().count(), 2 + 200);
            EXPECT_EQ(env_.areas().description(2), "unavailable");
        }
        env_.restart();
    }
}

// The base stores one number per board, not a mark per letter. Reading 3 and 7 but not 5 is saved
// as 7, and the next run then shows 5 as read too.
TEST_F(HudsonTest, LastReadIsTheLastReadLetterInFileOrder) {
    HudsonBaseBuilder b;
    for (unsigned n : {3u, 5u, 7u}) b.add({.board = 1, .number = n, .text = "x"});
    b.add({.board = 2, .number = 9, .text = "y"});
    // Board 9 has a pointer but no configured area, so saving must carry its value over.
    b.setLastRead(9, 33);
    b.write(base());
    writeConfig("1 One 2:240/5\n");
    open();
    {
        auto list = env_.letters(2);
        list->setCurrent(0);
        list->markRead();
        list->setCurrent(2);
        list->markRead();
    }
    ASSERT_EQ(env_.mgr().saveReadStatus(), SaveOutcome::Stored);
    std::string record = env_.dir().read(base() / "LASTREAD.BBS");
    // 200 boards with two bytes each; board n starts at offset 2 * (n - 1).
    ASSERT_GE(record.size(), 400u);
    EXPECT_EQ(static_cast<unsigned char>(record[0]), 7);       // board 1: letter 7, 5 unread
    EXPECT_EQ(static_cast<unsigned char>(record[2 * 8]), 33);  // board 9 is not listed: kept
    env_.restart();
    open();
    auto list = env_.letters(2);
    EXPECT_TRUE(list->header(0).isRead());
    EXPECT_TRUE(list->header(1).isRead());  // 5 <= 7: the pointer cannot say otherwise
    EXPECT_TRUE(list->header(2).isRead());
}

// Both areas write to the same pointer. If the one saved last simply won, the 3 of the second copy
// would replace the 7 of the first and letters 5 and 7 would turn unread again.
TEST_F(HudsonTest, BoardListedTwiceKeepsTheHighestPointerOfItsAreas) {
    HudsonBaseBuilder b;
    for (unsigned n : {3u, 5u, 7u}) b.add({.board = 1, .number = n, .text = "x"});
    b.setLastRead(4, 12);
    b.write(base());
    // Board 1 twice (areas 2 and 3), board 4 listed without letters (area 4).
    writeConfig("1 One 2:240/5\n1 Again 2:240/5\n4 Empty 2:240/5\n");
    open();
    env_.letters(2)->header(2).markRead();  // 7 in the first copy
    env_.letters(3)->header(0).markRead();  // 3 in the second
    ASSERT_EQ(env_.mgr().saveReadStatus(), SaveOutcome::Stored);
    std::string record = env_.dir().read(base() / "LASTREAD.BBS");
    ASSERT_GE(record.size(), 400u);
    EXPECT_EQ(static_cast<unsigned char>(record[0]), 7);
    // Board 4 is at offset 2 * (4 - 1) = 6. Its area has no letters, which must not reset the
    // pointer to 0.
    EXPECT_EQ(static_cast<unsigned char>(record[2 * 3]), 12);  // nothing to read: kept
    env_.restart();
    open();
    // Letter 7 was marked in the first copy only; through the shared pointer the second copy shows
    // it as read as well.
    EXPECT_TRUE(env_.letters(3)->header(2).isRead());
}

// The base opens without its pointer file. Saving then reports failure and does not create one.
TEST_F(HudsonTest, MissingLastReadFileFailsTheSaveAndChangesNothing) {
    writeSampleBase();
    fs::remove(base() / "LASTREAD.BBS");
    open();
    EXPECT_EQ(env_.mgr().saveReadStatus(), SaveOutcome::Failed);
    EXPECT_FALSE(fs::exists(base() / "LASTREAD.BBS"));
}

TEST_F(HudsonTest, LyingCountsAndOffsetsGiveShortTextsNotCrashes) {
    writeSampleBase();
    // msginfo claims 60000 letters on board 1; the last header's text lies far past MSGTXT.
    std::string info = env_.dir().read(base() / "MSGINFO.BBS");
    // The count is stored low byte first: 0xEA60 is 60000.
    info[6] = static_cast<char>(0x60);
    info[7] = static_cast<char>(0xEA);
    env_.dir().write("base/MSGINFO.BBS", info);
    std::string hdr = env_.dir().read(base() / "MSGHDR.BBS");
    // A header record is 187 bytes long, so this is the start of the last one, the echo letter.
    std::size_t last = hdr.size() - 187;
    hdr[last + 8] = static_cast<char>(0xFF);
    hdr[last + 9] = static_cast<char>(0xFF);
    env_.dir().write("base/MSGHDR.BBS", hdr);
    open();
    // The count comes from the letters found on the board, not from the claimed 60000.
    EXPECT_EQ(env_.areas().letterCount(2), 2);
    auto echo = env_.letters(4);
    EXPECT_EQ(echo->text(), "");
}

// A configuration that was read but names no usable board is an error, unlike a missing one, which
// shows every board. 999 is above the 200 boards of a base.
TEST_F(HudsonTest, ConfigurationWithoutAreasDoesNotOpen) {
    writeSampleBase();
    writeConfig("; nothing here\n999 Nowhere\n");
    EXPECT_FALSE(env_.mgr().openFile(base().string(), false));
    EXPECT_EQ(env_.mgr().errorText(), "Could not read any area.");
}

TEST_F(HudsonTest, BaseFilesCannotBeWrittenByOthersWhileOpen) {
    writeSampleBase();
    open();
    // A writer that asks for a lock, as the base's other programs do, is refused.
    EXPECT_EQ(nullptr, openShared((base() / "MSGHDR.BBS").string(), "r+bX"));
    env_.mgr().close();
    // Once the manager is closed, the same request succeeds, so the refusal came from the
    // manager's own hold on the file.
    EXPECT_NE(nullptr, openShared((base() / "MSGHDR.BBS").string(), "r+bX"));
}

TEST_F(HudsonTest, BaseFileLockedByAWriterKeepsTheBaseClosedAndNamesTheFile) {
    struct LockedCase {
        const char* why;
        std::vector<const char*> locked;
        const char* error;
    };
    // Each base file is locked alone first, to check its own message. The last case locks two,
    // listed with the index first, to show that the message follows the manager's order of locking
    // and not the order of this list.
    const LockedCase cases[] = {
        {"info", {"MSGINFO.BBS"}, "Could not lock info file."},
        {"headers", {"MSGHDR.BBS"}, "Could not lock hdr file."},
        {"texts", {"MSGTXT.BBS"}, "Could not lock txt file."},
        {"index", {"MSGIDX.BBS"}, "Could not lock idx file."},
        {"texts and index: the texts are named",
         {"MSGIDX.BBS", "MSGTXT.BBS"},
         "Could not lock txt file."},
    };
    writeSampleBase();
    for (const LockedCase& c : cases) {
        SCOPED_TRACE(c.why);
        // The handles hold the locks, so they must live until openFile() has been tried.
        std::vector<FilePtr> writers;
        for (const char* name : c.locked) {
            writers.push_back(openShared((base() / name).string(), "r+bX"));
            ASSERT_NE(writers.back(), nullptr);
        }
        EXPECT_FALSE(env_.mgr().openFile(base().string(), false));
        EXPECT_EQ(env_.mgr().errorText(), c.error);
        EXPECT_EQ(env_.mgr().areaList(), nullptr);
        // Let go of the files before the next case, which would otherwise meet these locks as well
        // as its own.
        writers.clear();
        env_.restart();
    }
    // With the writers gone the same base opens, so the refused attempts left nothing locked.
    open();
}

// Follows two replies through storing, unpacking with the real tool and reading back in a second
// run. The middle step checks the bytes the host's import would get; the last checks that they
// turn back into the same areas, names and texts.
TEST_F(HudsonTest, RepliesAreStoredAsACollectionAndReadBack) {
    writeSampleBase();
    env_.options().set(Opt::Origin, "My Point");
    open();
    std::string echoText = env_.writeWorkFile("1.001", "An answer.\n");
    // Area 4 is board 3, and import.bat must name the board. The last argument is the length of
    // the text: "An answer." and its line end make 11 bytes.
    env_.areas().addReply(4, "Test User", "Echo Man", "Re: Echo", 5, 0, nullptr, std::nullopt,
                          std::nullopt, echoText, 11);
    NetAddress to;
    to.set("2:240/5.3");
    std::string netText = env_.writeWorkFile("1.002", "Direct.\n");
    env_.areas().addReply(3, "Test User", "Far Away", "Re: Netmail", 2, ATTR_PRIVATE | ATTR_DIRECT,
                          &to, std::nullopt, std::nullopt, netText, 8);
    ASSERT_TRUE(env_.areas().storeReplyPacket());
    fs::path col = env_.path("reply") / "hudson.col";
    ASSERT_TRUE(fs::exists(col));

    // What the host's import gets: tsextract unpacks the collection there.
    fs::path host = env_.path("host");
    fs::create_directories(host);
    // The shell changes into the host directory first, because tsextract is given no target and
    // unpacks where it runs.
    ProcessResult x = runProcess("cd " + shellQuote(host.string()) + " && " +
                                 shellQuote(TSEXTRACT_BINARY) + " -x " + shellQuote(col.string()));
    ASSERT_EQ(x.status, 0) << x.output;
    EXPECT_EQ(env_.dir().read(host / "import.bat"),
              "@echo off\r\n%HMBWRITE% 3 1.001\r\n%HMBWRITE% 2 1.002\r\n");
    std::string echoFile = env_.dir().read(host / "1.001");
    ASSERT_GT(echoFile.size(), 190u);
    std::string echoBody = echoFile.substr(190);
    EXPECT_NE(echoBody.find("\001CHRS: IBMPC 2\r"), std::string::npos);
    EXPECT_EQ(echoBody.find("\001PID"), std::string::npos);
    // The origin line is added while storing, from the option and the area's address, and line
    // ends become CR.
    EXPECT_NE(echoBody.find("An answer.\r * Origin: My Point (2:240/5)\r"), std::string::npos);
    EXPECT_EQ(echoBody.back(), '\0');
    std::string netBody = env_.dir().read(host / "1.002").substr(190);
    // The area's address is 2:240/5.1 and the recipient's 2:240/5.3. INTL carries both without
    // points, so FMPT 1 and TOPT 3 hold them, and FLAGS DIR carries the direct attribute.
    for (const char* kludge : {"\001INTL 2:240/5 2:240/5\r", "\001FMPT 1\r", "\001TOPT 3\r",
                               "\001FLAGS DIR\r", "\001PID: "})
        EXPECT_NE(netBody.find(kludge), std::string::npos) << kludge;

    env_.restart();
    open();
    auto replies = env_.letters(0);
    ASSERT_EQ(replies->count(), 2);
    const LetterHeader& echo = replies->header(0);
    EXPECT_EQ(echo.to(), "Echo Man");
    EXPECT_EQ(echo.subject(), "Re: Echo");
    EXPECT_EQ(echo.globalArea(), 4);
    // The CHRS line and the last line end are gone, and CR is a line end again; the origin line
    // stays as part of the text.
    EXPECT_EQ(replies->text(), "An answer.\n * Origin: My Point (2:240/5)");
    // text() belongs to the current letter, so the second reply has to be selected first.
    replies->setCurrent(1);
    EXPECT_EQ(replies->header().globalArea(), 3);
    EXPECT_TRUE(replies->header().attributes() & ATTR_DIRECT);
    EXPECT_TRUE(replies->header().isPrivate());
    EXPECT_EQ(replies->header().address().format(false).value_or(""), "2:240/5.3");
    EXPECT_EQ(replies->text(), "Direct.");
}

// Both areas are called "General", so a lookup by description would find board 1 first. The reply
// in area 3 must reach board 2 and carry that area's address, 2:240/6, in the header, the MSGID
// and the origin line.
TEST_F(HudsonTest, AReplyGoesToTheBoardOfItsAreaWhateverTheDescriptions) {
    HudsonBaseBuilder b;
    b.add({.board = 1, .text = "x"});
    b.add({.board = 2, .text = "y"});
    b.write(base());
    writeConfig("1 General 2:240/5\n2 General 2:240/6\n");
    env_.options().set(Opt::Origin, "Here");
    open();
    std::string text = env_.writeWorkFile("2.001", "Hello.\n");
    env_.areas().addReply(3, "Test User", "All", "Hi", 0, 0, nullptr, std::nullopt, std::nullopt,
                          text, 7);
    ASSERT_TRUE(env_.areas().storeReplyPacket());
    fs::path host = env_.path("host");
    fs::create_directories(host);
    ProcessResult x =
        runProcess("cd " + shellQuote(host.string()) + " && " + shellQuote(TSEXTRACT_BINARY) +
                   " -x " + shellQuote((env_.path("reply") / "hudson.col").string()));
    ASSERT_EQ(x.status, 0) << x.output;
    EXPECT_EQ(env_.dir().read(host / "import.bat"), "@echo off\r\n%HMBWRITE% 2 2.001\r\n");
    std::string file = env_.dir().read(host / "2.001");
    ASSERT_GT(file.size(), 190u);
    EXPECT_EQ(static_cast<unsigned char>(file[168]), 6);  // origin node
    EXPECT_NE(file.find("\001MSGID: 2:240/6 "), std::string::npos);
    EXPECT_NE(file.find(" * Origin: Here (2:240/6)\r"), std::string::npos);
    env_.restart();
    open();
    // Reading back also goes by the board number: board 2 is area 3, not the first "General".
    EXPECT_EQ(env_.letters(0)->header(0).globalArea(), 3);
}

TEST_F(HudsonTest, RepliesOfAnEditedBatchReadBack) {
    writeSampleBase();
    // The batch names the message file by a DOS path; the header's names fill their fields
    // without a NUL.
    std::string header(190, '\0');
    // Fills the sender (36 bytes), recipient (36), subject (72) and date (20) of the stored
    // message header: 164 in all. Each name must end at its field, one byte short for the missing
    // NUL, hence 35, 35 and 71 characters below, instead of running into the next.
    header.replace(0, 164, 164, 'N');
    // Only the last part of the DOS path, 1.001, is looked up among the unpacked files.
    writeReplyCollection("@echo off\r\n%HMBWRITE% 3 C:\\TESSA\\1.001\r\n",
                         {{"1.001", messageFile(header, "Edited.\r")}});
    open();
    auto replies = env_.letters(0);
    ASSERT_EQ(replies->count(), 1);
    EXPECT_EQ(replies->header(0).globalArea(), 4);
    EXPECT_EQ(replies->header(0).from(), std::string(35, 'N'));
    EXPECT_EQ(replies->header(0).to(), std::string(35, 'N'));
    EXPECT_EQ(replies->header(0).subject(), std::string(71, 'N'));
    EXPECT_EQ(replies->text(), "Edited.");
}

// One damaged collection: what import.bat says, the files packed beside it, and the error that
// opening must report.
struct BadHudsonBatch {
    const char* why;
    std::string batch;  // none when empty
    std::vector<std::pair<std::string, std::string>> files;
    const char* error;
};

// A reply collection that cannot be read in full stops the whole open, so no run starts with some
// of the replies missing. Files already unpacked are removed from the work directory, while
// hudson.col stays for the user to recover.
TEST_F(HudsonTest, DamagedReplyCollectionKeepsTheBaseClosedAndLeavesNoReplyTexts) {
    const std::string message = messageFile("", "Text\r");
    const BadHudsonBatch cases[] = {
        {"no batch", "", {{"1.001", message}}, "Could not open reply file."},
        {"fewer lines than files",
         "@echo off\r\n%HMBWRITE% 3 1.001\r\n",
         {{"1.001", message}, {"1.002", message}},
         "Could not get reply."},
        {"a line without the file word",
         "@echo off\r\n%HMBWRITE% 3\r\n",
         {{"1.001", message}},
         "Could not get reply."},
        {"a name that leaves the directory",
         "@echo off\r\n%HMBWRITE% 3 ..\r\n",
         {{"1.001", message}},
         "Could not get reply."},
        {"a header without text",
         "@echo off\r\n%HMBWRITE% 3 1.001\r\n",
         {{"1.001", std::string(190, '\0')}},
         "Could not get reply."},
    };
    writeSampleBase();
    for (const BadHudsonBatch& c : cases) {
        SCOPED_TRACE(c.why);
        writeReplyCollection(c.batch, c.files);
        EXPECT_FALSE(env_.mgr().openFile(base().string(), false));
        EXPECT_EQ(env_.mgr().errorText(), c.error);
        EXPECT_EQ(env_.mgr().areaList(), nullptr);
        for (const auto& file : c.files) EXPECT_FALSE(fs::exists(env_.path("work") / file.first));
        EXPECT_TRUE(fs::exists(env_.path("reply") / "hudson.col"));
        env_.restart();
    }
}

// Storing is all or nothing. The second reply belongs to the personal area, which has no board to
// write to, so the packet is refused although the first reply alone would be fine, and the stored
// file stays byte for byte the same.
TEST_F(HudsonTest, AReplyOutsideAHudsonAreaKeepsThePreviousPacket) {
    writeSampleBase();
    open();
    std::string text = env_.writeWorkFile("1.001", "x\n");
    env_.areas().addReply(4, "Test User", "Echo Man", "Re", 0, 0, nullptr, std::nullopt,
                          std::nullopt, text, 2);
    ASSERT_TRUE(env_.areas().storeReplyPacket());
    std::string before = env_.dir().read(env_.path("reply") / "hudson.col");
    std::string second = env_.writeWorkFile("1.002", "y\n");
    env_.areas().addReply(1, "Test User", "Nobody", "Personal", 0, 0, nullptr, std::nullopt,
                          std::nullopt, second, 2);
    EXPECT_FALSE(env_.areas().storeReplyPacket());
    EXPECT_EQ(env_.dir().read(env_.path("reply") / "hudson.col"), before);
}

TEST_F(HudsonTest, RealBaseWithDeletedLetterNetmailAndLongTextOpens) {
    fs::copy(fs::path(TESSA_FIXTURES) / "hudson" / "mkmsghud", base());
    // The copies take over the modes of the fixture files, which may be read-only, so they are
    // given owner read and write here.
    for (const auto& entry : fs::directory_iterator(base()))
        fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::owner_write);
    writeConfig("; Netmail: 2\n1 Local 2:280/2802\n2 Netmail 2:280/2802\n3 Echo 2:280/2802\n");
    // The personal area matches this name, so it is set before open().
    env_.options().set(Opt::UserName, "Andy Tester");
    open();
    EXPECT_EQ(env_.areas().letterCount(2), 2);  // letter 5 is deleted
    EXPECT_EQ(env_.areas().letterCount(3), 1);
    EXPECT_EQ(env_.areas().letterCount(4), 2);
    EXPECT_EQ(env_.areas().letterCount(1), 1);  // personal: letter 6 to Andy Tester
    auto local = env_.letters(2);
    local->setCurrent(1);
    EXPECT_EQ(local->header().replyTo(), 1);
    const std::string& text = local->text();
    // Three blocks joined, CR made line ends, the IBM PC bytes kept as they are.
    EXPECT_EQ(text.rfind("\001REPLY: 2:280/2802 1\n> This is a local message.\n\nThanks!", 0), 0u);
    EXPECT_TRUE(
        text.ends_with("ip ex ea commodo.\n\nCaf\x82 na\x8bve (IBM PC bytes 0x82 and 0x8B)."));
    EXPECT_EQ(text.size(), 519u);  // 520 stored bytes less the final line end
    // The text holds IBM PC bytes, so the letter must not be marked as Latin-1, which would show
    // them as other characters.
    EXPECT_FALSE(local->header().latin1());
    auto netmail = env_.letters(3);
    EXPECT_TRUE(netmail->header().isPrivate());
    EXPECT_TRUE(netmail->header().attributes() & ATTR_KILL_SENT);
}

}  // namespace
}  // namespace tessa::test
