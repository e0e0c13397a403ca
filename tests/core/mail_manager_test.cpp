// The mail manager: the kinds of service, error texts, closing, read statuses, area marks and
// the reply packet.
#include "core/mail_manager.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>

#include "app/files.h"

#include "core/archiver.h"
#include "core/dir_list.h"
#include "core/reply_info.h"

#include "tests/support/service_fixture.h"

namespace tessa {
namespace {

using test::TestArea;
using test::TestService;
using test::testService;

namespace fs = std::filesystem;
using test::ServiceTest;

// Fixture for the manager with test drivers and the fixture's packer in place of real formats and
// archive programs. A test sets faults and contents in testService() before opening, because the
// drivers copy them when they are made. It then acts through mgr_ and areas(), and checks return
// values, error texts and the files under dir_. What should last is checked after a close and a
// second open.
class MailManagerTest : public ServiceTest {
  protected:
    // Adds a reply to the "Echo Area" with the given text.
    void addReply(const std::string& subject, const std::string& text) {
        // A new file name for each reply, reply1, reply2 and so on, keeps a later text from
        // overwriting an earlier one.
        const std::string name = "reply" + std::to_string(++replies_);
        dir_.write("work/" + name, text);
        areas().addReply(1, "Me", "Ann Smith", subject, 10, 0, nullptr, std::nullopt, std::nullopt,
                         (dir_ / "work" / name).string(), static_cast<int>(text.size()));
    }
    int replies_ = 0;
};

TEST_F(MailManagerTest, OpensAFileServiceAndBuildsTheAreaList) {
    EXPECT_EQ(mgr_->serviceKind(), ServiceKind::None);
    openService();
    EXPECT_EQ(mgr_->serviceKind(), ServiceKind::File);
    EXPECT_EQ(mgr_->errorText(), "");
    EXPECT_EQ(fs::current_path(), fs::path(servicePath()));
    ASSERT_EQ(areas().count(), 3);
    EXPECT_EQ(areas().tag(0), "REPLY");
    EXPECT_EQ(areas().description(0), "Letters written by you");
    EXPECT_EQ(areas().flags(0), AREA_REPLY | AREA_LISTED);
    EXPECT_EQ(areas().tag(1), "ECHO");
    EXPECT_EQ(areas().tag(2), "MAIL");
    // The reply area comes first in the list and shifts the driver's areas by one, so list area 2
    // is the driver's area 1.
    EXPECT_EQ(areas().header(2).area(), 1);
    EXPECT_EQ(areas().unreadCount(1), 5);
}

TEST_F(MailManagerTest, OpensTheFilesDirectoryWhenGivenAFile) {
    // The second argument says that the path names a file; the service is then the directory
    // holding it.
    EXPECT_TRUE(mgr_->openFile(servicePath() + "/test.svc", true)) << mgr_->errorText();
    EXPECT_EQ(fs::current_path(), fs::path(servicePath()));
}

TEST_F(MailManagerTest, UnrecognisedFileServiceGivesItsText) {
    fs::remove(dir_ / "service" / test::TEST_MARKER);
    // Leaves the directory present and not empty, so the open fails because no format recognises
    // it.
    dir_.write("service/other", "x");
    EXPECT_FALSE(mgr_->openFile(servicePath(), false));
    EXPECT_EQ(mgr_->errorText(), "Could not open file/database");
    // The kind stays set after a failed open, so a caller can still tell what was tried, while the
    // drivers, the area list and the service directory are gone.
    EXPECT_EQ(mgr_->serviceKind(), ServiceKind::File);
    EXPECT_EQ(mgr_->driverSet(), nullptr);
    EXPECT_EQ(mgr_->areaList(), nullptr);
    EXPECT_EQ(mgr_->serviceDir(), nullptr);
}

TEST_F(MailManagerTest, MissingDirectoryIsAFailedOpen) {
    EXPECT_FALSE(mgr_->openFile((dir_ / "gone").string(), false));
    EXPECT_EQ(mgr_->errorText(), "Could not open file/database");
    // The file form fails in the same way when the directory around the file is missing.
    EXPECT_FALSE(mgr_->openFile((dir_ / "gone" / "base.dat").string(), true));
    EXPECT_EQ(mgr_->errorText(), "Could not open file/database");
    EXPECT_EQ(mgr_->serviceDir(), nullptr);
}

// The cases fail at different stages, from recognising the content to opening the reply driver,
// and each must bring back the directory that was current before.
TEST_F(MailManagerTest, FailedOpensLeaveTheWorkingDirectoryAsItWas) {
    struct Case {
        const char* what;
        std::function<bool(MailManager&)> open;
    };
    const Case cases[] = {
        {"unrecognised directory",
         [](MailManager& m) { return m.openFile((fs::current_path() / "plain").string(), false); }},
        {"main driver refuses",
         [this](MailManager& m) {
             testService().openFailure = "bad";
             return m.openFile(servicePath(), false);
         }},
        {"reply driver refuses",
         [this](MailManager& m) {
             testService().replyOpenFailure = "bad reply";
             return m.openFile(servicePath(), false);
         }},
        {"packet that unpacks to nothing",
         [](MailManager& m) { return m.openPacket("empty.zip"); }},
        {"damaged reply information", [](MailManager& m) { return m.openReplyInfo("bad.inf"); }},
        {"demo without its format", [](MailManager& m) { return m.openDemo(); }},
    };
    // Also makes the directory start, which the loop enters before each case and in which the
    // first case looks for "plain".
    dir_.write("start/plain/other", "x");
    dir_.write("packet/empty.zip", "");
    ReplyInfoHeader header;
    header.mode = ARCHIVER_COLLECTION;
    dir_.write("inf/bad.inf", formatReplyInfoHeader(header) + "COLL1:x");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set afresh each round, so a directory left wrong by one case cannot carry over into the
        // next.
        fs::current_path(dir_ / "start");
        EXPECT_FALSE(c.open(*mgr_));
        EXPECT_EQ(fs::current_path(), dir_ / "start");
        // Without this reset the main driver would still refuse in the next case, and the reply
        // driver's refusal would never be reached.
        testService().openFailure.reset();
        testService().replyOpenFailure.reset();
    }
}

TEST_F(MailManagerTest, RelativeServiceDirectoryIsFoundWhereverDriversWent) {
    openService();
    // A stored reply makes the second open unpack a reply packet, which moves the working
    // directory. A relative path looked up after that move would point to the wrong place.
    addReply("Kept", "kept\n");
    ASSERT_TRUE(areas().storeReplyPacket());
    mgr_->close();
    // Opening reads the reply packet in upwork before the service directory is current again.
    fs::current_path(dir_.path());
    ASSERT_TRUE(mgr_->openFile("service", false)) << mgr_->errorText();
    EXPECT_EQ(fs::current_path(), fs::path(servicePath()));
    EXPECT_EQ(areas().letterCount(0), 1);
    // Saving works on the service directory again, so it too depends on the path having been
    // resolved early.
    EXPECT_EQ(mgr_->saveReadStatus(), SaveOutcome::Stored);
}

// The driver's own text replaces the general "Could not open file/database". Of its 100 characters
// the first 79 are kept.
TEST_F(MailManagerTest, DriverTextWinsAndIsCutTo79) {
    testService().openFailure = std::string(100, 'e');
    EXPECT_FALSE(mgr_->openFile(servicePath(), false));
    EXPECT_EQ(mgr_->errorText(), std::string(79, 'e'));
    EXPECT_EQ(mgr_->driverSet(), nullptr);
    // TSDRIVER names the format of an open service, so a failed open must not leave it set.
    EXPECT_EQ(std::getenv("TSDRIVER"), nullptr);
}

// The main driver has opened by then, yet a refusal by the reply driver still fails the whole open
// and passes its text on.
TEST_F(MailManagerTest, ReplyDriverTextStopsTheOpen) {
    testService().replyOpenFailure = "Could not get reply.";
    EXPECT_FALSE(mgr_->openFile(servicePath(), false));
    EXPECT_EQ(mgr_->errorText(), "Could not get reply.");
}

TEST_F(MailManagerTest, ErrorTextIsEmptiedByTheNextOpen) {
    testService().openFailure = "bad";
    EXPECT_FALSE(mgr_->openFile(servicePath(), false));
    testService().openFailure.reset();
    openService();
    EXPECT_EQ(mgr_->errorText(), "");
}

TEST_F(MailManagerTest, EmptyPacketCouldNotBeUncompressed) {
    dir_.write("packet/empty.zip", "");
    EXPECT_FALSE(mgr_->openPacket("empty.zip"));
    EXPECT_EQ(mgr_->errorText(), "Could not uncompress packet");
    EXPECT_EQ(mgr_->serviceKind(), ServiceKind::Packet);
}

TEST_F(MailManagerTest, PacketNamesMustBePlain) {
    EXPECT_FALSE(mgr_->openPacket("../service/test.svc"));
    EXPECT_EQ(mgr_->errorText(), "Could not uncompress packet");
}

TEST_F(MailManagerTest, MissingReplyInformationCannotBeOpened) {
    EXPECT_FALSE(mgr_->openReplyInfo("nothing.inf"));
    EXPECT_EQ(mgr_->errorText(), "Could not open reply information");
    EXPECT_EQ(mgr_->serviceKind(), ServiceKind::ReplyInfo);
}

TEST_F(MailManagerTest, DemoWithoutDemoFormatIsAnErrorInService) {
    // openDemo puts a zero-length demo.pkt into downwork and then looks for a format that
    // recognises it; none of the fixture's formats does.
    EXPECT_FALSE(mgr_->openDemo());
    EXPECT_EQ(mgr_->errorText(), "Error in service");
    EXPECT_EQ(fileSize((dir_ / "downwork" / "demo.pkt").string()), 0);
}

// A format that recognises the zero-length demo marker, as the demo row does.
bool isDemoMarker(const DirList& l, const Options&) {
    const DirList::Entry* e = l.entry("demo.pkt");
    // entry gives null when the file is absent. The size check keeps a real packet of the same
    // name from passing as the marker.
    return e && e->size == 0;
}

TEST_F(MailManagerTest, DemoOpensFromItsMarker) {
    // This table ends with the test while mgr_ lives on in the fixture, so the service is closed
    // before the test returns.
    const FormatEntry formats[] = {{"Demo", isDemoMarker, test::makeTestDrivers, 3}};
    mgr_ = std::make_unique<MailManager>(formats, options_);
    // The manager is new and knows nothing of the fixture's packer until it is set again.
    mgr_->setReplyPacker(&packer_);
    // A leftover from an earlier service; openDemo has to clear downwork before it places the
    // marker.
    dir_.write("downwork/stale", "old");
    ASSERT_TRUE(mgr_->openDemo()) << mgr_->errorText();
    EXPECT_EQ(mgr_->serviceKind(), ServiceKind::Demo);
    EXPECT_FALSE(fs::exists(dir_ / "downwork" / "stale"));
    EXPECT_STREQ(std::getenv("TSDRIVER"), "Demo");
    mgr_->close();
}

TEST_F(MailManagerTest, CloseEndsTheService) {
    openService();
    mgr_->close();
    EXPECT_EQ(mgr_->serviceKind(), ServiceKind::None);
    EXPECT_EQ(mgr_->driverSet(), nullptr);
    EXPECT_EQ(mgr_->areaList(), nullptr);
    EXPECT_EQ(mgr_->serviceDir(), nullptr);
    EXPECT_EQ(options_.get(Opt::PacketName), nullptr);
    EXPECT_EQ(options_.get(Opt::ReplyInfoName), nullptr);
    EXPECT_EQ(mgr_->archiver().mode(), ARCHIVER_NONE);
}

TEST_F(MailManagerTest, SaveReadStatusResults) {
    struct Case {
        const char* name;
        bool writeFails;
        std::optional<std::string> answer;
        SaveOutcome result;
    };
    // With no answer set the test driver writes its status file, unless the write is made to fail.
    // The answer "!changed" comes out as Refused, and an empty one as Stored although nothing is
    // added.
    const Case cases[] = {
        {"NoFile", true, std::nullopt, SaveOutcome::Failed},
        {"Refused", false, std::string("!changed"), SaveOutcome::Refused},
        {"NothingToAdd", false, std::string(""), SaveOutcome::Stored},
        {"Written", false, std::nullopt, SaveOutcome::Stored},
    };
    for (const Case& c : cases) {
        // Both fields are set on every round and before the open, since the drivers take their
        // copy then.
        testService().statusWriteFails = c.writeFails;
        testService().statusAnswer = c.answer;
        openService();
        EXPECT_EQ(mgr_->saveReadStatus(), c.result) << c.name;
        mgr_->close();
    }
}

// With no drivers to ask, each call must return its failure or empty value instead of reaching for
// a driver set that is null.
TEST_F(MailManagerTest, WithoutServiceNothingIsSaved) {
    EXPECT_EQ(mgr_->saveReadStatus(), SaveOutcome::Failed);
    EXPECT_FALSE(mgr_->saveAreaMarks());
    int total = -1, unread = -1;
    EXPECT_FALSE(mgr_->packetCounts(total, unread));
    EXPECT_FALSE(mgr_->isLatin1());
    EXPECT_TRUE(mgr_->bulletins().empty());
}

TEST_F(MailManagerTest, MarkFileNameCutsTheBase) {
    // The base is cut to eight characters: "verylongname" gives "verylong". Called without a name,
    // the function uses the base name of the open service.
    EXPECT_EQ(mgr_->markFileName("verylongname"), "verylong.mrk");
    EXPECT_EQ(mgr_->markFileName("bbs"), "bbs.mrk");
    testService().baseName = "mybbs";
    openService();
    EXPECT_EQ(mgr_->markFileName(), "mybbs.mrk");
}

TEST_F(MailManagerTest, AreaMarksAreWrittenAndReadBack) {
    // Becomes list area 3, so that an unmarked area lies between two marked ones.
    testService().areas.push_back({"3", "THIRD", "Third Area", AREA_ACTIVE, {}});
    openService();
    areas().setCurrent(1);
    areas().setMarked(true);
    areas().setCurrent(3);
    areas().setMarked(true);
    ASSERT_TRUE(mgr_->saveAreaMarks());
    const fs::path marks = dir_ / "inf" / "test.mrk";
    // Marks are kept as area descriptions, one to a line in list order, and not as numbers.
    EXPECT_EQ(dir_.read(marks), "Echo Area\nThird Area\n");
    EXPECT_FALSE(fs::exists(dir_ / "inf" / "test.mr$"));
    mgr_->close();

    openService();
    EXPECT_TRUE(areas().hasFlag(AREA_MARKED, 1));
    EXPECT_FALSE(areas().hasFlag(AREA_MARKED, 2));
    EXPECT_TRUE(areas().hasFlag(AREA_MARKED, 3));
    areas().setCurrent(1);
    areas().setMarked(false);
    ASSERT_TRUE(mgr_->saveAreaMarks());
    // The file is written anew on each save, so a mark taken away does not linger.
    EXPECT_EQ(dir_.read(marks), "Third Area\n");
}

TEST_F(MailManagerTest, NoMarkedAreaRemovesTheMarksFile) {
    // Written before the open, so that the Echo Area starts out marked and the test can take away
    // the last mark.
    dir_.write("inf/test.mrk", "Echo Area\n");
    openService();
    areas().setCurrent(1);
    areas().setMarked(false);
    EXPECT_TRUE(mgr_->saveAreaMarks());
    // With nothing marked the file is removed, not left empty, and the save still counts as a
    // success.
    EXPECT_FALSE(fs::exists(dir_ / "inf" / "test.mrk"));
}

TEST_F(MailManagerTest, MarksMatchWholeDescriptionsWithCase) {
    // "echo area" differs in case and "Echo" is just the start of a description, so neither marks
    // area 1. "Mail Area" matches although its line ends in a carriage return, and the line of 300
    // characters must do no harm.
    dir_.write("inf/test.mrk", "echo area\nMail Area\r\nEcho\n" + std::string(300, 'x') + "\n");
    openService();
    EXPECT_FALSE(areas().hasFlag(AREA_MARKED, 1));
    EXPECT_TRUE(areas().hasFlag(AREA_MARKED, 2));
}

TEST_F(MailManagerTest, PacketCountsLeaveOutPersonalAndReplyAreas) {
    TestArea personal{"PERS", "PERSONAL", "Letters addressed to you", 0x91, {}};
    // Put at the front, the personal area becomes the driver's area 0 and moves the Echo Area to
    // 1, which is the number setRead uses below.
    testService().areas.insert(testService().areas.begin(), personal);
    testService().personalLetters = {{1, 1}, {1, 4}};
    openService();
    mgr_->driverSet()->readStatusOf(mgr_->driverSet()->mainDriver())->setRead(1, 0, true);
    int total = 0, unread = 0;
    ASSERT_TRUE(mgr_->packetCounts(total, unread));
    // The two personal entries are left out; with them the total would be 9. One of the 7 letters
    // was marked read, so 6 are unread.
    EXPECT_EQ(total, 7);
    EXPECT_EQ(unread, 6);
}

TEST_F(MailManagerTest, RepliesAreStoredAndReadBack) {
    openService();
    addReply("First", "one\n");
    addReply("Second", "two two\n");
    EXPECT_EQ(areas().letterCount(0), 2);
    ASSERT_TRUE(areas().storeReplyPacket());
    // Packing passes through upwork, so a successful store has to return to the service directory
    // and leave upwork empty.
    EXPECT_EQ(fs::current_path(), fs::path(servicePath()));
    EXPECT_TRUE(fs::exists(dir_ / "reply" / "test.rpk"));
    EXPECT_TRUE(fs::is_empty(dir_ / "upwork"));
    mgr_->close();

    openService();
    LetterList& replies = openArea(0);
    ASSERT_EQ(replies.count(), 2);
    EXPECT_EQ(replies.header(0).subject(), "First");
    EXPECT_EQ(replies.header(1).subject(), "Second");
    // The reply remembers the area it was written for by its number in the area list, here the
    // Echo Area.
    EXPECT_EQ(replies.header(1).globalArea(), 1);
    replies.setCurrent(1);
    EXPECT_EQ(replies.text(), "two two\n");
}

TEST_F(MailManagerTest, NoRepliesRemoveAStaleReplyPacket) {
    openService();
    addReply("Only", "text\n");
    ASSERT_TRUE(areas().storeReplyPacket());
    ASSERT_TRUE(fs::exists(dir_ / "reply" / "test.rpk"));
    areas().deleteReply(1);
    EXPECT_EQ(areas().letterCount(0), 0);
    EXPECT_TRUE(areas().storeReplyPacket());
    EXPECT_FALSE(fs::exists(dir_ / "reply" / "test.rpk"));
    // The one call belongs to the first store. The second has nothing to pack and removes the old
    // file without asking the packer.
    EXPECT_EQ(packer_.packCalls, 1);
}

// Opening as if there were no replies would let the next store overwrite or remove the file. The
// open fails instead and leaves its bytes alone.
TEST_F(MailManagerTest, DamagedReplyPacketStopsTheOpen) {
    dir_.write("reply/test.rpk", "not a packet");
    EXPECT_FALSE(mgr_->openFile(servicePath(), false));
    EXPECT_EQ(mgr_->errorText(), "Could not open reply file.");
    EXPECT_EQ(dir_.read(dir_ / "reply" / "test.rpk"), "not a packet");
}

// One way for a store to fail. writeFails acts in the reply driver, before anything is packed; the
// other three act in the packer. The name becomes part of the test name, so it may hold just
// letters, digits and underscores.
struct PackFailure {
    const char* name;
    bool writeFails, failPack, leavePartial, lie;
};
const PackFailure kPackFailures[] = {
    {"WriteRepliesFails", true, false, false, false},
    {"ArchiverFails", false, true, false, false},
    {"ArchiverFailsAfterPartialFile", false, true, true, false},
    {"ArchiverClaimsSuccessWithoutFile", false, false, false, true},
};

// Joins the fixture with a row of kPackFailures, so the test below runs once for every row.
class ReplyPacketFailureTest : public MailManagerTest,
                               public ::testing::WithParamInterface<PackFailure> {};

TEST_P(ReplyPacketFailureTest, KeepsThePreviousPacket) {
    const PackFailure& f = GetParam();
    openService();
    addReply("Old", "old text\n");
    ASSERT_TRUE(areas().storeReplyPacket());
    const std::string previous = dir_.read(dir_ / "reply" / "test.rpk");
    // Set after the first store, which has to succeed to give a previous packet worth keeping.
    testService().writeRepliesFails = f.writeFails;
    // The drivers copied the service when they were made; reopen to apply the fault.
    mgr_->close();
    openService();
    addReply("New", "new text\n");
    // Unlike the service's faults, these act at once, because the manager calls this same packer
    // object.
    packer_.failPack = f.failPack;
    packer_.leavePartial = f.leavePartial;
    packer_.lieAboutPack = f.lie;
    EXPECT_FALSE(areas().storeReplyPacket());
    EXPECT_EQ(dir_.read(dir_ / "reply" / "test.rpk"), previous);
    EXPECT_FALSE(fs::exists(dir_ / "reply" / "test.rp$"));
    EXPECT_TRUE(fs::is_empty(dir_ / "upwork"));
    // A failed store must leave upwork and come back to the service directory just as a successful
    // one does.
    EXPECT_EQ(fs::current_path(), fs::path(servicePath()));
}

INSTANTIATE_TEST_SUITE_P(Faults, ReplyPacketFailureTest, ::testing::ValuesIn(kPackFailures),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(MailManagerTest, ReplyPacketIsFoundIgnoringCase) {
    openService();
    addReply("Old", "old text\n");
    ASSERT_TRUE(areas().storeReplyPacket());
    // Needs a file system that tells upper from lower case; on another the last check would find
    // the same file under both names.
    fs::rename(dir_ / "reply" / "test.rpk", dir_ / "reply" / "TEST.RPK");
    mgr_->close();
    openService();
    EXPECT_EQ(areas().letterCount(0), 1);
    addReply("More", "more\n");
    ASSERT_TRUE(areas().storeReplyPacket());
    // The new packet takes the name of the file that was found, so no second packet appears beside
    // it.
    EXPECT_TRUE(fs::exists(dir_ / "reply" / "TEST.RPK"));
    EXPECT_FALSE(fs::exists(dir_ / "reply" / "test.rpk"));
}

// There are no replies, but a changed subscription must reach the packet too, so an empty reply
// area alone does not mean there is nothing to store.
TEST_F(MailManagerTest, OfflineConfigAloneMakesAPacket) {
    openService();
    areas().setCurrent(2);
    areas().toggleAdd(false);
    ASSERT_TRUE(areas().storeReplyPacket());
    EXPECT_TRUE(fs::exists(dir_ / "reply" / "test.rpk"));
    mgr_->close();
    openService();
    EXPECT_TRUE(areas().hasFlag(AREA_ADD, 2));
    EXPECT_FALSE(areas().hasFlag(AREA_ADD, 1));
}

TEST_F(MailManagerTest, ExtraSubscriptionsNeedTheCapability) {
    openService();
    // Starts at -1 to show that the call sets the count to 0 even when it returns false.
    int n = -1;
    EXPECT_FALSE(mgr_->extraSubscription(n));
    EXPECT_EQ(n, 0);
}

}  // namespace
}  // namespace tessa
