// Safe rewrites of a mailbox: in place, locks, delivery meanwhile, changes, full disks, faults.
#include "drivers/mbox/mbox_rewrite.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <sched.h>
#include <signal.h>
#include <string>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/read_status.h"

#include "drivers/mapped_file.h"
#include "drivers/mbox/mbox_index.h"
#include "drivers/mbox/mbox_lock.h"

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

// What the driver keeps of a mailbox it read: MAP split into INDEX.
ReadMailbox readAs(const MappedFile& map, const MailboxIndex& index) {
    return {map.state(), &index, headerFingerprint(map.data(), index, index.letters.size())};
}

// Reads PATH, marks every letter read and rewrites it; EXPECTED gets the planned new content.
RewriteResult markAllRead(const std::string& path, std::string* expected = nullptr,
                          const RewritePlaces& places = {}) {
    MappedFile map;
    if (!map.open(path)) return {Kind::Failed, "cannot map", {}};
    const MailboxIndex index = splitMailbox(map.data());
    const std::vector<int> statuses(index.letters.size(), STATUS_READ);
    if (expected)
        *expected = applyRewritePlan(map.data(), planStatusRewrite(map.data(), index, statuses));
    return rewriteMailbox(path, readAs(map, index), statuses, places);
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

TEST(MailboxRewrite, RewritesInPlaceKeepingInodeAndMode) {
    test::TempDir dir;
    const auto path = dir.write("mbox", makeMailbox(5));
    ::chmod(path.c_str(), 0640);
    const ino_t before = inodeOf(path);
    std::string expected;
    const RewriteResult r = markAllRead(path, &expected);
    EXPECT_EQ(r.kind, Kind::Saved) << r.message;
    EXPECT_EQ(dir.read(path), expected);
    EXPECT_EQ(inodeOf(path), before);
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
    MappedFile map;
    ASSERT_TRUE(map.open(path));
    const MailboxIndex index = splitMailbox(map.data());
    ASSERT_EQ(index.letters.size(), 3u);
    const std::vector<int> statuses = {0, STATUS_READ, 0};
    const RewriteResult r = rewriteMailbox(path, readAs(map, index), statuses, {});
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

// Appends TEXT to the file P.
void append(const fs::path& p, const std::string& text) {
    const int fd = ::open(p.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
}

// Overwrites the first occurrence of WHAT in the file P with WITH, in place.
void overwrite(const fs::path& p, const std::string& what, const std::string& with) {
    std::string text = readFile(p);
    const std::size_t at = text.find(what);
    ASSERT_NE(at, std::string::npos);
    const int fd = ::open(p.c_str(), O_WRONLY);
    ASSERT_EQ(::pwrite(fd, with.data(), with.size(), static_cast<off_t>(at)),
              static_cast<ssize_t>(with.size()));
    ::close(fd);
}

TEST(MailboxRewrite, MailThatCameMeanwhileIsKept) {
    struct Change {
        const char* name;
        std::function<void(const fs::path&)> apply;
    };
    const Change changes[] = {
        {"NewMailAppended", [](const fs::path& p) { append(p, "From new\n\nhi\n"); }},
        {"TwoLettersAppended",
         [](const fs::path& p) { append(p, "From new\nStatus: O\n\nhi\n\nFrom two\n\nho\n"); }},
        {"OnlyTouched",
         [](const fs::path& p) {
             struct timespec times[2] = {{0, UTIME_OMIT}, {12345, 0}};
             ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
         }},
        // Another program put a same-sized copy in place: the letters read are all there.
        {"ReplacedByACopy",
         [](const fs::path& p) {
             fs::copy_file(p, p.string() + ".x");
             fs::rename(p.string() + ".x", p);
         }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string text = makeMailbox(3);
        const auto path = dir.write("mbox", text);
        MappedFile map;
        ASSERT_TRUE(map.open(path));
        const MailboxIndex index = splitMailbox(map.data());
        const std::vector<int> statuses(index.letters.size(), STATUS_READ);
        const std::string expected =
            applyRewritePlan(text, planStatusRewrite(text, index, statuses));
        const ReadMailbox read = readAs(map, index);
        c.apply(path);
        const std::string tail = dir.read(path).substr(text.size());
        const RewriteResult r = rewriteMailbox(path, read, statuses, {});
        EXPECT_EQ(r.kind, Kind::Saved) << r.message;
        EXPECT_EQ(dir.read(path), expected + tail);
        EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"mbox"});
    }
}

TEST(MailboxRewrite, LeavesAMailboxChangedInsideWhatWasReadAlone) {
    struct Change {
        const char* name;
        std::function<void(const fs::path&)> apply;
    };
    const Change changes[] = {
        // Another reader saved its own statuses over the same bytes.
        {"StatusEditedInPlace", [](const fs::path& p) { overwrite(p, "Status: O", "Status: R"); }},
        {"SubjectEditedInPlace", [](const fs::path& p) { overwrite(p, "letter 1", "letter X"); }},
        {"Shortened", [](const fs::path& p) { fs::resize_file(p, fs::file_size(p) - 20); }},
        {"FirstLetterRemoved",
         [](const fs::path& p) {
             const std::string text = readFile(p);
             std::ofstream(p, std::ios::binary | std::ios::trunc)
                 << text.substr(text.find("\nFrom ") + 1) << "From pad\n\n"
                 << std::string(200, 'p') << "\n";
         }},
        {"Removed", [](const fs::path& p) { fs::remove(p); }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const auto path = dir.write("mbox", makeMailbox(3));
        MappedFile map;
        ASSERT_TRUE(map.open(path));
        const MailboxIndex index = splitMailbox(map.data());
        const std::vector<int> statuses(index.letters.size(), STATUS_READ);
        // Taken now, as the driver takes it at open: the mapping shows edits made later.
        const ReadMailbox read = readAs(map, index);
        c.apply(path);
        const std::string afterChange = fs::exists(path) ? dir.read(path) : "";
        EXPECT_TRUE(map.changedOnDisk());
        const RewriteResult r = rewriteMailbox(path, read, statuses, {});
        EXPECT_EQ(r.kind, Kind::Changed);
        EXPECT_NE(r.message.find(fs::exists(path) ? "changed on disk" : "gone"), std::string::npos)
            << r.message;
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
    RewritePlaces places;
    places.copyDirectory = saveDir.path().string();
    const RewriteResult r = markAllRead(path, &expected, places);
    EXPECT_EQ(r.kind, Kind::Saved) << r.message;
    EXPECT_EQ(dir.read(path), expected);
    EXPECT_EQ(inodeOf(path), before);
    EXPECT_TRUE(filesIn(saveDir.path()).empty());
    // Status lines of the size the new ones take are replaced in place, without any copy.
    const std::string saved = dir.read(path);
    {
        MappedFile map;
        ASSERT_TRUE(map.open(path));
        const MailboxIndex index = splitMailbox(map.data());
        const std::vector<int> unread(index.letters.size(), 0);
        const std::string back =
            applyRewritePlan(map.data(), planStatusRewrite(map.data(), index, unread));
        const RewriteResult patched = rewriteMailbox(path, readAs(map, index), unread, {});
        EXPECT_EQ(patched.kind, Kind::Saved) << patched.message;
        EXPECT_TRUE(patched.inPlace);
        EXPECT_EQ(dir.read(path), back);
        EXPECT_EQ(back.size(), saved.size());
    }
    // A rewrite that moves letters has no safe copy without another directory: nothing is
    // written.
    const std::string fresh = makeMailbox(3);
    dir.write(name, fresh);
    const RewriteResult refused = markAllRead(path);
    EXPECT_EQ(refused.kind, Kind::Failed);
    EXPECT_NE(refused.message.find("unchanged"), std::string::npos) << refused.message;
    EXPECT_EQ(dir.read(path), fresh);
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
int expectUntouched(const fs::path& path, const std::string& before) {
    const RewriteResult r = markAllRead(path);
    if (r.kind != Kind::Failed) return 10;
    if (!r.keptCopy.empty()) return 11;
    if (readFile(path) != before) return 12;
    if (filesIn(path.parent_path()).size() != 1) return 13;
    if (r.message.find("unchanged") == std::string::npos) return 14;
    return 0;
}

TEST(MailboxRewrite, FileSizeLimitLeavesTheMailboxWhole) {
    test::TempDir dir;
    const std::string text = makeMailbox(200);
    const auto path = dir.write("mbox", text);
    const int status = inChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{text.size() + 100, text.size() + 100};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 20;
        return expectUntouched(path, text);
    });
    EXPECT_EQ(status, 0);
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
    // Either the copy beside the mailbox does not fit, or (a name too long for copies beside
    // it, so they go to a directory elsewhere) the mailbox cannot grow.
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "copies elsewhere" : "copies beside");
        test::TempDir dir;
        test::TempDir elsewhere;
        const int status = inChild([&] {
            if (::unshare(CLONE_NEWNS) != 0) return 77;
            if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 77;
            if (::mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=256k") != 0) return 77;
            const fs::path mailbox = dir.path() / (inPlace ? std::string(251, 'm') : "mbox");
            const std::string text = fillWithMailbox(mailbox, makeMailbox(1200, 120));
            if (text.empty()) return 21;
            RewritePlaces places;
            places.copyDirectory = elsewhere.path().string();
            const RewriteResult r = markAllRead(mailbox, nullptr, places);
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
    MappedFile map;
    ASSERT_TRUE(map.open(path));
    const MailboxIndex index = splitMailbox(map.data());
    const std::vector<int> statuses(index.letters.size(), STATUS_READ);
    // Written before the rewrite starts: a killed rewrite must still leave this content behind.
    std::ofstream(std::string(path) + ".expected", std::ios::binary)
        << applyRewritePlan(map.data(), planStatusRewrite(map.data(), index, statuses));
    const RewriteResult r = rewriteMailbox(path, readAs(map, index), statuses, {});
    std::printf("kind=%d\ncopy=%s\nmessage=%s\n", static_cast<int>(r.kind), r.keptCopy.c_str(),
                r.message.c_str());
}

std::string selfPath() {
    std::error_code ec;
    return fs::read_symlink("/proc/self/exe", ec).string();
}

// Runs the rewrite helper over PATH under strace with the injection INJECT on writes to PATH.
test::ProcessResult rewriteUnderFault(const fs::path& path, const char* inject) {
    const std::string command =
        "TESSA_MBOX_FAULT_PATH=" + test::shellQuote(path) + " strace -f -qq -o /dev/null -P " +
        test::shellQuote(path) + " -e trace=pwrite64 -e inject=" + inject + " " +
        test::shellQuote(selfPath()) +
        " --gtest_filter=MailboxRewriteFaultHelper.RewriteUnderInjectedFault";
    // An inner shell reports the killed process into the captured output.
    return test::runProcess("sh -c " + test::shellQuote(command));
}

TEST(MailboxRewrite, InjectedWriteFaultsKeepTheOriginal) {
    if (test::runProcess("strace -V").status != 0) GTEST_SKIP() << "strace is not installed";
    enum class Outcome { Restored, Destroyed, Killed };
    struct Fault {
        const char* name;
        const char* inject;
        Outcome outcome;
        const char* message;
    };
    const Fault faults[] = {
        {"FirstWriteFails", "pwrite64:error=ENOSPC:when=1", Outcome::Restored,
         "No space left on device; the mailbox is unchanged."},
        {"SecondWriteFails", "pwrite64:error=EIO:when=2", Outcome::Restored,
         "Input/output error; the mailbox is unchanged."},
        {"PuttingTheOriginalBackFailsToo", "pwrite64:error=EIO:when=2+", Outcome::Destroyed, ""},
        // Killed before its first byte: the mailbox is as it was. Killed later: it is damaged,
        // which the next start sees.
        {"KilledAtFirstWrite", "pwrite64:signal=SIGKILL:when=1", Outcome::Killed, ""},
        {"KilledAtSecondWrite", "pwrite64:signal=SIGKILL:when=2", Outcome::Killed,
         "Interrupted save damaged the mail file"},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.name);
        test::TempDir dir;
        // Big enough for several 1 MiB pieces of copying back.
        const std::string text = makeMailbox(12000, 300);
        const auto path = dir.write("mbox", text);
        const test::ProcessResult run = rewriteUnderFault(path, f.inject);
        const std::string expected = readFile(path.string() + ".expected");
        ASSERT_FALSE(expected.empty()) << run.output;
        fs::remove(path.string() + ".expected");
        EXPECT_TRUE(run.output.find("kind=0") == std::string::npos) << run.output;
        const fs::path original = originalCopyPath(path);
        switch (f.outcome) {
            case Outcome::Restored:
                EXPECT_NE(run.output.find(std::string("message=") + f.message), std::string::npos)
                    << run.output;
                EXPECT_EQ(readFile(path), text);
                EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"mbox"});
                break;
            case Outcome::Destroyed:
                EXPECT_NE(run.output.find("copy=" + original.string()), std::string::npos)
                    << run.output;
                EXPECT_NE(run.output.find("It certainly is destroyed now!"), std::string::npos);
                EXPECT_NE(run.output.find("stored as:\n\n       " + original.string()),
                          std::string::npos);
                EXPECT_EQ(readFile(original), text);
                EXPECT_FALSE(fs::exists(dir / "mbox.lock"));
                break;
            case Outcome::Killed:
                // A killed rewrite leaves its lock file, the complete new content and the
                // complete original.
                EXPECT_EQ(readFile(original), text);
                EXPECT_EQ(readFile(newCopyPath(path)), expected);
                EXPECT_TRUE(fs::exists(dir / "mbox.lock"));
                if (*f.message) {
                    const Result<void> left = clearInterruptedRewrite(path, "");
                    ASSERT_FALSE(left.ok());
                    const std::string& why = left.error().text;
                    EXPECT_NE(why.find(f.message), std::string::npos) << why;
                    EXPECT_NE(why.find("original beside it: mbox.tsorig"), std::string::npos)
                        << why;
                    EXPECT_EQ(readFile(original), text);
                } else {
                    EXPECT_EQ(readFile(path), text);
                    EXPECT_TRUE(clearInterruptedRewrite(path, "").ok());
                    EXPECT_FALSE(fs::exists(original));
                    EXPECT_FALSE(fs::exists(newCopyPath(path)));
                }
                break;
        }
    }
}

// A mailbox like makeMailbox's whose letters carry the status lines a save writes for STATUS
// (not unread: makeMailbox's letters are unread already and would keep their old lines).
std::string savedMailbox(int count, std::size_t body, int status) {
    const std::string text = makeMailbox(count, body);
    const MailboxIndex index = splitMailbox(text);
    const std::vector<int> statuses(index.letters.size(), status);
    return applyRewritePlan(text, planStatusRewrite(text, index, statuses));
}

TEST(MailboxRewrite, StatusLinesOfTheSameSizeAreReplacedInPlaceWithoutCopies) {
    test::TempDir dir;
    const auto path = dir.write("mbox", savedMailbox(50, 40, STATUS_READ));
    const ino_t before = inodeOf(path);
    MappedFile map;
    ASSERT_TRUE(map.open(path));
    const MailboxIndex index = splitMailbox(map.data());
    std::vector<int> statuses(index.letters.size(), STATUS_READ);
    for (std::size_t i = 0; i < statuses.size(); i += 3) statuses[i] = STATUS_REPLIED;
    const std::string expected =
        applyRewritePlan(map.data(), planStatusRewrite(map.data(), index, statuses));
    // A copy directory that cannot be written shows that no copy is made.
    RewritePlaces places;
    places.copyDirectory = (dir / "missing").string();
    const RewriteResult r = rewriteMailbox(path, readAs(map, index), statuses, places);
    EXPECT_EQ(r.kind, Kind::Saved) << r.message;
    EXPECT_EQ(dir.read(path), expected);
    EXPECT_EQ(inodeOf(path), before);
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"mbox"});
    // What a later save compares with: the mailbox's state now and its letters' fingerprint.
    ASSERT_TRUE(r.inPlace);
    struct stat now {};
    ASSERT_EQ(::stat(path.c_str(), &now), 0);
    EXPECT_TRUE(sameFileState(r.state, now));
    EXPECT_EQ(r.fingerprint, headerFingerprint(expected, index, index.letters.size()));
}

