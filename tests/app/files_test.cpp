// Files: sharing modes through open-file-description locks, line reading, copies, lookups.
#include "app/files.h"

#include <fcntl.h>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/temp_dir.h"

namespace tessa::test {
namespace {

namespace fs = std::filesystem;

// Exercises the file helpers on real files in a temporary directory made anew for each test.
// Opening comes first: which modes are accepted, which pairs of modes exclude each other, and how
// long a lock lasts, within one process and across a fork. The rest covers line reading, copying,
// renaming, lookup, emptying a directory, and times and sizes. A wrong mode ends the program,
// while a missing or locked file gives an empty pointer that the caller must check.
class BadMode : public testing::TestWithParam<const char*> {};

TEST_P(BadMode, EndsTheProgram) {
    TempDir dir;
    std::string path = dir.write("f", "x").string();
    // A wrong mode is a programming mistake and not a condition to handle, so no pointer comes
    // back. The file exists, which leaves the mode as the only reason to stop.
    EXPECT_EXIT(openShared(path, GetParam()), testing::ExitedWithCode(1),
                testing::EndsWith("\nError: Wrong file mode.\n\n"));
}

// The accepted modes have at most one lock letter, then r, an optional + and one of b or t. "rbt"
// has both endings, "r" has neither, and "xXrb" and "xxrb" have two lock letters.
INSTANTIATE_TEST_SUITE_P(Modes, BadMode,
                         testing::Values("rbt", "r", "wb", "xXrb", "rb+q", "b", "xxrb"));

TEST(OpenShared, OpensExistingFilesOnlyInEveryModeUsed) {
    TempDir dir;
    std::string path = dir.write("f", "data").string();
    for (const char* mode : {"rb", "rt", "xrb", "xrt", "Xr+b", "Xr+t"}) {
        // The pointer closes the file at the end of each round, which releases its lock; otherwise
        // the Xr+b round would block the Xr+t one.
        FilePtr f = openShared(path, mode);
        ASSERT_TRUE(f) << mode;
        char buf[5] = {};
        EXPECT_EQ(std::fread(buf, 1, 4, f.get()), 4u) << mode;
        EXPECT_STREQ(buf, "data");
    }
    // Even a mode that allows writing must not create the file.
    EXPECT_FALSE(openShared((dir.path() / "missing").string(), "Xr+b"));
    EXPECT_FALSE(fs::exists(dir.path() / "missing"));
}

// The first file stays open in mode held while the second open asks for wanted; granted tells
// whether that one must succeed.
struct LockCase {
    const char* held;
    const char* wanted;
    bool granted;
};

void PrintTo(const LockCase& c, std::ostream* os) {
    *os << c.held << " then " << c.wanted;
}

class SharingModes : public testing::TestWithParam<LockCase> {};

// Two opens in one process are two open file descriptions: with OFD locks they conflict just
// as two instances of the program would.
TEST_P(SharingModes, ConflictBetweenOpenDescriptions) {
    TempDir dir;
    std::string path = dir.write("base", "data").string();
    FilePtr first = openShared(path, GetParam().held);
    ASSERT_TRUE(first);
    FilePtr second = openShared(path, GetParam().wanted);
    EXPECT_EQ(static_cast<bool>(second), GetParam().granted);
}

// X locks exclusively and x shares with other x holders. A mode without a letter takes no part in
// locking, so plain rb succeeds even while Xr+b is held.
INSTANTIATE_TEST_SUITE_P(Modes, SharingModes,
                         testing::Values(LockCase{"Xr+b", "Xr+b", false},
                                         LockCase{"Xr+b", "xrb", false},
                                         LockCase{"xrb", "Xr+b", false},
                                         LockCase{"xrb", "xrt", true}, LockCase{"xrb", "rb", true},
                                         LockCase{"Xr+b", "rb", true}));

TEST(OpenShared, LockSurvivesClosingAnotherDescriptorAndEndsWithItsOwn) {
    TempDir dir;
    std::string path = dir.write("base", "data").string();
    FilePtr held = openShared(path, "Xr+b");
    ASSERT_TRUE(held);
    // Classic fcntl locks would be dropped here, when any descriptor of the file is closed.
    close(open(path.c_str(), O_RDONLY));
    FilePtr{std::fopen(path.c_str(), "rb")}.reset();

    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child opens the file anew, which gives a description of its own that conflicts with the
    // inherited one. Status 0 would mean that it got the file. _exit skips the exit handlers and
    // buffers copied from the test program.
    if (pid == 0) _exit(openShared(path, "xrb") ? 0 : 1);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 1) << "another process got the file while it was locked";

