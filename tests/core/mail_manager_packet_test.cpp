// The mail manager with the real Archiver: zip packets, statuses added back into the packet,
// zip reply packets, and stored reply information.
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "app/files.h"

#include "core/archiver.h"
#include "core/collection.h"
#include "core/mail_manager.h"
#include "core/read_status.h"
#include "core/reply_info.h"

#include "tests/support/process.h"
#include "tests/support/service_fixture.h"

namespace tessa {
namespace {

namespace fs = std::filesystem;
using test::shellQuote;

// Fixture for packets handled by the real zip and unzip programs. The constructor sets the
// commands, swaps the fixture's own packer for the Archiver's, and builds packet/mybbs.zip with
// the marker file in it. The tests open that packet through mgr_, change statuses, marks or
// replies, store them, and mostly close and reopen to see what survived on disk. The programs zip,
// unzip and sh must be on the path.
class PacketServiceTest : public test::ServiceTest {
  protected:
    PacketServiceTest() {
        // With -o unzip overwrites without asking, so no prompt can hold up a test; -j drops
        // directory parts in both commands, so files land flat.
        options_.set(Opt::zipUncompress, "unzip -o -j -qq");
        options_.set(Opt::zipCompress, "zip -j -q");
        mgr_->setReplyPacker(nullptr);  // the Archiver's own
        packet_ = (dir_ / "packet" / "mybbs.zip").string();
        zip(packet_, {(dir_ / "service" / test::TEST_MARKER).string()});
        // The time is set last, since writing the archive gives it the current time.
        setFileTime(packet_, kPacketTime);
    }

    // Returns void because ASSERT_EQ needs it. A failed assertion leaves just this helper, and the
    // caller goes on. Zip adds to an archive that already exists, so a new one needs an unused
    // name.
    static void zip(const std::string& archive, std::initializer_list<std::string> files) {
        std::string line = "zip -j -q " + shellQuote(archive);
        for (const std::string& f : files) line += " " + shellQuote(f);
        ASSERT_EQ(test::runProcess(line).status, 0);
    }

    // With -Z1 unzip prints bare member names, one to a line in archive order, so a test can
    // compare the whole output.
    std::string listing(const std::string& archive) {
        return test::runProcess("unzip -Z1 " + shellQuote(archive)).output;
    }

    // Looked up anew on each call, because closing ends the driver set; a reference kept from
    // before a close must not be used after the reopen. A service has to be open.
    ReadStatus& store() {
        return *mgr_->driverSet()->readStatusOf(mgr_->driverSet()->mainDriver());
    }

