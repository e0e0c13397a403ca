// Dot-locks of mailboxes: stale ones judged as mail programs judge them, fresh ones waited for.
#include "drivers/mbox/mbox_lock.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/temp_dir.h"

namespace tessa::mbox {
namespace {

namespace fs = std::filesystem;

TEST(StaleLock, JudgedByAgeAndByItsOwner) {
    struct Case {
        const char* name;
        std::time_t age;
        const char* content;
        bool ownerGone;
        bool stale;
    };
    // A lock's age must exceed kStaleLockSeconds; the limit itself is still fresh. A young lock is
    // stale only if its content is a usable id whose process is gone, so "0", "42x" and a number
    // too large for an id stay fresh even when the callback would answer true.
    const Case cases[] = {
        {"FreshEmpty", 10, "", true, false},
        {"OlderThanFiveMinutes", kStaleLockSeconds + 1, "", false, true},
        {"JustFiveMinutes", kStaleLockSeconds, "", false, false},
        {"OwnerGone", 10, "4242\n", true, true},
        {"OwnerAlive", 10, "4242\n", false, false},
        {"ProcmailZero", 10, "0", true, false},
        {"NotANumber", 10, "42x\n", true, false},
        {"HugeNumber", 10, "99999999999999999999\n", true, false},
    };
    const std::time_t now = 1'000'000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pid_t asked = 0;
        const bool stale = isStaleLock(now - c.age, c.content, now, [&](pid_t pid) {
            asked = pid;
            return c.ownerGone;
        });
        EXPECT_EQ(stale, c.stale);
        // These rows carry a usable id, and 4242 shows that it was parsed and handed to the
        // callback.
        if (std::string(c.name).rfind("Owner", 0) == 0) {
            EXPECT_EQ(asked, 4242);
        }
    }
}

// The id of a process that has ended and been reaped.
pid_t goneProcess() {
    const pid_t pid = ::fork();
    // _exit skips flushing the stdio buffers copied from the parent, so pending test output is not
    // printed twice.
    if (pid == 0) _exit(0);
    ::waitpid(pid, nullptr, 0);
    // Until it is reaped, an ended child still holds its id and would look alive to a signal
    // check.
    return pid;
}

TEST(DotLock, RemovesAStaleLockAndTakesItsPlace) {
    struct Case {
        const char* name;
        std::string content;
        std::time_t age;
    };
    // Each row has a single reason to be stale: a dead owner at age 0, or an age past the limit
    // with no owner named.
    const Case cases[] = {
        {"OwnerGone", std::to_string(goneProcess()) + "\n", 0},
        {"Old", "", kStaleLockSeconds + 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const fs::path box = dir.write("mbox", "From a\n\nx\n");
        const fs::path lock = dir.write("mbox.lock", c.content);
        // UTIME_OMIT leaves the access time alone; only the modification time moves back by the
        // age.
        const struct timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - c.age, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, lock.c_str(), times, 0), 0);
        {
            DotLock held(box);
            EXPECT_EQ(held.state(), DotLock::State::Held);
            EXPECT_EQ(dir.read(lock), std::to_string(::getpid()) + "\n");
        }
        EXPECT_FALSE(fs::exists(lock));
    }
}

TEST(DotLock, WaitsForAFreshLockAndSaysSo) {
    test::TempDir dir;
    const fs::path box = dir.write("mbox", "From a\n\nx\n");
    // A new file naming this running process cannot be judged stale, so waiting is the only way to
    // get the lock.
    const fs::path lock = dir.write("mbox.lock", std::to_string(::getpid()) + "\n");
    // Once told, the other program lets go: the next try gets the lock.
    std::vector<std::string> notices;
    DotLock held(box, {5, [&](const std::string& text) {
                           notices.push_back(text);
                           fs::remove(lock);
                       }});
    EXPECT_EQ(held.state(), DotLock::State::Held);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("Waiting"), std::string::npos);
    // Without time to wait a fresh lock is busy at once, and it stays.
    DotLock other(box);
    // The file now belongs to held, and a failed attempt must not remove a lock it never took.
    EXPECT_EQ(other.state(), DotLock::State::Busy);
    EXPECT_TRUE(fs::exists(lock));
}

}  // namespace
}  // namespace tessa::mbox
