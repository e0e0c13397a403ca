// Start-up of the real tessa program: the new-user dialogue, data and work directories, and
// every fatal message of the options file.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <sys/stat.h>

#include "app/options.h"

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace tessa::test {
namespace {

namespace fs = std::filesystem;

// A user directory (TESSA) and a temporary directory (TEMP) for one run of tessa.
class StartupTest : public testing::Test {
  protected:
    StartupTest() { fs::create_directory(tmp()); }

    fs::path home() const { return dir_.path() / "home"; }
    fs::path tmp() const { return dir_.path() / "tmp"; }

    void writeOptions(const std::string& text) const {
        fs::create_directories(home());
        dir_.write("home/tessa.rc", text);
    }

    // Runs tessa with INPUT on its standard input and the environment set to this test's
    // directories; EXTRA is put in front of the program (more variables).
    ProcessResult run(const std::string& input = "", const std::string& extra = "",
                      const std::string& tessaDir = "") const {
        std::string dir = tessaDir.empty() ? home().string() : tessaDir;
        std::string line = "printf '%s' " + shellQuote(input) +
                           " | env -u VISUAL -u EDITOR -u TMP" + " TESSA=" + shellQuote(dir) +
                           " TEMP=" + shellQuote(tmp().string()) + " " + extra + " " +
                           shellQuote(TESSA_BINARY);
        return runProcess(line);
    }

    // True when the temporary directory holds nothing (the run's work directory is gone).
    bool tmpIsEmpty() const { return fs::is_empty(tmp()); }

    TempDir dir_;
};

int mode(const fs::path& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

std::string endOf(const std::string& text, std::size_t n) {
    return text.size() > n ? text.substr(text.size() - n) : text;
}

// Start-up went through to the screen, which needs a terminal the tests do not give it.
constexpr const char* kReachedScreen = "\nError: Standard input and output must be a terminal.\n\n";

bool reachedScreen(const ProcessResult& r) {
    return r.status == 1 && endOf(r.output, std::strlen(kReachedScreen)) == kReachedScreen;
}

TEST_F(StartupTest, ExistingOptionsFileStartsAndLeavesNoWorkDirectory) {
    writeOptions("UserName: Jo\n");
    ProcessResult r = run();
    EXPECT_TRUE(reachedScreen(r)) << r.output;
    EXPECT_TRUE(fs::is_directory(home() / "tessa" / "down"));
    EXPECT_TRUE(tmpIsEmpty());
}

struct AnswerCase {
    const char* input;
    const char* why;
};

void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.why;
}

class NewUserContinues : public StartupTest, public testing::WithParamInterface<AnswerCase> {};

TEST_P(NewUserContinues, WritesCommentedFileAndCreatesDataDirectories) {
    fs::create_directories(home());
    ProcessResult r = run(GetParam().input);
    EXPECT_TRUE(reachedScreen(r)) << r.output;
    std::string rc = (home() / "tessa.rc").string();
    EXPECT_EQ(dir_.read(rc), newOptionsFileText());
    EXPECT_NE(r.output.find("Creating " + rc + "...\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("\nWelcome new user!\n"), std::string::npos);
    EXPECT_NE(r.output.find("Your choice? (<ENTER>/e/q) "), std::string::npos);
    for (const char* sub : {"", "down", "up", "save", "inf"}) {
        fs::path d = home() / "tessa" / sub;
        EXPECT_TRUE(fs::is_directory(d)) << d;
        EXPECT_EQ(mode(d), 0700) << d;
        EXPECT_NE(r.output.find("Creating " + (sub[0] ? d.string() : (home() / "tessa").string()) +
                                "...\n"),
                  std::string::npos);
    }
    EXPECT_EQ(dir_.read(home() / "tessa" / "taglines"),
              "Tessaron, the new multi-platform, multi-format offline mail reader!\n");
    EXPECT_TRUE(tmpIsEmpty());
}

const AnswerCase kContinueCases[] = {
    {"", "end of input counts as enter"},
    {"\n", "enter"},
    {"x\n", "any other key"},
};

INSTANTIATE_TEST_SUITE_P(Answers, NewUserContinues, testing::ValuesIn(kContinueCases),
                         [](const auto& info) {
                             std::string n;
                             for (const char* p = info.param.why; *p; ++p)
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

TEST_F(StartupTest, NewUserQuitLeavesTheFileAndExitsWithOne) {
    fs::create_directories(home());
    ProcessResult r = run("q\n");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_EQ(dir_.read(home() / "tessa.rc"), newOptionsFileText());
    EXPECT_FALSE(fs::exists(home() / "tessa"));
    EXPECT_TRUE(tmpIsEmpty());
}

TEST_F(StartupTest, NewUserEditRunsTheEditorOnTheFileThenReadsIt) {
    // A user directory whose name would run commands if it reached the shell unquoted.
    fs::path hostile = dir_.path() / "a b;touch MARK;$(touch MARK2)`touch MARK3`'q\"";
    fs::create_directories(hostile);
    std::string editor = "VISUAL=" + shellQuote("sh -c 'printf \"Bogus: 1\\n\" >> \"$0\"'");
    ProcessResult r = runProcess("cd " + shellQuote(dir_.path().string()) + " && printf 'E\\n' | " +
                                 "env -u EDITOR TESSA=" + shellQuote(hostile.string()) +
                                 " TEMP=" + shellQuote(tmp().string()) + " " + editor + " " +
                                 shellQuote(TESSA_BINARY));
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_EQ(endOf(r.output, 32), "\nError: Unknow option 'Bogus'.\n\n") << r.output;
    for (const char* marker : {"MARK", "MARK2", "MARK3"})
        EXPECT_FALSE(fs::exists(dir_.path() / marker)) << marker;
}

TEST_F(StartupTest, UnwritableUserDirectoryCannotOpenTessaRc) {
    ProcessResult r = run("", "", (dir_.path() / "missing").string());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(endOf(r.output, 33), "\nError: Could not open tessa.rc\n\n") << r.output;
}

TEST_F(StartupTest, OptionsFileThatIsNoRegularFileIsRefusedWithoutWaiting) {
    fs::create_directories(home());
    fs::path rc = home() / "tessa.rc";
    for (int kind = 0; kind < 2; ++kind) {
        fs::remove(rc);
        if (kind == 0)
            fs::create_symlink("/dev/zero", rc);  // one endless line
        else
            ASSERT_EQ(mkfifo(rc.c_str(), 0600), 0);  // opening it would block
        ProcessResult r =
            runProcess("timeout 20 sh -c " + shellQuote("TESSA=" + shellQuote(home().string()) +
                                                        " TEMP=" + shellQuote(tmp().string()) +
                                                        " " + shellQuote(TESSA_BINARY)));
        EXPECT_EQ(r.status, 1) << kind << r.output;
        EXPECT_EQ(endOf(r.output, 33), "\nError: Could not open tessa.rc\n\n") << kind;
    }
}

TEST_F(StartupTest, WorkOptionNamesTheParentOfTheRunsWorkDirectory) {
    fs::path work = dir_.path() / "work";
    fs::create_directories(work / "keep-dir");
    dir_.write("work/keep.txt", "mine");
    writeOptions("work: " + work.string() + "/\n");
    ProcessResult r = run();
    EXPECT_TRUE(reachedScreen(r)) << r.output;
    std::size_t entries = 0;
    for (const auto& e : fs::directory_iterator(work)) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 2u);  // only the user's own files are left
    EXPECT_EQ(dir_.read(work / "keep.txt"), "mine");
    EXPECT_TRUE(fs::is_directory(work / "keep-dir"));
}

// A tessa.rc (written by SETUP from the test directory) and the fatal message it gives.
struct FatalCase {
    std::string options;
    std::string message;
    const char* why;
};

void PrintTo(const FatalCase& c, std::ostream* os) {
    *os << c.why;
}

class FatalStartup : public StartupTest, public testing::WithParamInterface<FatalCase> {};

TEST_P(FatalStartup, EndsWithMessageAndStatusOne) {
    std::string text = GetParam().options;
    std::string base = dir_.path().string();
    for (std::size_t at; (at = text.find("$DIR")) != std::string::npos;) text.replace(at, 4, base);
    dir_.write("afile", "x");
    writeOptions(text);
    ProcessResult r = run();
    EXPECT_EQ(r.status, 1) << r.output;
    std::string expected = "\nError: " + GetParam().message + "\n\n";
    EXPECT_EQ(endOf(r.output, expected.size()), expected) << r.output;
    EXPECT_TRUE(tmpIsEmpty());
}

const FatalCase kFatalCases[] = {
    {"UserName: Jo\nBogus: 1\n", "Unknow option 'Bogus'.", "unknown name"},
    {"UserName:\n", "Empty option 'UserName'.", "empty value"},
    {"   \n", "Empty option ''.", "line of blanks"},
    {"ClockMode = time\n", "Invalid value, option 'ClockMode'.", "invalid choice"},
    {std::string("\x7f"
                 "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0>\0",
                 20),
     "Unknow option '?ELF\?\?\?'.", "binary bytes"},
    {std::string(100 * 1024, 'A') + ": x\n", "Unknow option '" + std::string(32, 'A') + "'.",
     "hundred kilobyte line"},
    {"tessa: $DIR/afile\n", "Unable to access data directories.", "data directory is a file"},
    {"packet: $DIR/no/such/dir\n", "Unable to access data directories.",
     "data directory parent missing"},
    {"taglines: $DIR/no/such/taglines\n", "Unable to access data directories.",
     "taglines cannot be created"},
    {"work: $DIR/missing\n", "Out of temporary directories.", "work directory missing"},
};

INSTANTIATE_TEST_SUITE_P(Options, FatalStartup, testing::ValuesIn(kFatalCases),
                         [](const auto& info) {
                             std::string n;
                             for (const char* p = info.param.why; *p; ++p)
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

}  // namespace
}  // namespace tessa::test
