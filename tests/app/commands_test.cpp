// Outside commands: hostile file names stay one shell word, and exit statuses come back.
#include "app/commands.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <unistd.h>

#include "tests/support/temp_dir.h"

namespace tessa::test {
namespace {

namespace fs = std::filesystem;

// Makes DIR the current directory for the life of the object.
class InDirectory {
  public:
    explicit InDirectory(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
    ~InDirectory() { fs::current_path(old_); }

  private:
    fs::path old_;
};

struct NameCase {
    const char* name;
    const char* why;
};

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
    dir.write("other.zip", "other");
    InDirectory in(dir.path());
    // printf shows how many words arrived; cat proves the word names the file.
    int status = runCommand(commandLine("printf '%s|' >words", name) + " && " +
                            commandLine("cat", name) + " >out");
    EXPECT_EQ(status, 0);
    std::string word = name[0] == '-' ? "./" + name : name;  // same file, not a switch
    EXPECT_EQ(dir.read("words"), word + "|");
    EXPECT_EQ(dir.read("out"), "content");
    EXPECT_FALSE(fs::exists(dir.path() / "MARK"));
}

INSTANTIATE_TEST_SUITE_P(Names, HostileName, testing::ValuesIn(kHostileNames),
                         [](const auto& info) {
                             std::string n;
                             for (const char* p = info.param.why; *p; ++p)
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

TEST(CommandLine, LeavesTheCommandAsWrittenAndQuotesEachArgument) {
    EXPECT_EQ(commandLine("zip -j -q", {"/w/up/NEW", "a b.txt", "it's"}),
              "zip -j -q '/w/up/NEW' 'a b.txt' 'it'\\''s'");
    std::string longName(600, 'n');
    EXPECT_EQ(commandLine("vi", longName), "vi '" + longName + "'");  // nothing is cut
}

struct StatusCase {
    const char* line;
    int status;
    const char* why;
};

void PrintTo(const StatusCase& c, std::ostream* os) {
    *os << c.why;
}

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
                         [](const auto& info) {
                             std::string n;
                             for (const char* p = info.param.why; *p; ++p)
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

TEST(RunCommand, ALineTooLongForTheSystemIsNotRun) {
    TempDir dir;
    InDirectory in(dir.path());
    EXPECT_EQ(runCommand("touch MARK #" + std::string(200 * 1024, 'x')), 127);
    EXPECT_FALSE(fs::exists(dir.path() / "MARK"));
}

TEST(RunCommand, EmptyLineStartsTheShellNamedBySHELL) {
    TempDir dir;
    fs::path shell = dir.write("myshell", "#!/bin/sh\necho started >\"$0.ran\"\nexit 4\n");
    fs::permissions(shell, fs::perms::owner_all);
    std::string old = std::getenv("SHELL") ? std::getenv("SHELL") : "";
    setenv("SHELL", shell.c_str(), 1);
    int status = runShell();
    if (old.empty())
        unsetenv("SHELL");
    else
        setenv("SHELL", old.c_str(), 1);
    EXPECT_EQ(status, 4);
    EXPECT_EQ(dir.read("myshell.ran"), "started\n");
}

int hookCalls = 0;
int hookStatus = -1;
std::string hookLine;

TEST(RunCommand, CallsTheHooksAroundTheCommandAndKeepsTheDirectory) {
    TempDir dir;
    InDirectory in(dir.path());
    setCommandHooks({[](const std::string& line) {
                         ++hookCalls;
                         hookLine = line;
                         fs::current_path("/");
                     },
                     [](int status) {
                         ++hookCalls;
                         hookStatus = status;
                     }});
    int status = runCommand("cd / && exit 2");
    setCommandHooks({nullptr, nullptr});
    EXPECT_EQ(status, 2);
    EXPECT_EQ(hookCalls, 2);
    EXPECT_EQ(hookStatus, 2);
    EXPECT_EQ(hookLine, "cd / && exit 2");
    EXPECT_EQ(fs::current_path(), dir.path());
}

TEST(EnvReference, NamesTheVariableForTheShell) {
    EXPECT_EQ(envReference("HMBWRITE"), "\"${HMBWRITE}\"");
    setenv("TESSA_TEST_VALUE", "a b", 1);
    TempDir dir;
    InDirectory in(dir.path());
    EXPECT_EQ(runCommand("printf '%s|' " + envReference("TESSA_TEST_VALUE") + " >out"), 0);
    EXPECT_EQ(dir.read("out"), "a b|");
}

}  // namespace
}  // namespace tessa::test
