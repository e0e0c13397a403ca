// Safe rewrites of a mailbox: rename or in place, locks, changes meanwhile, full disks, faults.
#include "drivers/mbox/mailbox_rewrite.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <sched.h>
#include <signal.h>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/read_status.h"

#include "drivers/mbox/mailbox_index.h"
#include "drivers/mbox/mailbox_lock.h"
#include "drivers/mbox/mapped_mailbox.h"

#include "tests/support/mbox_builder.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace tessa::mbox {
namespace {

using Kind = RewriteResult::Kind;
namespace fs = std::filesystem;

// A mailbox of COUNT letters, all unread ("Status: O"), with bodies of about BODY bytes.
std::string makeMailbox(int count, std::size_t body = 40) {
    test::MboxBuilder b;
    for (int i = 0; i < count; ++i) {
        b.add("user" + std::to_string(i) + "@example.org", "letter " + std::to_string(i),
              std::string(body, 'a' + i % 26) + "\nFrom the body", "O");
    }
    return b.text();
}

// Reads PATH, marks every letter read and rewrites it; EXPECTED gets the planned new content.
RewriteResult markAllRead(const std::string& path, std::string* expected = nullptr,
                          const RewritePlaces& places = {}) {
    MappedMailbox map;
    if (!map.open(path)) return {Kind::Failed, "cannot map", {}};
    const MailboxIndex index = splitMailbox(map.data());
    const std::vector<int> statuses(index.letters.size(), STATUS_READ);
    if (expected)
        *expected = applyRewritePlan(map.data(), planStatusRewrite(map.data(), index, statuses));
    return rewriteMailbox(path, map.data(), map.state(), index, statuses, places);
}

std::vector<std::string> filesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ino_t inodeOf(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(MailboxRewrite, ReplacesByRenameKeepingMode) {
    test::TempDir dir;
    const auto path = dir.write("mbox", makeMailbox(5));
    ::chmod(path.c_str(), 0640);
    const ino_t before = inodeOf(path);
    std::string expected;
    const RewriteResult r = markAllRead(path, &expected);
    EXPECT_EQ(r.kind, Kind::Saved) << r.message;
    EXPECT_EQ(dir.read(path), expected);
    EXPECT_NE(inodeOf(path), before);
    EXPECT_EQ(fs::status(path).permissions(), fs::perms(0640));
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"mbox"});
}

TEST(MailboxRewrite, CopiesBackInPlaceWhenTheMailboxHasTwoNames) {
    for (const bool grow : {true, false}) {
        SCOPED_TRACE(grow ? "grows" : "shrinks");
        test::TempDir dir;
        std::string text = makeMailbox(5);
        if (!grow) {
            // Long old status lines: the new content is shorter.
            for (std::size_t at = 0; (at = text.find("Status: O\n", at)) != std::string::npos;) {
                text.replace(at, 10, "Status: O with a long old comment\nX-Status: and more\n");
                at += 20;
            }
        }
        const auto path = dir.write("mbox", text);
        fs::create_hard_link(path, dir / "other-name");
        const ino_t before = inodeOf(path);
        std::string expected;
        const RewriteResult r = markAllRead(path, &expected);
        EXPECT_EQ(r.kind, Kind::Saved) << r.message;
        EXPECT_EQ(grow, expected.size() > text.size());
        EXPECT_EQ(dir.read(path), expected);
        EXPECT_EQ(dir.read(dir / "other-name"), expected);
        EXPECT_EQ(inodeOf(path), before);
        EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"mbox", "other-name"}));
    }
}

TEST(MailboxRewrite, InPlaceWhenReplacingIsNotAllowed) {
    test::TempDir dir;
    const auto path = dir.write("mbox", makeMailbox(3));
    const ino_t before = inodeOf(path);
    std::string expected;
    const RewriteResult r = markAllRead(path, &expected, {"", false});
    EXPECT_EQ(r.kind, Kind::Saved) << r.message;
    EXPECT_EQ(dir.read(path), expected);
    EXPECT_EQ(inodeOf(path), before);
}

TEST(MailboxRewrite, NothingToChangeWritesNothing) {
    test::TempDir dir;
    const auto path = dir.write("mbox", "From a\nStatus: RO\n\nx\n");
    const ino_t before = inodeOf(path);
    const RewriteResult r = markAllRead(path);
    EXPECT_EQ(r.kind, Kind::Saved);
    EXPECT_EQ(inodeOf(path), before);
    EXPECT_EQ(dir.read(path), "From a\nStatus: RO\n\nx\n");
}

