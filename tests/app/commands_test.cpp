// Outside commands: hostile file names stay one shell word, and exit statuses come back.
#include "app/commands.h"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/command_errors.h"

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace tessa::test {
namespace {

namespace fs = std::filesystem;

// Makes DIR the current directory for the life of the object.
class InDirectory {
  public:
    // The old directory is read in the initializer list, before the body moves away from it. Tests
    // declare this object after their TempDir, so it is destroyed first and the process has left
    // the directory by then.
    explicit InDirectory(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
    ~InDirectory() { fs::current_path(old_); }

  private:
    fs::path old_;
};

// The hostile name would be unreadable in a report and is not allowed in a test name, so the plain
// words in why serve for both.
struct NameCase {
    const char* name;
    const char* why;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// NameCase; without it a failure would show the bytes of the struct.
void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.why;
}

// Each name would run "touch MARK" (or break the word) if it reached the shell unquoted.
const NameCase kHostileNames[] = {
    {"a;touch MARK;.zip", "semicolons"},
    {"$(touch MARK).zip", "command substitution"},
    {"`touch MARK`.zip", "backticks"},
    {"x|touch MARK", "pipe"},
    {"x&&touch MARK", "and list"},
    {"it's;touch MARK;'.zip", "single quotes"},
    {"\"q\";touch MARK", "double quotes"},
    {"two  blanks\tand tab.zip", "blanks and tab"},
    {"new\nline;touch MARK", "newline"},
    {"-x.zip", "leading dash"},
    {"*.zip", "pattern"},
    {"$HOME", "variable"},
};

class HostileName : public testing::TestWithParam<NameCase> {};

TEST_P(HostileName, IsPassedAsOneWordAndRunsNothing) {
    TempDir dir;
    std::string name = GetParam().name;
    dir.write(name, "content");
    // This second file is there for the "*.zip" case: an unquoted pattern would match both files,
    // giving two words in words and both contents in out.
    dir.write("other.zip", "other");
    InDirectory in(dir.path());
    // printf shows how many words arrived; cat proves the word names the file.
    int status = runCommand(commandLine("printf '%s|' >words", name) + " && " +
                            commandLine("cat", name) + " >out");
    // The two commands are joined by &&, so 0 means that printf and cat both succeeded.
    EXPECT_EQ(status, 0);
    std::string word = name[0] == '-' ? "./" + name : name;  // same file, not a switch
    // The shell's printf repeats its format for each argument, so one word leaves one bar at the
    // end, while a split name such as "a b" would give "a|b|".
    EXPECT_EQ(dir.read("words"), word + "|");
    EXPECT_EQ(dir.read("out"), "content");
    // The names use a relative MARK, so a touch that got through would have made it here, in the
    // current directory.
    EXPECT_FALSE(fs::exists(dir.path() / "MARK"));
}

// GoogleTest accepts only letters, digits and underscores in a parameter's name and wants each
// name once, so the why texts must stay distinct after the replacement: "and list" becomes
// "and_list".
INSTANTIATE_TEST_SUITE_P(Names, HostileName, testing::ValuesIn(kHostileNames),
                         [](const auto& testInfo) {
                             std::string n;
                             for (const char* p = testInfo.param.why; *p; ++p)
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

TEST(CommandLine, LeavesTheCommandAsWrittenAndQuotesEachArgument) {
    // The command part is not quoted, so its switches stay separate words. Inside single quotes
    // the shell has no escape, so "it's" closes the quote, adds an escaped quote and opens a new
    // one: 'it'\''s'.
    EXPECT_EQ(commandLine("zip -j -q", {"/w/up/NEW", "a b.txt", "it's"}),
              "zip -j -q '/w/up/NEW' 'a b.txt' 'it'\\''s'");
    // 600 characters is far more than a usual path component, so a fixed-size buffer on the way
    // would show up as a shortened line.
    std::string longName(600, 'n');
    EXPECT_EQ(commandLine("vi", longName), "vi '" + longName + "'");  // nothing is cut
}

// One command line, the status runCommand must return for it, and the words that name the case.
struct StatusCase {
    const char* line;
    int status;
    const char* why;
};

void PrintTo(const StatusCase& c, std::ostream* os) {
    *os << c.why;
}

// In the signal case $$ is the shell's own process id, so the shell ends itself with signal 15 and
// the expected status is 128 + 15 = 143. 127 is the shell's usual status for a program it cannot
// find.
const StatusCase kStatusCases[] = {
    {"true", 0, "success"},
    {"exit 3", 3, "exit status"},
    {"kill -TERM $$", 128 + 15, "killed by a signal"},
    {"/nonexistent/program", 127, "not found"},
};

class CommandStatus : public testing::TestWithParam<StatusCase> {};

TEST_P(CommandStatus, IsTheExitStatus) {
    EXPECT_EQ(runCommand(GetParam().line), GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(Statuses, CommandStatus, testing::ValuesIn(kStatusCases),
                         [](const auto& testInfo) {
                             std::string n;
                             for (const char* p = testInfo.param.why; *p; ++p)
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

// Linux limits a single argument to 128 KiB with 4 KiB pages, and the line is over 200 KiB, so the
// shell cannot be started with it. The # makes the padding a shell comment: if the line did run,
// touch would succeed and MARK would exist.
TEST(RunCommand, ALineTooLongForTheSystemIsNotRun) {
    TempDir dir;
    InDirectory in(dir.path());
    EXPECT_EQ(runCommand("touch MARK #" + std::string(200 * 1024, 'x')), 127);
    EXPECT_FALSE(fs::exists(dir.path() / "MARK"));
}

TEST(RunCommand, EmptyLineStartsTheShellNamedBySHELL) {
    TempDir dir;
    // The script writes beside itself, because $0 is the path it was started by, and exits with 4
    // so that its status cannot be taken for that of an ordinary shell.
    fs::path shell = dir.write("myshell", "#!/bin/sh\necho started >\"$0.ran\"\nexit 4\n");
    // A freshly written file is not executable; without this the script could not be started.
    fs::permissions(shell, fs::perms::owner_all);
    int status;
    {
        // The inner block limits the changed SHELL to the one call, so the checks below run after
        // ScopedEnv is gone.
        test::ScopedEnv named("SHELL", shell.c_str());
        status = runShell();
    }
    EXPECT_EQ(status, 4);
    EXPECT_EQ(dir.read("myshell.ran"), "started\n");
}

// The hooks below capture nothing, so what they see is kept in these variables. The status starts
// at -1, which no exit status can be, so a hook that was not called is noticed.
int hookCalls = 0;
int hookStatus = -1;
std::string hookMessage;
std::string hookLine;

TEST(RunCommand, CallsTheHooksAroundTheCommandAndKeepsTheDirectory) {
    TempDir dir;
    InDirectory in(dir.path());
    // The first hook moves the whole process to the root directory and neither hook goes back, so
    // the last check of this test holds only if runCommand itself returns to the starting
    // directory.
    setCommandHooks({[](const std::string& line) {
                         ++hookCalls;
                         hookLine = line;
                         fs::current_path("/");
                     },
                     [](int status, const std::string& message) {
                         ++hookCalls;
                         hookStatus = status;
                         hookMessage = message;
                     }});
    int status = runCommand("cd / && exit 2");
    // The hooks belong to the process, not to this test; left in place they would also run around
    // the commands of later tests.
    setCommandHooks({nullptr, nullptr});
    EXPECT_EQ(status, 2);
    EXPECT_EQ(hookCalls, 2);
    EXPECT_EQ(hookStatus, 2);
    // The message names the first word of the line, even though the status here comes from the
    // exit after it.
    EXPECT_EQ(hookMessage, "cd failed with exit status 2.");
    EXPECT_EQ(hookLine, "cd / && exit 2");
    EXPECT_EQ(fs::current_path(), dir.path());
}

// Input and expected text for the two-step path from raw error output to message: lastLines picks
// and cleans the lines, failureMessage joins them to the command's name and status.
struct FailureCase {
    const char* line;
    int status;
    const char* errors;  // what the command wrote on its standard error
    std::size_t count;   // lines of it to show
    const char* message;
    const char* why;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.why;
}

// The name ends at an unquoted blank or semicolon, and quotes are removed from it. With no lines
// to show the message ends in a period, otherwise in a colon and the lines. In the fourth case 8
// lines with a count of 4 leave 5 to 8.
const FailureCase kFailureCases[] = {
    {"unzip -o x.zip", 9, "", 6, "unzip failed with exit status 9.", "nothing said"},
    {"'/opt/my tools/pack' -a", 1, "bad\n", 6, "/opt/my tools/pack failed with exit status 1:\nbad",
     "quoted name with a blank"},
    {"vi;rm x", 1, "a\n\n  \nb\r\nc", 6, "vi failed with exit status 1:\na\nb\nc",
     "blank lines and carriage returns dropped"},
    {"x", 2, "1\n2\n3\n4\n5\n6\n7\n8\n", 4, "x failed with exit status 2:\n5\n6\n7\n8",
     "only the last lines"},
    {"x", 3, "\x1b[2Jwiped\x07\n", 6, "x failed with exit status 3:\n?[2Jwiped?",
     "control bytes shown as question marks"},
};

class FailureMessage : public testing::TestWithParam<FailureCase> {};

// The same width, 70, goes to both functions, and no case here has a line that long; cutting is
// tested separately below.
TEST_P(FailureMessage, NamesTheCommandItsStatusAndItsLastLines) {
    const FailureCase& c = GetParam();
    EXPECT_EQ(failureMessage(c.line, c.status, lastLines(c.errors, c.count, 70), 70), c.message);
}

INSTANTIATE_TEST_SUITE_P(Messages, FailureMessage, testing::ValuesIn(kFailureCases),
                         [](const auto& testInfo) {
                             std::string n;
                             for (const char* p = testInfo.param.why; *p; ++p)
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

// Lines and names have separate limits: 200 characters become the 70 asked for, while a name of
// 100 is cut to 32. A line with nothing but blanks has no first word and is called "shell".
TEST(FailureMessage, LongLinesAreCutToTheWidth) {
    std::string line(200, 'e');
    EXPECT_EQ(lastLines(line + "\n", 6, 70), std::vector<std::string>{std::string(70, 'e')});
    EXPECT_EQ(commandName(std::string(100, 'c')), std::string(32, 'c'));
    EXPECT_EQ(commandName("  \t"), "shell");
}

// Points the program's own standard error at a file while it lives, to see what reaches it.
class CapturedStderr {
  public:
    // The duplicate keeps the real standard error open while descriptor 2 points elsewhere;
    // without it there would be no way back.
    explicit CapturedStderr(const fs::path& file) : saved_(dup(STDERR_FILENO)) {
        int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Child processes inherit descriptor 2, so the file receives the output of commands that
        // were not redirected as well as the program's own. The extra descriptor can then be
        // closed, since descriptor 2 keeps the file open.
        dup2(fd, STDERR_FILENO);
        close(fd);
    }
    ~CapturedStderr() {
        // dup2 closes the file and puts the real standard error back in one step; only then is the
        // saved copy no longer needed.
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }

  private:
    int saved_;
};

// Runs LINE with the standard error of commands captured in DIR; returns the status, and in
// OURS what reached the program's own standard error.
int runCaptured(const TempDir& dir, const std::string& line, std::string& ours) {
    setCommandErrorFile((dir.path() / "command-errors").string());
    // Declared outside the block so that the result outlives the capture: the block's end restores
    // standard error before the file is read.
    int status;
    {
        CapturedStderr capture(dir.path() / "ours");
        status = runCommand(line);
    }
    // Callers ask for lastCommandFailure after this, so the message has to outlast the change of
    // the capture file.
    setCommandErrorFile("");
    ours = dir.read("ours");
    return status;
}

TEST(CommandErrors, AreCapturedAndEndTheFailureMessageNotTheScreen) {
    TempDir dir;
    InDirectory in(dir.path());
    std::string ours;
    int status = runCaptured(dir, "echo one >&2; echo two >&2; exit 9", ours);
    EXPECT_EQ(status, 9);
    EXPECT_EQ(lastCommandFailure(), "echo failed with exit status 9:\none\ntwo");
    EXPECT_EQ(ours, "");

    // The next command starts with an empty capture, and a success leaves no message.
    EXPECT_EQ(runCaptured(dir, "true", ours), 0);
    EXPECT_EQ(lastCommandFailure(), "");
    // This command writes nothing, so the message ends at the status; lines left over from the
    // first command would show up here.
    EXPECT_EQ(runCaptured(dir, "exit 4", ours), 4);
    EXPECT_EQ(lastCommandFailure(), "exit failed with exit status 4.");
}

TEST(CommandErrors, AMissingProgramSaysWhatTheShellSaid) {
    TempDir dir;
    InDirectory in(dir.path());
    std::string ours;
    EXPECT_EQ(runCaptured(dir, commandLine("/nonexistent/editor", "letter.txt"), ours), 127);
    // The second line is worded as dash does it when run as sh; another shell behind sh would
    // phrase it differently.
    EXPECT_EQ(lastCommandFailure(),
              "/nonexistent/editor failed with exit status 127:\n"
              "sh: 1: /nonexistent/editor: not found");
    EXPECT_EQ(ours, "");
}

TEST(CommandErrors, ATruncatedZipShowsWhatUnzipSaid) {
    TempDir dir;
    InDirectory in(dir.path());
    std::string text;
    for (int i = 0; i < 3000; ++i) text += std::to_string(i) + "\n";
    dir.write("a.txt", text);
    // The rest of the test needs this archive, so a failure here ends it at once.
    ASSERT_EQ(runCommand("zip -q whole.zip a.txt"), 0);
    std::string whole = dir.read("whole.zip");
    // A zip file keeps its end-of-central-directory record at the very end, so the first half
    // cannot contain it, and unzip complains about exactly that.
    dir.write("broken.zip", whole.substr(0, whole.size() / 2));
    std::string ours;
    EXPECT_NE(runCaptured(dir, commandLine("unzip -o -j -qq", "broken.zip"), ours), 0);
    EXPECT_TRUE(lastCommandFailure().starts_with("unzip failed with exit status 9:\n"))
        << lastCommandFailure();
    EXPECT_NE(lastCommandFailure().find("End-of-central-directory signature not found"),
              std::string::npos)
        << lastCommandFailure();
    EXPECT_EQ(ours, "");
}

TEST(CommandErrors, OnlyTheEndOfAHugeOutputIsRead) {
    TempDir dir;
    std::string text;
    // The numbered lines come to about 200 KB and show where the returned tail begins. A missing
    // file, checked last, gives an empty list and no error.
    for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i) + "\n";
    fs::path file = dir.write("errors", text);
    EXPECT_EQ(lastLinesOfFile(file.string(), 2, 70),
              (std::vector<std::string>{"line 19998", "line 19999"}));
    EXPECT_TRUE(lastLinesOfFile((dir.path() / "missing").string(), 2, 70).empty());
}

// Whether the process PID is gone (a zombie counts as gone: it runs nothing).
bool processGone(pid_t pid) {
    // The fields wanted are the process id, the name in parentheses and the state letter. Reading
    // splits at blanks, so this works for names without one, such as (sleep). If the process no
    // longer exists the file cannot be opened, the reads fail and the answer is true.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pidText, name, state;
    if (!(stat >> pidText >> name >> state)) return true;
    return state == "Z" || state == "X";
}

TEST(WatchedCommand, AStopEndsTheCommandAndEverythingItStarted) {
    TempDir dir;
    InDirectory in(dir.path());
    setCommandErrorFile((dir.path() / "command-errors").string());
    // The shell starts a child of its own and waits; both must go.
    const fs::path pidFile = dir.path() / "child.pid";
    // $! is the id of the background sleep, which the test needs to look for it later. The wait
    // keeps the shell alive beside its child, and the echo after it would betray a shell that had
    // carried on.
    const std::string line =
        "sleep 60 & echo $! > " + shellQuote(pidFile.string()) + "; wait; echo done >&2";
    int watched = 0;
    const auto start = std::chrono::steady_clock::now();
    // The callback returns true to let the command go on and false to stop it. The shell creates
    // the file before echo fills it, so the size is checked too: a stop at the first sight of the
    // file could leave no id to read.
    const int status = runWatchedCommand(line, [&] {
        ++watched;
        return !fs::exists(pidFile) || fs::file_size(pidFile) == 0;
    });
    const auto took = std::chrono::steady_clock::now() - start;
    setCommandErrorFile("");
    EXPECT_EQ(status, COMMAND_STOPPED);
    EXPECT_EQ(lastCommandFailure(), "sleep was stopped.");
    EXPECT_GT(watched, 0);
    // The sleep lasts 60 seconds, so finishing in under 10 shows that the command was cut short
    // and not waited for.
    EXPECT_LT(took, std::chrono::seconds(10));
    std::ifstream pids(pidFile);
    pid_t child = 0;
    ASSERT_TRUE(pids >> child);
    // The signal is sent before the call returns; the child may take a moment to die of it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Checks every 10 ms and gives up after 5 seconds, so a surviving child fails the test and
    // does not hang it.
    while (!processGone(child) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(processGone(child)) << child;
    // It never got to the end of its line.
    EXPECT_EQ(dir.read("command-errors").find("done"), std::string::npos);
}

TEST(WatchedCommand, RunsWithoutTheTerminalAndReportsAFailure) {
    TempDir dir;
    InDirectory in(dir.path());
    std::string ours;
    setCommandErrorFile((dir.path() / "command-errors").string());
    int ended = -1;
    // A lambda may use a static variable without capturing it, which is how the hook reaches the
    // local above. The pointer is good only while this test runs.
    static int* endedStatus = nullptr;
    endedStatus = &ended;
    // A watched command must skip the first hook, which fails the test if called, but must still
    // report its end through the second.
    setCommandHooks({[](const std::string&) { ADD_FAILURE() << "the terminal was handed over"; },
                     [](int status, const std::string&) { *endedStatus = status; }});
    int status;
    {
        CapturedStderr capture(dir.path() / "ours");
        // Standard input is not the terminal: the read finds nothing at once.
        status = runWatchedCommand("read answer; echo \"got [$answer]\"; echo trouble >&2; exit 5",
                                   [] { return true; });
    }
    // Has to come before the test returns, because the second hook writes to a local variable
    // through the static pointer.
    setCommandHooks({nullptr, nullptr});
    setCommandErrorFile("");
    EXPECT_EQ(status, 5);
    EXPECT_EQ(ended, 5);
    // What it wrote on either output is in the message, none of it reached ours.
    EXPECT_EQ(lastCommandFailure(), "read failed with exit status 5:\ngot []\ntrouble");
    EXPECT_EQ(dir.read("ours"), "");

    // A null callback is accepted and the command simply runs to its end. Its success also clears
    // the message left by the failure above.
    EXPECT_EQ(runWatchedCommand("true", nullptr), 0);
    EXPECT_EQ(lastCommandFailure(), "");
}

TEST(EnvReference, NamesTheVariableForTheShell) {
    EXPECT_EQ(envReference("HMBWRITE"), "\"${HMBWRITE}\"");
    // The blank in the value is the point: the double quotes keep the expansion one word, so
    // printf writes "a b|" and not "a|b|".
    setenv("TESSA_TEST_VALUE", "a b", 1);
    TempDir dir;
    InDirectory in(dir.path());
    EXPECT_EQ(runCommand("printf '%s|' " + envReference("TESSA_TEST_VALUE") + " >out"), 0);
    EXPECT_EQ(dir.read("out"), "a b|");
}

}  // namespace
}  // namespace tessa::test