    // Lies in the past, so a packet rewritten without its time being put back would show the
    // current time instead.
    static constexpr std::time_t kPacketTime = 1700000000;
    std::string packet_;
};

TEST_F(PacketServiceTest, OpensAZipPacket) {
    ASSERT_TRUE(mgr_->openPacket("mybbs.zip")) << mgr_->errorText();
    EXPECT_EQ(mgr_->serviceKind(), ServiceKind::Packet);
    EXPECT_EQ(mgr_->packetTime(), kPacketTime);
    EXPECT_STREQ(options_.get(Opt::PacketName), "mybbs.zip");
    EXPECT_EQ(mgr_->archiver().archiveType(), ARCHIVE_ZIP);
    EXPECT_EQ(fs::current_path(), fs::path(dir_ / "downwork"));
    EXPECT_EQ(areas().count(), 3);
}

// The archive unpacks without trouble but lacks the marker file, so the open gets as far as
// recognising the content and stops there.
TEST_F(PacketServiceTest, UnknownContentIsNotRecognised) {
    const std::string other = (dir_ / "packet" / "other.zip").string();
    dir_.write("readme.txt", "hello");
    zip(other, {(dir_ / "readme.txt").string()});
    EXPECT_FALSE(mgr_->openPacket("other.zip"));
    EXPECT_EQ(mgr_->errorText(), "Packet type not recognized");
}

TEST_F(PacketServiceTest, DamagedArchiveCouldNotBeUncompressed) {
    // The text starts with the zip signature, so it looks like a zip from its first bytes, but
    // nothing after them can be unpacked.
    dir_.write("packet/broken.zip", "PK\x03\x04 this is not a zip archive");
    EXPECT_FALSE(mgr_->openPacket("broken.zip"));
    EXPECT_EQ(mgr_->errorText(), "Could not uncompress packet");
}

TEST_F(PacketServiceTest, StatusFileIsAddedToThePacketWhichKeepsItsTime) {
    ASSERT_TRUE(mgr_->openPacket("mybbs.zip"));
    // The status store counts the main driver's own areas, without the reply area that leads the
    // area list: area 0 here is area 1 of areas().
    store().setRead(0, 3, true);
    EXPECT_EQ(mgr_->saveReadStatus(), SaveOutcome::Stored);
    EXPECT_NE(listing(packet_).find("test.sts"), std::string::npos);
    // Adding a member rewrites the archive, so its old time has to be put back afterwards.
    EXPECT_EQ(fileTime(packet_), kPacketTime);
    mgr_->close();

    ASSERT_TRUE(mgr_->openPacket("mybbs.zip"));
    EXPECT_TRUE(store().isRead(0, 3));
    // Five letters were unread and letter 3 was marked read, which leaves 4.
    EXPECT_EQ(store().unreadCount(0), 4);
}

TEST_F(PacketServiceTest, FailedPacketUpdateIsNotReportedAsStored) {
    ASSERT_TRUE(mgr_->openPacket("mybbs.zip"));
    const std::string before = dir_.read(packet_);
    // The command false ignores the arguments added to it and exits with 1, so the update fails
    // without the archive being touched. The byte comparison below then shows that the manager
    // left it alone too.
    options_.set(Opt::zipCompress, "false");
    store().setRead(0, 3, true);
    EXPECT_EQ(mgr_->saveReadStatus(), SaveOutcome::Failed);
    EXPECT_EQ(dir_.read(packet_), before);
}

TEST_F(PacketServiceTest, RepliesGoIntoAZipReplyPacket) {
    ASSERT_TRUE(mgr_->openPacket("mybbs.zip"));
    dir_.write("work/r1", "my reply\n");
    // The last argument is the length of the text in bytes: "my reply\n" has 9. It has to change
    // along with the text written above.
    areas().addReply(2, "Me", "Fred", "Re: hello", 1, 0, nullptr, std::nullopt, std::nullopt,
                     (dir_ / "work" / "r1").string(), 9);
    ASSERT_TRUE(areas().storeReplyPacket());
    const std::string replyPacket = (dir_ / "reply" / "test.rpk").string();
    EXPECT_EQ(archiveTypeOfFile(replyPacket), ARCHIVE_ZIP);
    EXPECT_NE(listing(replyPacket).find(test::TEST_REPLY_FILE), std::string::npos);
    mgr_->close();

    ASSERT_TRUE(mgr_->openPacket("mybbs.zip"));
    // Area 0 is the reply area, which lists the replies read back from the packet.
    LetterList& replies = openArea(0);
    ASSERT_EQ(replies.count(), 1);
    EXPECT_EQ(replies.header().to(), "Fred");
    EXPECT_EQ(replies.text(), "my reply\n");
}

// No reply is written here; the changed subscription alone produces the OFFLINE file. A pattern
// such as *.* would miss that name, and the flag would be lost at the next open.
TEST_F(PacketServiceTest, FilesWithoutADotGoIntoTheReplyPacket) {
    ASSERT_TRUE(mgr_->openPacket("mybbs.zip"));
    areas().setCurrent(2);
    areas().toggleAdd(false);
    ASSERT_TRUE(areas().storeReplyPacket());
    EXPECT_NE(listing((dir_ / "reply" / "test.rpk").string()).find("OFFLINE"), std::string::npos);
    mgr_->close();
    ASSERT_TRUE(mgr_->openPacket("mybbs.zip"));
    EXPECT_TRUE(areas().hasFlag(AREA_ADD, 2));
}

// The names in DIRECTORY, sorted.
std::vector<std::string> namesIn(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(directory))
        names.push_back(e.path().filename().string());
    // Directory iteration has no fixed order; sorting lets tests compare against an exact list,
    // which also catches files left over.
    std::sort(names.begin(), names.end());
    return names;
}

// Runs BODY in a child process and returns the signal that ended it (0 when it exited).
int signalEndingChild(const std::function<void()>& body) {
    // The child works on a copy of memory, so options changed in BODY stay unchanged in the
    // parent, while changes to files are seen by both. A failed fork or wait gives -1, which
    // matches no signal.
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        body();
        // _exit skips the exit handlers and does not flush output buffers copied from the parent,
        // which would otherwise print twice.
        _exit(0);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

TEST_F(PacketServiceTest, ReplyPacketSurvivesAKillWhileTheNewOneIsMade) {
    ASSERT_TRUE(mgr_->openPacket("mybbs.zip"));
    dir_.write("work/r1", "first\n");
    areas().addReply(1, "Me", "A", "one", 0, 0, nullptr, std::nullopt, std::nullopt,
                     (dir_ / "work" / "r1").string(), 6);
    ASSERT_TRUE(areas().storeReplyPacket());
    const std::string replyPacket = (dir_ / "reply" / "test.rpk").string();
    const std::string before = dir_.read(replyPacket);
    dir_.write("work/r2", "second\n");
    areas().addReply(1, "Me", "B", "two", 0, 0, nullptr, std::nullopt, std::nullopt,
                     (dir_ / "work" / "r2").string(), 7);

    // The archiver leaves half an archive, then the program dies, as on a hang-up while the
    // failure box waits.
    const int killed = signalEndingChild([&] {
        // getpid runs in the child, so the script below kills the child and not the test program.
        // The environment carries the number because the script's direct parent may be another
        // shell.
        setenv("TESSA_TEST_PID", std::to_string(getpid()).c_str(), 1);
        // The Archiver appends its arguments to the command, so the first one, the archive to
        // make, becomes $0 of the script.
        options_.set(Opt::zipCompress,
                     "sh -c 'echo partial > \"$0\"; kill -9 \"$TESSA_TEST_PID\"'");
        areas().storeReplyPacket();
    });
    // Had the store returned normally, the child would have exited and the result would be 0.
    ASSERT_EQ(killed, SIGKILL);
    EXPECT_EQ(dir_.read(replyPacket), before);
    mgr_->close();

    // The next run finds the old replies and stores without leaving the killed run's files.
    ASSERT_TRUE(mgr_->openPacket("mybbs.zip"));
    LetterList& replies = openArea(0);
    // Just "first" is back: "second" was never packed, and the old packet was still whole.
    ASSERT_EQ(replies.count(), 1);
    EXPECT_EQ(replies.text(), "first\n");
    letters_.reset();
    ASSERT_TRUE(areas().storeReplyPacket());
    EXPECT_EQ(namesIn(dir_ / "reply"), std::vector<std::string>{"test.rpk"});
}

// The older packet holds one reply and the newer one two, so the number of replies offered tells
// which file was read.
TEST_F(PacketServiceTest, BackupLeftByAnEarlierRunIsTakenOnlyWithoutItsPacket) {
    ASSERT_TRUE(mgr_->openPacket("mybbs.zip"));
    dir_.write("work/r1", "older\n");
    areas().addReply(1, "Me", "A", "one", 0, 0, nullptr, std::nullopt, std::nullopt,
                     (dir_ / "work" / "r1").string(), 6);
    ASSERT_TRUE(areas().storeReplyPacket());
    const fs::path reply = dir_ / "reply";
    const std::string olderPacket = dir_.read((reply / "test.rpk").string());
    dir_.write("work/r2", "newer\n");
    areas().addReply(1, "Me", "B", "two", 0, 0, nullptr, std::nullopt, std::nullopt,
                     (dir_ / "work" / "r2").string(), 6);
    ASSERT_TRUE(areas().storeReplyPacket());
    const std::string newerPacket = dir_.read((reply / "test.rpk").string());
    mgr_->close();

    struct Case {
        const char* what;
        bool withPacket;  // test.rpk beside the backup test.rp$
        int replies;      // replies offered at the next open
    };
    for (const Case& c : {Case{"backup alone", false, 1}, Case{"backup and packet", true, 2}}) {
        SCOPED_TRACE(c.what);
        // Clears the packet left by the stores above or by the previous round; removing a missing
        // file is no error.
        fs::remove(reply / "test.rpk");
        dir_.write("reply/test.rp$", olderPacket);
        if (c.withPacket) dir_.write("reply/test.rpk", newerPacket);
        ASSERT_TRUE(mgr_->openPacket("mybbs.zip"));
        EXPECT_EQ(openArea(0).count(), c.replies);
        letters_.reset();
        ASSERT_TRUE(areas().storeReplyPacket());
        // A successful store also clears the backup, so the second open below can read nothing but
        // test.rpk.
        EXPECT_EQ(namesIn(reply), std::vector<std::string>{"test.rpk"});
        mgr_->close();
        ASSERT_TRUE(mgr_->openPacket("mybbs.zip"));
        EXPECT_EQ(openArea(0).count(), c.replies);
        letters_.reset();
        mgr_->close();
    }
}

TEST_F(PacketServiceTest, FailingCompressKeepsTheOldReplyPacket) {
    ASSERT_TRUE(mgr_->openPacket("mybbs.zip"));
    dir_.write("work/r1", "first\n");
    areas().addReply(1, "Me", "A", "one", 0, 0, nullptr, std::nullopt, std::nullopt,
                     (dir_ / "work" / "r1").string(), 6);
    ASSERT_TRUE(areas().storeReplyPacket());
    const std::string replyPacket = (dir_ / "reply" / "test.rpk").string();
    const std::string before = dir_.read(replyPacket);
    // Writes a partial file to the archive path in $0 and then reports failure. Unlike the kill
    // above, the program lives on and has to clean up itself.
    options_.set(Opt::zipCompress, "sh -c 'echo partial > \"$0\"; exit 1'");
    dir_.write("work/r2", "second\n");
    areas().addReply(1, "Me", "B", "two", 0, 0, nullptr, std::nullopt, std::nullopt,
                     (dir_ / "work" / "r2").string(), 7);
    EXPECT_FALSE(areas().storeReplyPacket());
    EXPECT_EQ(dir_.read(replyPacket), before);
    EXPECT_FALSE(fs::exists(dir_ / "reply" / "test.rp$"));
}

TEST_F(PacketServiceTest, LeavingWritesExactlyStatusesMarksAndReplies) {
    ASSERT_TRUE(mgr_->openPacket("mybbs.zip"));
    // Gives the status file something to record; the mark and the reply below do the same for the
    // other two stores.
    openArea(1).markRead();
    areas().setCurrent(2);
    areas().setMarked(true);
    dir_.write("work/r1", "reply\n");
    areas().addReply(2, "Me", "Fred", "Re: hello", 1, 0, nullptr, std::nullopt, std::nullopt,
                     (dir_ / "work" / "r1").string(), 6);
    letters_.reset();
    EXPECT_EQ(mgr_->saveReadStatus(), SaveOutcome::Stored);
    EXPECT_TRUE(mgr_->saveAreaMarks());
    EXPECT_TRUE(areas().storeReplyPacket());
    mgr_->close();

    EXPECT_EQ(namesIn(dir_ / "packet"), std::vector<std::string>{"mybbs.zip"});
    // The whole listing is compared: the marker from the start, then the added status file, and
    // nothing else.
    EXPECT_EQ(listing(packet_), "test.svc\ntest.sts\n");
    EXPECT_EQ(namesIn(dir_ / "inf"), std::vector<std::string>{"test.mrk"});
    EXPECT_EQ(namesIn(dir_ / "reply"), std::vector<std::string>{"test.rpk"});
    EXPECT_TRUE(fs::is_empty(dir_ / "upwork"));
    EXPECT_TRUE(fs::is_empty(dir_ / "infwork"));
}

// Fixture for stored reply information: a header followed by a collection of files, built by hand
// instead of by closing a packet.
class ReplyInfoServiceTest : public test::ServiceTest {
  protected:
    // Writes inf/NAME: a header in collection mode and a collection of FILES from infwork.
    void writeInf(const std::string& name, std::initializer_list<std::string> files) {
        ReplyInfoHeader header;
        header.mode = ARCHIVER_COLLECTION;
        header.replyExtension = "rpk";
        const std::string path = (dir_ / "inf" / name).string();
        dir_.write("inf/" + name, formatReplyInfoHeader(header));
        std::vector<CollectionEntry> entries;
        for (const std::string& f : files) {
            dir_.write("infwork/" + f, "content of " + f);
            // The entry needs the size on disk, so the file is written first.
            entries.push_back({f, fileSize((dir_ / "infwork" / f).string())});
        }
        ASSERT_TRUE(writeCollection((dir_ / "infwork").string(), entries, path));
        // Set after the last write, which would otherwise leave the current time on the file.
        setFileTime(path, kInfTime);
    }
    static constexpr std::time_t kInfTime = 1600000000;
};

TEST_F(ReplyInfoServiceTest, OpensWithTheInfTimeOnEveryFile) {
    writeInf("test.inf", {test::TEST_MARKER, "control.dat"});
    ASSERT_TRUE(mgr_->openReplyInfo("test.inf")) << mgr_->errorText();
    EXPECT_EQ(mgr_->serviceKind(), ServiceKind::ReplyInfo);
    EXPECT_STREQ(options_.get(Opt::ReplyInfoName), "test.inf");
    EXPECT_EQ(mgr_->archiver().mode(), ARCHIVER_COLLECTION);
    // The unpacked files take the time of the inf file, not the time of unpacking.
    for (const char* f : {test::TEST_MARKER, "control.dat"})
        EXPECT_EQ(fileTime((dir_ / "downwork" / f).string()), kInfTime) << f;
}

TEST_F(ReplyInfoServiceTest, UnrecognisedContentIsCorrupt) {
    // The collection itself is sound but has no marker file, hence "corrupt"; a collection that
    // cannot be read gives the other text, as in the next test.
    writeInf("other.inf", {"control.dat"});
    EXPECT_FALSE(mgr_->openReplyInfo("other.inf"));
    EXPECT_EQ(mgr_->errorText(), "Reply information is corrupt");
}

TEST_F(ReplyInfoServiceTest, DamagedCollectionCannotBeOpened) {
    ReplyInfoHeader header;
    header.mode = ARCHIVER_COLLECTION;
    // The header is well formed, so the failure comes from the text behind it.
    dir_.write("inf/bad.inf", formatReplyInfoHeader(header) + "COLL5:garbage");
    EXPECT_FALSE(mgr_->openReplyInfo("bad.inf"));
    EXPECT_EQ(mgr_->errorText(), "Could not open reply information");
}

}  // namespace
}  // namespace tessa