TEST(MailboxRewrite, InjectedWriteFaultsInAnInPlaceSaveLeaveEveryLetterWhole) {
    if (test::runProcess("strace -V").status != 0) GTEST_SKIP() << "strace is not installed";
    enum class Outcome { Restored, Partly, Killed };
    struct Fault {
        const char* name;
        const char* inject;
        Outcome outcome;
        const char* message;
    };
    const Fault faults[] = {
        {"FirstWriteFails", "pwrite64:error=ENOSPC:when=1", Outcome::Restored,
         "No space left on device; the mailbox is unchanged."},
        {"SecondWriteFails", "pwrite64:error=EIO:when=2", Outcome::Restored,
         "Input/output error; the mailbox is unchanged."},
        {"PuttingTheOldBytesBackFailsToo", "pwrite64:error=EIO:when=2+", Outcome::Partly,
         "Input/output error; some statuses were saved, every letter is whole."},
        {"KilledAtSecondWrite", "pwrite64:signal=SIGKILL:when=2", Outcome::Killed, ""},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.name);
        test::TempDir dir;
        // Big enough for several writes of runs of patches.
        const std::string text = savedMailbox(12000, 300, STATUS_REPLIED);
        const auto path = dir.write("mbox", text);
        const test::ProcessResult run = rewriteUnderFault(path, f.inject);
        const std::string expected = readFile(path.string() + ".expected");
        ASSERT_FALSE(expected.empty()) << run.output;
        fs::remove(path.string() + ".expected");
        ASSERT_EQ(expected.size(), text.size());
        const std::string now = readFile(path);
        if (f.outcome == Outcome::Restored) {
            EXPECT_EQ(now, text);
        } else {
            // Each letter whole, with its old or its new status lines, and some of both.
            ASSERT_EQ(now.size(), text.size());
            const MailboxIndex before = splitMailbox(text), after = splitMailbox(now);
            ASSERT_EQ(after.letters.size(), before.letters.size());
            std::size_t saved = 0;
            for (std::size_t i = 0; i < after.letters.size(); ++i) {
                const MailboxLetter& l = after.letters[i];
                EXPECT_EQ(l.endOffset, before.letters[i].endOffset);
                const std::string_view letter(now.data() + l.fromLineOffset,
                                              l.endOffset - l.fromLineOffset);
                if (letter == std::string_view(expected).substr(l.fromLineOffset, letter.size()))
                    ++saved;
                else
                    ASSERT_EQ(letter,
                              std::string_view(text).substr(l.fromLineOffset, letter.size()));
            }
            EXPECT_GT(saved, 0u);
            EXPECT_LT(saved, after.letters.size());
        }
        if (*f.message) {
            EXPECT_NE(run.output.find(std::string("message=") + f.message), std::string::npos)
                << run.output;
        }
        EXPECT_TRUE(run.output.find("kind=0") == std::string::npos) << run.output;
        // No copies are made; a killed save leaves only its lock file, which goes at the next
        // start with nothing to report.
        if (f.outcome == Outcome::Killed) {
            EXPECT_TRUE(fs::exists(dir / "mbox.lock"));
            EXPECT_TRUE(clearInterruptedRewrite(path, "").ok());
            fs::remove(dir / "mbox.lock");
        }
        EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"mbox"});
    }
}