TEST(MailboxRewrite, RefusesARewriteThatWouldMergeLetters) {
    // A Content-Length that is stale now but lands on letter c once letter b grows.
    std::string text;
    for (std::size_t length = 0; length < 100; ++length) {
        text = "From a\nContent-Length: " + std::to_string(length) +
               "\n\nx\n\nFrom b\n\ny\n\nFrom c\n\nz\n";
        if (text.find("\n\n") + 2 + length ==
            text.find("From c") + statusLines(STATUS_READ, "\n").size())
            break;
    }
    test::TempDir dir;
    const auto path = dir.write("mbox", text);
    MappedMailbox map;
    ASSERT_TRUE(map.open(path));
    const MailboxIndex index = splitMailbox(map.data());
    ASSERT_EQ(index.letters.size(), 3u);
    const std::vector<int> statuses = {0, STATUS_READ, 0};
    const RewriteResult r = rewriteMailbox(path, map.data(), map.state(), index, statuses, {});
    EXPECT_EQ(r.kind, Kind::Failed);
    EXPECT_TRUE(r.keptCopy.empty());
    EXPECT_EQ(dir.read(path), text);
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"mbox"});
}

TEST(MailboxRewrite, RefusesWhileTheDotLockExists) {
    test::TempDir dir;
    const std::string text = makeMailbox(3);
    const auto path = dir.write("mbox", text);
    dir.write("mbox.lock", "");
    const RewriteResult r = markAllRead(path);
    EXPECT_EQ(r.kind, Kind::Locked);
    EXPECT_EQ(dir.read(path), text);
    EXPECT_TRUE(fs::exists(dir / "mbox.lock"));  // another program's lock stays
}

TEST(MailboxRewrite, RefusesWhileAnotherProgramHoldsAnFcntlLock) {
    test::TempDir dir;
    const std::string text = makeMailbox(3);
    const auto path = dir.write("mbox", text);
    // A classic process-owned record lock, as delivery agents take; it conflicts with our
    // open-file-description lock even inside one process.
    const int fd = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(fd, F_SETLK, &lock), 0);
    const RewriteResult r = markAllRead(path);
    ::close(fd);
    EXPECT_EQ(r.kind, Kind::Locked);
    EXPECT_EQ(dir.read(path), text);
    EXPECT_FALSE(fs::exists(dir / "mbox.lock"));  // our own lock file is gone again
}