    held.reset();
    // The exclusive lock is free again once its own file is closed, so the refusal above came from
    // the lock.
    EXPECT_TRUE(openShared(path, "Xr+b"));
}

TEST(ReadLine, CutsLongLinesAndSkipsTheirRest) {
    TempDir dir;
    std::string longLine(300, 'a');
    std::string path = dir.write("f", longLine + "\nnext\r\n").string();
    FilePtr f(std::fopen(path.c_str(), "rb"));
    std::string line;
    // The result counts the bytes consumed, 300 and the newline, while the limit of 128 leaves 127
    // characters in the line. A caller can therefore tell that a line was cut.
    EXPECT_EQ(readLine(f.get(), line, 128), 301u);
    EXPECT_EQ(line, std::string(127, 'a'));
    EXPECT_EQ(readLine(f.get(), line, 128), 6u);
    EXPECT_EQ(line, "next\r\n");
    EXPECT_EQ(readLine(f.get(), line, 128), 0u);
}

TEST(ReadLine, CtrlZAtTheEndIsTheEndOfTheFile) {
    TempDir dir;
    // The length of 14 is 9 bytes in the first piece and 5 in the second, and includes the final
    // Ctrl-Z.
    std::string text(
        "one\ntwo\x1a\x1a"
        "mid\n\x1a",
        14);
    std::string path = dir.write("f", text).string();
    FilePtr f(std::fopen(path.c_str(), "rb"));
    std::string line;
    EXPECT_EQ(readLine(f.get(), line, 128), 4u);
    // Nine bytes: "two", two Ctrl-Z bytes, "mid" and the newline.
    EXPECT_EQ(readLine(f.get(), line, 128), 9u);
    EXPECT_EQ(line, "two\x1a\x1amid\n");  // inside the file it is an ordinary byte
    EXPECT_EQ(readLine(f.get(), line, 128), 0u);
    EXPECT_EQ(line, "");
}

TEST(CopyFile, CopiesAndReportsEveryFailure) {
    TempDir dir;
    std::string data(200000, '\0');
    // Multiplying by 7 runs through all 256 byte values, zero and line ends among them, so a copy
    // that treats the data as text would differ.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
    std::string source = dir.write("src", data).string();
    EXPECT_EQ(copyFile(source, (dir.path() / "dst").string()), 0);
    EXPECT_EQ(dir.read("dst"), data);
    EXPECT_EQ(copyFile((dir.path() / "missing").string(), (dir.path() / "x").string()), 1);
    EXPECT_EQ(copyFile(source, "/dev/full"), 1);  // every write fails: disk full
}

TEST(RenameShort, RefusesExtensionsLongerThanThree) {
    TempDir dir;
    std::string from = dir.write("a.txt", "x").string();
    // ".text" has four letters after the dot, so the rename is refused and the file keeps its old
    // name.
    EXPECT_EQ(renameShort(from, (dir.path() / "b.text").string()), -1);
    EXPECT_TRUE(fs::exists(from));
    EXPECT_EQ(renameShort(from, (dir.path() / "b.txt").string()), 0);
    EXPECT_TRUE(fs::exists(dir.path() / "b.txt"));
}

TEST(FindFile, PrefersExactCaseThenAnyCaseAndRefusesPaths) {
    TempDir dir;
    dir.write("CONTROL.DAT", "upper");
    dir.write("messages.dat", "lower");
    dir.write("Messages.DAT", "mixed");
    std::string d = dir.path().string();
    EXPECT_EQ(findFile(d, "CONTROL.DAT"), "CONTROL.DAT");
    EXPECT_EQ(findFile(d, "control.dat"), "CONTROL.DAT");
    EXPECT_EQ(findFile(d, "messages.dat"), "messages.dat");
    // Both remaining spellings match without regard to case; "M" is 77 and "m" is 109, so the
    // capitalised name sorts first and the answer does not depend on directory order.
    EXPECT_EQ(findFile(d, "MESSAGES.DAT"), "Messages.DAT");  // first in byte order
    EXPECT_EQ(findFile(d, "door.id"), std::nullopt);
    // This path leads to a file that does exist, so an empty result can come only from refusing
    // the path.
    EXPECT_EQ(findFile(d, "../" + dir.path().filename().string() + "/CONTROL.DAT"), std::nullopt);
    EXPECT_EQ(findFile(d, ".."), std::nullopt);
}

TEST(RemoveDirectoryFiles, RemovesAllButDotNamesAndStaysThere) {
    TempDir dir;
    dir.write("w/A.TXT", "x");
    dir.write("w/sub/B.TXT", "x");
    dir.write("w/.keep", "x");
    // The call leaves the process inside the emptied directory. The test notes that place and goes
    // back before checking, so later tests start from where this one did.
    fs::path old = fs::current_path();
    removeDirectoryFiles((dir.path() / "w").string());
    fs::path now = fs::current_path();
    fs::current_path(old);
    EXPECT_EQ(now, dir.path() / "w");
    EXPECT_FALSE(fs::exists(dir.path() / "w" / "A.TXT"));
    EXPECT_FALSE(fs::exists(dir.path() / "w" / "sub"));
    EXPECT_TRUE(fs::exists(dir.path() / "w" / ".keep"));
}

TEST(FileTimes, SetAndReadModificationTimeAndSize) {
    TempDir dir;
    std::string path = dir.write("f", "12345").string();
    setFileTime(path, 1000000000);
    EXPECT_EQ(fileTime(path), 1000000000);
    EXPECT_EQ(fileSize(path), 5);
    // A missing file has size -1, which an empty one cannot have, but its time is 0 and so looks
    // like the start of the epoch.
    EXPECT_EQ(fileSize((dir.path() / "none").string()), -1);
    EXPECT_EQ(fileTime((dir.path() / "none").string()), 0);
    EXPECT_TRUE(touchFile(dir.path().string(), "f"));
    // Touching an existing file empties it: the five bytes are gone.
    EXPECT_EQ(fileSize(path), 0);
}

}  // namespace
}  // namespace tessa::test