// The ways delivery agents lock a mailbox before appending a letter.
enum class Deliverer { FcntlOnly, DotLockThenFcntl, FlockOnly, Procmail };

// The system call a process PID is in now (its number, as /proc shows it), or -1.
long currentSyscall(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    return in >> number ? number : -1;
}

// Waits until PID sits in the system call NUMBER (blocked on a lock, or sleeping before it
// tries a lock again), or has ended. False when it ended or took longer than half a minute.
bool waitUntilIn(pid_t pid, long number) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until) {
        if (currentSyscall(pid) == number) return true;
        if (::waitpid(pid, nullptr, WNOHANG) == pid) return false;
        std::this_thread::yield();
    }
    return false;
}

// Appends LETTER to MAILBOX as the delivery agent KIND would, in a child process that is
// already waiting for the mailbox's locks when this returns. The child exits 0 when it
// delivered.
pid_t startDelivery(const fs::path& mailbox, Deliverer kind, const std::string& letter,
                    const fs::path& work) {
    if (kind == Deliverer::Procmail) {
        const fs::path rc = work / "procmailrc";
        const fs::path in = work / "letter";
        std::ofstream(rc) << "LOCKSLEEP=1\n:0:\n" << mailbox.string() << "\n";
        std::ofstream(in, std::ios::binary) << letter;
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int fd = ::open(in.c_str(), O_RDONLY);
            ::dup2(fd, 0);
            ::execlp("procmail", "procmail", "-m", rc.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // procmail finds the lock file ours and sleeps before it tries again.
        EXPECT_TRUE(waitUntilIn(pid, SYS_clock_nanosleep));
        return pid;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The descriptors of the saving process would carry its locks into this one.
        ::close_range(3, ~0u, 0);
        const std::string lockName = mailbox.string() + ".lock";
        if (kind == Deliverer::DotLockThenFcntl) {
            while (::open(lockName.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644) < 0) {
                if (errno != EEXIST) _exit(2);
                const timespec pause{0, 20'000'000};
                ::nanosleep(&pause, nullptr);
            }
        }
        const int fd = ::open(mailbox.c_str(), O_WRONLY | O_APPEND);
        if (fd < 0) _exit(3);
        if (kind == Deliverer::FlockOnly) {
            if (::flock(fd, LOCK_EX) != 0) _exit(4);
        } else {
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            if (::fcntl(fd, F_SETLKW, &lock) != 0) _exit(4);
        }
        if (::write(fd, letter.data(), letter.size()) != static_cast<ssize_t>(letter.size()))
            _exit(5);
        ::close(fd);
        if (kind == Deliverer::DotLockThenFcntl) ::unlink(lockName.c_str());
        _exit(0);
    }
    const long waitsIn = kind == Deliverer::FlockOnly          ? SYS_flock
                         : kind == Deliverer::DotLockThenFcntl ? SYS_clock_nanosleep
                                                               : SYS_fcntl;
    EXPECT_TRUE(waitUntilIn(pid, waitsIn));
    return pid;
}

TEST(MailboxRewrite, MailDeliveredDuringTheSaveIsKept) {
    struct Case {
        const char* name;
        Deliverer kind;
    };
    const Case cases[] = {
        {"FcntlOnly", Deliverer::FcntlOnly},
        {"DotLockThenFcntl", Deliverer::DotLockThenFcntl},
        {"FlockOnly", Deliverer::FlockOnly},
        {"Procmail", Deliverer::Procmail},
    };
    const std::string letter =
        "From agent@example.org Tue Jan  7 10:00:00 2003\nFrom: agent@example.org\n"
        "Subject: delivered meanwhile\n\nnew letter\n\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.kind == Deliverer::Procmail && test::runProcess("command -v procmail").status != 0)
            GTEST_SKIP() << "procmail is not installed";
        test::TempDir dir;
        test::TempDir work;
        const std::string text = makeMailbox(20);
        const auto path = dir.write("mbox", text);
        pid_t agent = -1;
        RewritePlaces places;
        places.whileLocked = [&] { agent = startDelivery(path, c.kind, letter, work.path()); };
        std::string expected;
        const RewriteResult r = markAllRead(path, &expected, places);
        EXPECT_EQ(r.kind, Kind::Saved) << r.message;
        ASSERT_GT(agent, 0);
        int status = -1;
        ASSERT_EQ(::waitpid(agent, &status, 0), agent);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        // The statuses are saved and the letter follows them in the one mailbox there is.
        const std::string now = dir.read(path);
        EXPECT_EQ(now.substr(0, expected.size()), expected);
        EXPECT_EQ(now.substr(expected.size(), letter.size()), letter);
        EXPECT_EQ(splitMailbox(now).letters.size(), 21u);
        EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"mbox"});
    }
}

}  // namespace
}  // namespace tessa::mbox