TEST(MailboxRewrite, LeavesAMailboxThatChangedAlone) {
    struct Change {
        const char* name;
        std::function<void(const fs::path&)> apply;
    };
    const Change changes[] = {
        {"NewMailAppended",
         [](const fs::path& p) {
             const int fd = ::open(p.c_str(), O_WRONLY | O_APPEND);
             ASSERT_EQ(::write(fd, "From new\n\nhi\n", 13), 13);
             ::close(fd);
         }},
        {"Touched",
         [](const fs::path& p) {
             struct timespec times[2] = {{0, UTIME_OMIT}, {12345, 0}};
             ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
         }},
        {"Replaced",
         [](const fs::path& p) {
             fs::copy_file(p, p.string() + ".x");
             fs::rename(p.string() + ".x", p);
         }},
        {"Removed", [](const fs::path& p) { fs::remove(p); }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const auto path = dir.write("mbox", makeMailbox(3));
        MappedMailbox map;
        ASSERT_TRUE(map.open(path));
        const MailboxIndex index = splitMailbox(map.data());
        const std::vector<int> statuses(index.letters.size(), STATUS_READ);
        c.apply(path);
        const std::string afterChange = fs::exists(path) ? dir.read(path) : "";
        EXPECT_TRUE(map.changedOnDisk());
        const RewriteResult r = rewriteMailbox(path, map.data(), map.state(), index, statuses, {});
        EXPECT_EQ(r.kind, Kind::Changed);
        if (fs::exists(path)) {
            EXPECT_EQ(dir.read(path), afterChange);
        }
        EXPECT_FALSE(fs::exists(dir / "mbox.lock"));
        EXPECT_EQ(filesIn(dir.path()).size(), fs::exists(path) ? 1u : 0u);
    }
}

TEST(MailboxRewrite, LongNameGoesOnWithoutDotLockAndCopiesElsewhere) {
    // A mailbox name of 251 bytes leaves no room for ".lock" or a copy's suffix: the rewrite
    // goes on under the fcntl lock alone, with its copy in the other directory, in place.
    test::TempDir dir;
    test::TempDir saveDir;
    const std::string name(251, 'm');
    const auto path = dir.write(name, makeMailbox(3));
    EXPECT_EQ(DotLock(path).state(), DotLock::State::Unavailable);
    const ino_t before = inodeOf(path);
    std::string expected;
    const RewriteResult r = markAllRead(path, &expected, {saveDir.path().string(), true});
    EXPECT_EQ(r.kind, Kind::Saved) << r.message;
    EXPECT_EQ(dir.read(path), expected);
    EXPECT_EQ(inodeOf(path), before);
    EXPECT_TRUE(filesIn(saveDir.path()).empty());
    // Without another directory there is no safe copy, so nothing is written.
    const std::string now = dir.read(path);
    MappedMailbox map;
    ASSERT_TRUE(map.open(path));
    const MailboxIndex index = splitMailbox(map.data());
    const std::vector<int> unread(index.letters.size(), 0);
    const RewriteResult refused = rewriteMailbox(path, map.data(), map.state(), index, unread, {});
    EXPECT_EQ(refused.kind, Kind::Failed);
    EXPECT_NE(refused.message.find("unchanged"), std::string::npos) << refused.message;
    EXPECT_EQ(dir.read(path), now);
}

// Runs BODY in a child process and returns its exit status (-1 when it did not exit).
int inChild(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) _exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The checks of a failed rewrite, as an exit status for inChild: 0 when the mailbox is byte for
// byte as before and nothing else was left behind, else a number saying what went wrong.
int expectUntouched(const fs::path& path, const std::string& before, bool inPlace) {
    const RewriteResult r = markAllRead(path, nullptr, {"", !inPlace});
    if (r.kind != Kind::Failed) return 10;
    if (!r.keptCopy.empty()) return 11;
    if (readFile(path) != before) return 12;
    if (filesIn(path.parent_path()).size() != 1) return 13;
    if (r.message.find("unchanged") == std::string::npos) return 14;
    return 0;
}

TEST(MailboxRewrite, FileSizeLimitLeavesTheMailboxWhole) {
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place" : "by rename");
        test::TempDir dir;
        const std::string text = makeMailbox(200);
        const auto path = dir.write("mbox", text);
        const int status = inChild([&] {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{text.size() + 100, text.size() + 100};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 20;
            return expectUntouched(path, text, inPlace);
        });
        EXPECT_EQ(status, 0);
    }
}

// Fills the file system holding PATH with TEXT as far as it fits, cut after the last letter
// that fit whole; returns what the file holds, empty when nothing fit.
std::string fillWithMailbox(const fs::path& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t w = ::write(fd, text.data() + written, text.size() - written);
        if (w <= 0) break;
        written += static_cast<std::size_t>(w);
    }
    ::close(fd);
    const std::size_t last = text.rfind("\nFrom ", written);
    if (last == std::string::npos || last + 1 > written) return {};
    if (::truncate(path.c_str(), static_cast<off_t>(last + 1)) != 0) return {};
    return text.substr(0, last + 1);
}

TEST(MailboxRewrite, FullFileSystemLeavesTheMailboxWhole) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    // By rename the copy beside the mailbox does not fit. In place (a name too long for a copy
    // beside it, so the copy goes to a directory elsewhere) the mailbox cannot grow.
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place" : "by rename");
        test::TempDir dir;
        test::TempDir elsewhere;
        const int status = inChild([&] {
            if (::unshare(CLONE_NEWNS) != 0) return 77;
            if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 77;
            if (::mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=256k") != 0) return 77;
            const fs::path mailbox = dir.path() / (inPlace ? std::string(251, 'm') : "mbox");
            const std::string text = fillWithMailbox(mailbox, makeMailbox(1200, 120));
            if (text.empty()) return 21;
            const RewriteResult r =
                markAllRead(mailbox, nullptr, {elsewhere.path().string(), true});
            int rc = 0;
            if (r.kind != Kind::Failed || !r.keptCopy.empty()) rc = 10;
            if (readFile(mailbox) != text) rc = 12;
            if (filesIn(dir.path()).size() != 1 || !filesIn(elsewhere.path()).empty()) rc = 13;
            if (r.message.find("No space left") == std::string::npos) rc = 14;
            ::umount(dir.path().c_str());
            return rc;
        });
        if (status == 77) GTEST_SKIP() << "cannot mount a tmpfs here";
        EXPECT_EQ(status, 0);
    }
}

