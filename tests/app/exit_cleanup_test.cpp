// Leaving the program: the work directory is removed on a normal exit, a fatal error and the
// terminating signals, without touching anything outside it.
#include "app/exit_cleanup.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/fatal_error.h"
#include "app/options.h"
#include "app/remove_tree.h"

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace tessa::test {
namespace {

namespace fs = std::filesystem;

// A work tree as a hostile packet could leave it: dot files, nested and unreadable
// directories, and links that point outside the tree.
void fillHostileTree(const TempDir& dir, const fs::path& work) {
    dir.write("outside/precious.txt", "keep");
    // Makes the work directory itself as well when the caller has not, as in the tests that pass a
    // path not yet there.
    fs::create_directories(work / "downwork" / "sub" / "deeper");
    std::ofstream(work / "downwork" / ".hidden") << "x";
    std::ofstream(work / "downwork" / "sub" / "deeper" / "f") << "x";
    // A removal that went through this link would delete the file outside the tree, which is what
    // the callers check for afterwards.
    fs::create_directory_symlink(dir.path() / "outside", work / "downwork" / "link-to-dir");
    fs::create_symlink(dir.path() / "outside" / "precious.txt", work / "downwork" / "link-to-file");
    fs::create_directory(work / "downwork" / "locked");
    std::ofstream(work / "downwork" / "locked" / "f") << "x";
    // Must follow the write of the file inside. With no permissions left the directory cannot be
    // listed or emptied by an ordinary user until its mode is changed again.
    chmod((work / "downwork" / "locked").c_str(), 0);
}

TEST(RemoveTree, RemovesEverythingBelowWithoutFollowingLinks) {
    TempDir dir;
    fs::path work = dir.path() / "work";
    fillHostileTree(dir, work);
    EXPECT_TRUE(removeTree(work.c_str()));
    // symlink_status looks at the entry itself; plain exists would follow a link and report a
    // dangling one as gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(work)));
    EXPECT_EQ(dir.read("outside/precious.txt"), "keep");
}

TEST(RemoveTree, ALinkInPlaceOfTheTreeIsRemovedItselfOnly) {
    TempDir dir;
    dir.write("outside/precious.txt", "keep");
    fs::create_directory_symlink(dir.path() / "outside", dir.path() / "work");
    // The path given is itself a link to a directory with content, so the right result is one
    // removed link and an untouched target.
    EXPECT_TRUE(removeTree((dir.path() / "work").c_str()));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "work")));
    EXPECT_EQ(dir.read("outside/precious.txt"), "keep");
}

// Runs start-up in a child with its own user directory, reports the work directory through a
// pipe, then waits to be signalled.
class SignalCleanup : public testing::TestWithParam<int> {};

// The restorer takes no arguments, so the descriptor reaches it through this variable. The signal
// test sets it in the child only, the fatal error test in the process that EXPECT_EXIT starts.
int restoredMarkerFd = -1;
void markRestored() {
    // write is among the calls permitted inside a signal handler, unlike stdio, so this can serve
    // as a restorer whatever the way out.
    [[maybe_unused]] ssize_t n = write(restoredMarkerFd, "R", 1);
}

TEST_P(SignalCleanup, RestoresScreenAndRemovesWorkDirectory) {
    TempDir dir;
    dir.write("home/tessa.rc", "work: " + (dir.path() / "work").string() + "\n");
    fs::create_directory(dir.path() / "work");
    // Stands for the user's own data in the configured directory, next to the directory that the
    // program makes there for itself.
    dir.write("work/users-file", "mine");
    int toParent[2];
    ASSERT_EQ(pipe(toParent), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(toParent[0]);
        setenv("TESSA", (dir.path() / "home").c_str(), 1);
        // Keeps what start-up prints in the child out of the test's output; the pipe is a separate
        // descriptor and is not affected.
        std::freopen("/dev/null", "w", stdout);
        restoredMarkerFd = toParent[1];
        installSignalCleanup();
        setScreenRestorer(markRestored);
        Options store;
        store.startUp();
        store.get(Opt::upwork);  // made on first use, like a run that packs replies
        fillHostileTree(dir, store.get(Opt::work));
        std::string path = std::string(store.get(Opt::work)) + "\n";
        // Sent last, after the handlers are installed and the tree is filled: the parent sends its
        // signal once it has the line, so anything done later might not happen.
        [[maybe_unused]] ssize_t n = write(toParent[1], path.data(), path.size());
        // pause returns after a handler has run, so the loop keeps the child here until a signal
        // ends it.
        for (;;) pause();
    }
    // The parent has to give up its own write end, or the second read loop below would never see
    // the end of the pipe after the child is gone.
    close(toParent[1]);
    std::string reported;
    char c;
    while (read(toParent[0], &c, 1) == 1 && c != '\n') reported += c;
    // An empty line means that the child ended before reporting, and the checks below would then
    // look at the wrong path.
    ASSERT_FALSE(reported.empty());
    EXPECT_TRUE(fs::is_directory(fs::path(reported) / "upwork"));
    kill(pid, GetParam());
    int status = 0;
    waitpid(pid, &status, 0);
    // The pipe now holds only what was written after the path. Comparing all of it with a single
    // "R" also shows that the restorer did not run twice.
    std::string rest;
    while (read(toParent[0], &c, 1) == 1) rest += c;
    close(toParent[0]);

    // The child must die of the signal itself and not exit with a status, so that whoever started
    // it can tell what ended it.
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), GetParam());
    EXPECT_EQ(rest, "R");  // the screen restorer ran
    EXPECT_FALSE(fs::exists(fs::symlink_status(reported)));
    EXPECT_EQ(dir.read("work/users-file"), "mine");
    EXPECT_EQ(dir.read("outside/precious.txt"), "keep");
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalCleanup, testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& testInfo) {
                             return testInfo.param == SIGTERM  ? "SIGTERM"
                                    : testInfo.param == SIGINT ? "SIGINT"
                                                               : "SIGHUP";
                         });

