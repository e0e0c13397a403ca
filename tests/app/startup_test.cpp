// Start-up of the real tessa program: the new-user dialogue, data and work directories, and
// every fatal message of the options file.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <sys/stat.h>

#include "app/option_help.h"
#include "app/options.h"

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace tessa::test {
namespace {

namespace fs = std::filesystem;

// A user directory (TESSA) and a temporary directory (TEMP) for one run of tessa.
class StartupTest : public testing::Test {
  protected:
    // Only the temporary directory is made here. home() stays missing until a test creates it, so
    // each test decides whether the run finds no user directory, an empty one or one with an
    // options file.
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
        // An empty TESSADIR stands for home(), so a run with an empty TESSA cannot be asked for
        // through this parameter.
        std::string dir = tessaDir.empty() ? home().string() : tessaDir;
        // printf '%s' hands INPUT over byte for byte, and the closed pipe then gives the program
        // end of input. VISUAL, EDITOR and TMP are removed so that the settings of whoever runs
        // the tests cannot change the default editor or the temporary directory. env handles its
        // -u options before the assignments, so EXTRA can still set one of them again.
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

// Gives the permission bits with set-user-ID, set-group-ID and sticky, or -1 when stat fails. As
// -1 equals no real mode, a missing path fails the comparison instead of throwing.
int mode(const fs::path& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// Gives the last N bytes of TEXT, or all of it when it is shorter: "abcdef" with 2 gives "ef", "a"
// with 2 gives "a". Without the size check the subtraction would wrap round and substr would
// throw, hiding the output a failed test should show.
std::string endOf(const std::string& text, std::size_t n) {
    return text.size() > n ? text.substr(text.size() - n) : text;
}

// Start-up went through to the screen, which needs a terminal the tests do not give it.
constexpr const char* kReachedScreen = "\nError: Standard input and output must be a terminal.\n\n";

// Status 1 alone proves little, because a fatal options message ends with the same status; the
// last line of the output tells the two apart. Only the end is compared, so warnings and
// "Creating" lines may come before it.
bool reachedScreen(const ProcessResult& r) {
    return r.status == 1 && endOf(r.output, std::strlen(kReachedScreen)) == kReachedScreen;
}

// A new options file as start-up writes it when the data live in DATA and no editor variable
// is set: the text of newOptionsFileText for that run's defaults.
std::string expectedNewFile(const fs::path& home) {
    // The editor and home go in after the built-in values and before the derived ones. The file's
    // tessa line is expected to be home plus "/tessa", so home has to be known by the time the
    // derived defaults are worked out.
    Options defaults;
    defaults.setBuiltInDefaults();
    defaults.set(Opt::editor, "vi");
    defaults.set(Opt::home, home.c_str());
    defaults.setDerivedDefaults();
    return newOptionsFileText(defaults);
}

// The options file names no directory, so the data directories must appear at their default place
// under home(). The work directory must be gone although the run ends with an error.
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

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of AnswerCase. Failures then show the reason text and not the raw bytes of the struct.
void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.why;
}

class NewUserContinues : public StartupTest, public testing::WithParamInterface<AnswerCase> {};

TEST_P(NewUserContinues, WritesCommentedFileAndCreatesDataDirectories) {
    // A user directory that exists but holds no tessa.rc is what brings up the new-user dialogue.
    fs::create_directories(home());
    ProcessResult r = run(GetParam().input);
    EXPECT_TRUE(reachedScreen(r)) << r.output;
    std::string rc = (home() / "tessa.rc").string();
    EXPECT_EQ(dir_.read(rc), expectedNewFile(home()));
    // The newline and the "#" are part of the search, so the setting must stand at the start of a
    // line and be commented out.
    EXPECT_NE(dir_.read(rc).find("\n#tessa: " + (home() / "tessa").string() + "\n"),
              std::string::npos);
    EXPECT_NE(r.output.find("Creating " + rc + "...\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("\nWelcome new user!\n"), std::string::npos);
    EXPECT_NE(r.output.find("Your choice? (<ENTER>/e/q) "), std::string::npos);
    // The empty name stands for the tessa directory itself.
    for (const char* sub : {"", "down", "up", "save", "inf"}) {
        fs::path d = home() / "tessa" / sub;
        EXPECT_TRUE(fs::is_directory(d)) << d;
        EXPECT_EQ(mode(d), 0700) << d;
        // Appending "" to a path leaves a slash at its end, but the message prints the directory
        // without one. For the empty name the text is therefore built from the path before the
        // append.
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
                         [](const auto& testInfo) {
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter name, and the names must be unique within the suite. "any
                             // other key" becomes "any_other_key". The cast is needed because
                             // isalnum is undefined for negative char values.
                             std::string n;
                             for (const char* p = testInfo.param.why; *p; ++p)
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

// The options file is written before the question is asked, so it survives a "q"; the data
// directories come after the answer and must not exist.
TEST_F(StartupTest, NewUserQuitLeavesTheFileAndExitsWithOne) {
    fs::create_directories(home());
    ProcessResult r = run("q\n");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_EQ(dir_.read(home() / "tessa.rc"), expectedNewFile(home()));
    EXPECT_FALSE(fs::exists(home() / "tessa"));
    EXPECT_TRUE(tmpIsEmpty());
}

TEST_F(StartupTest, NewUserEditRunsTheEditorOnTheFileThenReadsIt) {
    // A user directory whose name would run commands if it reached the shell unquoted.
    fs::path hostile = dir_.path() / "a b;touch MARK;$(touch MARK2)`touch MARK3`'q\"";
    fs::create_directories(hostile);
    // The editor is a whole command line with quotes of its own, not just a program name. sh -c
    // receives the file name that follows the command as $0 and appends the unknown option to that
    // file.
    std::string editor = "VISUAL=" + shellQuote("sh -c 'printf \"Bogus: 1\\n\" >> \"$0\"'");
    // The run starts inside the test's directory because the touch commands hidden in the name use
    // relative paths; their markers would land where the loop at the end looks for them. The
    // answer is a capital E although the prompt shows "e", so case must not matter.
    ProcessResult r = runProcess("cd " + shellQuote(dir_.path().string()) + " && printf 'E\\n' | " +
                                 "env -u EDITOR TESSA=" + shellQuote(hostile.string()) +
                                 " TEMP=" + shellQuote(tmp().string()) + " " + editor + " " +
                                 shellQuote(TESSA_BINARY));
    EXPECT_EQ(r.status, 1) << r.output;
    // The editor appended the line behind the new file's last line.
    std::string written = expectedNewFile(hostile);
    std::string expected = "\nError: " + (hostile / "tessa.rc").string() + ":" +
                           std::to_string(std::count(written.begin(), written.end(), '\n') + 1) +
                           ": Unknown option 'Bogus'.\n\n";
    EXPECT_EQ(endOf(r.output, expected.size()), expected) << r.output;
    for (const char* marker : {"MARK", "MARK2", "MARK3"})
        EXPECT_FALSE(fs::exists(dir_.path() / marker)) << marker;
}

// A directory named by TESSA is not created on demand, unlike the default configuration directory
// under HOME.
TEST_F(StartupTest, MissingUserDirectoryCannotCreateTessaRc) {
    ProcessResult r = run("", "", (dir_.path() / "missing").string());
    EXPECT_EQ(r.status, 1);
    std::string expected = "\nError: Could not create " + (dir_.path() / "missing").string() +
                           "/tessa.rc: No such file or directory\n\n";
    EXPECT_EQ(endOf(r.output, expected.size()), expected) << r.output;
}

TEST_F(StartupTest, OptionsFileThatIsNoRegularFileIsRefusedWithoutWaiting) {
    fs::create_directories(home());
    fs::path rc = home() / "tessa.rc";
    for (int kind = 0; kind < 2; ++kind) {
        // Removes the link itself, never its target, and does nothing in the first round when
        // there is no file yet.
        fs::remove(rc);
        if (kind == 0)
            fs::create_symlink("/dev/zero", rc);  // one endless line
        else
            ASSERT_EQ(mkfifo(rc.c_str(), 0600), 0);  // opening it would block
        // timeout turns a run that hangs into status 124, which fails the check below. It starts a
        // program and not a shell line, so the variable assignments need the inner sh, and the
        // paths are quoted once for each shell.
        ProcessResult r =
            runProcess("timeout 20 sh -c " + shellQuote("TESSA=" + shellQuote(home().string()) +
                                                        " TEMP=" + shellQuote(tmp().string()) +
                                                        " " + shellQuote(TESSA_BINARY)));
        EXPECT_EQ(r.status, 1) << kind << r.output;
        std::string expected =
            "\nError: Could not open " + rc.string() + ": Not a regular file\n\n";
        EXPECT_EQ(endOf(r.output, expected.size()), expected) << kind << r.output;
    }
}

TEST_F(StartupTest, WorkOptionNamesTheParentOfTheRunsWorkDirectory) {
    fs::path work = dir_.path() / "work";
    fs::create_directories(work / "keep-dir");
    dir_.write("work/keep.txt", "mine");
    // The slash at the end of the value belongs to the case: the option must work with it.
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

TEST_F(StartupTest, OptionWithoutValueWarnsWithFileAndLineAndStartsAnyway) {
    writeOptions("[Strings]\nUserName:\n   \n");
    ProcessResult r = run();
    EXPECT_TRUE(reachedScreen(r)) << r.output;
    EXPECT_NE(r.output.find((home() / "tessa.rc").string() +
                            ":2: Option 'UserName' has no value; its default is kept.\n"),
              std::string::npos)
        << r.output;
}

TEST_F(StartupTest, DataDirectoriesAreMadeWithTheirMissingParents) {
    fs::path deep = dir_.path() / "a" / "b";
    // Neither a nor a/b exists, and packet lies outside the tessa directory, so two separate
    // chains of parents have to be made.
    writeOptions("tessa: " + deep.string() + "/tessa\npacket: " + (deep / "in" / "down").string() +
                 "\n");
    ProcessResult r = run();
    EXPECT_TRUE(reachedScreen(r)) << r.output;
    // The parents made on the way must be as private as the data directories themselves.
    for (const fs::path& d : {dir_.path() / "a", deep, deep / "tessa", deep / "in",
                              deep / "in" / "down", deep / "tessa" / "up"}) {
        EXPECT_TRUE(fs::is_directory(d)) << d;
        EXPECT_EQ(mode(d), 0700) << d;
    }
}

// A run without TESSA: HOME and the XDG variables of EXTRA decide where the files go.
class XdgStartupTest : public StartupTest {
  protected:
    fs::path user() const { return dir_.path() / "user"; }
    // Both XDG variables are unset before EXTRA is applied, so a test can set them while values
    // from the surrounding environment stay out. The home directory is made on each call, also
    // after a test has removed it.
    ProcessResult runWithHome(const std::string& extra = "") const {
        fs::create_directories(user());
        return runProcess(
            "env -u TESSA -u VISUAL -u EDITOR -u TMP -u XDG_CONFIG_HOME "
            "-u XDG_DATA_HOME HOME=" +
            shellQuote(user().string()) + " TEMP=" + shellQuote(tmp().string()) + " " + extra +
            " " + shellQuote(TESSA_BINARY));
    }
};

TEST_F(XdgStartupTest, NewUserGetsTheXdgDefaults) {
    ProcessResult r = runWithHome();
    EXPECT_TRUE(reachedScreen(r)) << r.output;
    fs::path rc = user() / ".config" / "tessa" / "tessa.rc";
    // The options file and the data live in separate trees here: the file under .config, the
    // directories it names under .local/share.
    EXPECT_EQ(dir_.read(rc), expectedNewFile(user() / ".local" / "share"));
    EXPECT_EQ(mode(user() / ".config" / "tessa"), 0700);
    EXPECT_TRUE(fs::is_directory(user() / ".local" / "share" / "tessa" / "down"));
    EXPECT_FALSE(fs::exists(user() / "tessa.rc"));
    EXPECT_FALSE(fs::exists(user() / "tessa"));
}

TEST_F(XdgStartupTest, XdgVariablesNameTheDirectoriesAndRelativeOnesAreIgnored) {
    fs::path config = dir_.path() / "cfg";
    fs::path data = dir_.path() / "data";
    ProcessResult r = runWithHome("XDG_CONFIG_HOME=" + shellQuote(config.string() + "/") +
                                  " XDG_DATA_HOME=" + shellQuote(data.string()));
    EXPECT_TRUE(reachedScreen(r)) << r.output;
    EXPECT_TRUE(fs::is_regular_file(config / "tessa" / "tessa.rc"));
    EXPECT_TRUE(fs::is_directory(data / "tessa" / "inf"));

    // Clears the home directory so that the files found after the second run can only come from
    // that run.
    fs::remove_all(user());
    r = runWithHome("XDG_CONFIG_HOME=rel/cfg XDG_DATA_HOME=rel/data");
    EXPECT_TRUE(reachedScreen(r)) << r.output;
    EXPECT_TRUE(fs::is_regular_file(user() / ".config" / "tessa" / "tessa.rc"));
    EXPECT_TRUE(fs::is_directory(user() / ".local" / "share" / "tessa"));
}

// A tessa.rc in HOME wins even over an XDG_CONFIG_HOME that is set, and the data then go beside
// it; neither XDG tree may be created.
TEST_F(XdgStartupTest, ExistingTessaRcInHomeKeepsItsPlaceAndData) {
    fs::create_directories(user());
    dir_.write("user/tessa.rc", "UserName: Jo\n");
    ProcessResult r = runWithHome("XDG_CONFIG_HOME=" + shellQuote((dir_.path() / "cfg").string()));
    EXPECT_TRUE(reachedScreen(r)) << r.output;
    EXPECT_TRUE(fs::is_directory(user() / "tessa" / "save"));
    EXPECT_FALSE(fs::exists(dir_.path() / "cfg"));
    EXPECT_FALSE(fs::exists(user() / ".local"));
}

// A tessa.rc (written by SETUP from the test directory) and the fatal message it gives.
struct FatalCase {
    // "$DIR" stands for the test's directory, whose path is known only at run time.
    std::string options;
    // May hold "$DIR" too, and "$RC" at its start for the path of the options file. The "Error: "
    // and the newlines around the message are added by the test.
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
    // Each search starts again from the front, which ends only because the directory's path does
    // not itself contain "$DIR". With a base of /t/x, "tessa: $DIR/afile" becomes "tessa:
    // /t/x/afile".
    for (std::size_t at; (at = text.find("$DIR")) != std::string::npos;) text.replace(at, 4, base);
    // A regular file that two of the cases use as if it were a directory.
    dir_.write("afile", "x");
    writeOptions(text);
    ProcessResult r = run();
    EXPECT_EQ(r.status, 1) << r.output;
    std::string message = GetParam().message;
    for (std::size_t at; (at = message.find("$DIR")) != std::string::npos;)
        message.replace(at, 4, base);
    if (message.starts_with("$RC")) message.replace(0, 3, (home() / "tessa.rc").string());
    std::string expected = "\nError: " + message + "\n\n";
    EXPECT_EQ(endOf(r.output, expected.size()), expected) << r.output;
    EXPECT_TRUE(tmpIsEmpty());
}

// In "ClockMode = time" the blank ends the name, so the equals sign counts as part of the value.
// The binary case gives its length, 20, because it contains zero bytes that would cut a plain
// literal short, and its literal is split since the "E" would otherwise be read as a further hex
// digit. Its message shows unprintable bytes as "?" and stops at the first zero byte. The long
// line shows that a name is cut to 32 characters in the message.
const FatalCase kFatalCases[] = {
    {"UserName: Jo\nBogus: 1\n", "$RC:2: Unknown option 'Bogus'.", "unknown name"},
    {"ClockMode = time\n",
     "$RC:1: Invalid value '= time' for option 'ClockMode'; accepted: TIME, ELAPSED or OFF.",
     "invalid choice"},
    {std::string("\x7f"
                 "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0>\0",
                 20),
     "$RC:1: Unknown option '?ELF\?\?\?'.", "binary bytes"},
    {std::string(100 * 1024, 'A') + ": x\n",
     "$RC:1: Unknown option '" + std::string(32, 'A') + "'.", "hundred kilobyte line"},
    {"tessa: $DIR/afile\n", "Unable to access data directory $DIR/afile: Not a directory",
     "data directory is a file"},
    {"packet: $DIR/afile/down\n",
     "Unable to access data directory $DIR/afile/down: Not a directory",
     "data directory parent is a file"},
    {"taglines: $DIR/no/such/taglines\n",
     "Unable to create $DIR/no/such/taglines: No such file or directory",
     "taglines cannot be created"},
    {"work: $DIR/missing\n",
     "Unable to create a temporary directory in $DIR/missing: No such file or directory",
     "work directory missing"},
};

INSTANTIATE_TEST_SUITE_P(Options, FatalStartup, testing::ValuesIn(kFatalCases),
                         [](const auto& testInfo) {
                             std::string n;
                             for (const char* p = testInfo.param.why; *p; ++p)
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

}  // namespace
}  // namespace tessa::test