// Runs the rewrite of the mailbox named by TESSA_MBOX_FAULT_PATH and prints its outcome; the
// test below starts this under strace, which makes writes to that mailbox fail.
TEST(MailboxRewriteFaultHelper, RewriteUnderInjectedFault) {
    const char* path = std::getenv("TESSA_MBOX_FAULT_PATH");
    if (!path) GTEST_SKIP() << "runs only under strace from InjectedWriteFaults";
    MappedMailbox map;
    ASSERT_TRUE(map.open(path));
    const MailboxIndex index = splitMailbox(map.data());
    const std::vector<int> statuses(index.letters.size(), STATUS_READ);
    // Written before the rewrite starts: a killed rewrite must still leave this content behind.
    std::ofstream(std::string(path) + ".expected", std::ios::binary)
        << applyRewritePlan(map.data(), planStatusRewrite(map.data(), index, statuses));
    const RewriteResult r =
        rewriteMailbox(path, map.data(), map.state(), index, statuses, {"", false});
    std::printf("kind=%d\ncopy=%s\nmessage=%s\n", static_cast<int>(r.kind), r.keptCopy.c_str(),
                r.message.c_str());
}

std::string selfPath() {
    std::error_code ec;
    return fs::read_symlink("/proc/self/exe", ec).string();
}

TEST(MailboxRewrite, InjectedWriteFaultsKeepACompleteCopy) {
    if (test::runProcess("strace -V").status != 0) GTEST_SKIP() << "strace is not installed";
    struct Fault {
        const char* name;
        const char* inject;
        bool killed;
    };
    const Fault faults[] = {
        {"FirstWriteFails", "pwrite64:error=ENOSPC:when=1", false},
        {"SecondWriteFails", "pwrite64:error=EIO:when=2", false},
        {"KilledAtFirstWrite", "pwrite64:signal=SIGKILL:when=1", true},
        {"KilledAtSecondWrite", "pwrite64:signal=SIGKILL:when=2", true},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.name);
        test::TempDir dir;
        // Big enough for several 1 MiB pieces of copying back.
        const std::string text = makeMailbox(12000, 300);
        const auto path = dir.write("mbox", text);
        const std::string command =
            "TESSA_MBOX_FAULT_PATH=" + test::shellQuote(path) + " strace -f -qq -o /dev/null -P " +
            test::shellQuote(path) + " -e trace=pwrite64 -e inject=" + f.inject + " " +
            test::shellQuote(selfPath()) +
            " --gtest_filter=MailboxRewriteFaultHelper.RewriteUnderInjectedFault";
        // An inner shell reports the killed process into the captured output.
        const test::ProcessResult run = test::runProcess("sh -c " + test::shellQuote(command));
        const std::string expected = readFile(path.string() + ".expected");
        ASSERT_FALSE(expected.empty()) << run.output;
        // The copy is the one file besides the mailbox and the helper's own output.
        std::string copy;
        for (const std::string& name : filesIn(dir.path())) {
            if (name.rfind("mbox.ts", 0) == 0) copy = (dir.path() / name).string();
        }
        ASSERT_FALSE(copy.empty()) << run.output;
        EXPECT_EQ(readFile(copy), expected);
        EXPECT_TRUE(run.output.find("kind=0") == std::string::npos) << run.output;
        if (!f.killed) {
            EXPECT_NE(run.output.find("copy=" + copy), std::string::npos) << run.output;
            EXPECT_NE(run.output.find("It certainly is destroyed now!"), std::string::npos);
            EXPECT_NE(run.output.find("stored as:\n\n       " + copy), std::string::npos);
            EXPECT_FALSE(fs::exists(dir / "mbox.lock"));
        } else {
            // A killed rewrite leaves its lock file; the copy is complete all the same.
            EXPECT_TRUE(fs::exists(dir / "mbox.lock"));
        }
    }
}

}  // namespace
}  // namespace tessa::mbox