TEST(FatalError, RestoresScreenRemovesWorkDirectoryPrintsAndExitsWithOne) {
    TempDir dir;
    fs::path work = dir.path() / "ts-work";
    fillHostileTree(dir, work);
    fs::path marker = dir.path() / "restored";
    // The statement runs in a child process, so the restorer and directory registered there do not
    // reach the test program. Its effects are therefore checked through the file system, and the
    // message through the child's standard error.
    EXPECT_EXIT(
        {
            restoredMarkerFd = open(marker.c_str(), O_WRONLY | O_CREAT, 0600);
            setScreenRestorer(markRestored);
            registerWorkDirectory(work.string());
            fatalError("Invalid area.");
        },
        testing::ExitedWithCode(1), testing::EndsWith("\nError: Invalid area.\n\n"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(work)));
    // Exactly one letter: the restorer ran, and ran once.
    EXPECT_EQ(dir.read(marker), "R");
    EXPECT_EQ(dir.read("outside/precious.txt"), "keep");
}

TEST(OptionsStore, DestructorRemovesOnlyTheWorkDirectoryItMade) {
    TempDir dir;
    dir.write("home/tessa.rc", "work: " + (dir.path() / "work").string() + "\n");
    dir.write("work/users-file", "mine");
    std::string work;
    // Holds back what start-up prints until the matching call below, which throws the text away.
    testing::internal::CaptureStdout();
    {
        test::ScopedEnv tessa("TESSA", (dir.path() / "home").c_str());
        Options store;
        store.startUp();
        // Copied into a string of its own, because the store is gone when the path is checked
        // after the block.
        work = store.get(Opt::work);
        EXPECT_EQ(fs::path(work).parent_path(), dir.path() / "work");
        EXPECT_EQ(fs::path(work).filename().string().substr(0, 2), "ts");
        // Asking for each path is also what creates the directory, so this leaves all three for
        // the destructor to remove.
        for (Opt id : {Opt::downwork, Opt::upwork, Opt::infwork})
            EXPECT_TRUE(fs::is_directory(store.get(id)));
        fillHostileTree(dir, work);
    }
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(fs::exists(fs::symlink_status(work)));
    EXPECT_EQ(dir.read("work/users-file"), "mine");
    EXPECT_EQ(dir.read("outside/precious.txt"), "keep");
}

// Removing a directory costs milliseconds on some file systems: a run that never unpacks or packs
// anything leaves nothing below the work directory, and a path asked for is there to be used.
TEST(OptionsStore, WorkSubdirectoriesAreMadeWhenFirstAskedFor) {
    TempDir dir;
    dir.write("home/tessa.rc", "work: " + (dir.path() / "work").string() + "\n");
    fs::create_directory(dir.path() / "work");
    testing::internal::CaptureStdout();
    test::ScopedEnv tessa("TESSA", (dir.path() / "home").c_str());
    Options store;
    store.startUp();
    const fs::path work = store.get(Opt::work);
    // Start-up has made the work directory but nothing in it; reading its path does not create the
    // others.
    EXPECT_TRUE(fs::is_empty(work));
    const std::string upwork = store.get(Opt::upwork);
    EXPECT_EQ(fs::path(upwork), work / "upwork");
    EXPECT_TRUE(fs::is_directory(upwork));
    EXPECT_FALSE(fs::exists(work / "downwork"));
    // text must create the directory just as get does, since either can be the first to ask.
    EXPECT_EQ(store.text(Opt::infwork), (work / "infwork").string());
    EXPECT_TRUE(fs::is_directory(work / "infwork"));
    // A path set by hand is the caller's: nothing is made for it.
    store.set(Opt::downwork, (dir.path() / "elsewhere").c_str());
    EXPECT_FALSE(fs::exists(store.get(Opt::downwork)));
    store.removeWorkDirectory();
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(fs::exists(fs::symlink_status(work)));
    // Asking again after the removal still gives a path but does not make the directory anew,
    // which would leave something behind on the way out.
    EXPECT_FALSE(fs::exists(store.get(Opt::upwork)));
}

}  // namespace
}  // namespace tessa::test
