// The command line of tessa: its flags, and what the path it is given turns out to be.
#include "app/start_target.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>
#include <sys/stat.h>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace tessa::test {
namespace {

namespace fs = std::filesystem;

// Checks how the command line becomes a StartTarget and how that target is then settled against
// the file system. Each ArgsCase row gives parseCommandLine its arguments and states the action,
// kind and path expected, with a reason that names the case. Parsing calls a plain path a packet
// without looking at it; examineTarget later corrects kind and path in place or returns the reason
// for refusing. The last tests run the real program and check its status and output.
struct ArgsCase {
    std::vector<const char*> args;
    CommandLine::Action action;
    StartTarget::Kind kind;
    const char* path;
    const char* why;
};

void PrintTo(const ArgsCase& c, std::ostream* os) {
    *os << c.why;
}

// The arguments come without the program name, so an empty list is a plain start. Only -f makes a
// mailbox at this stage, and -- lets a path begin with a dash. Rows with a usage error expect an
// empty target, so nothing half-parsed is left for a caller to open.
const ArgsCase kArgsCases[] = {
    {{}, CommandLine::Run, StartTarget::None, "", "no arguments"},
    {{"--help"}, CommandLine::Help, StartTarget::None, "", "help"},
    {{"--version"}, CommandLine::Version, StartTarget::None, "", "version"},
    {{"down/X.QWK"}, CommandLine::Run, StartTarget::Packet, "down/X.QWK", "a path"},
    {{"-f", "mbox"}, CommandLine::Run, StartTarget::Mailbox, "mbox", "dash f"},
    {{"--", "-odd"}, CommandLine::Run, StartTarget::Packet, "-odd", "dash dash before a path"},
    {{"-x"}, CommandLine::UsageError, StartTarget::None, "", "unknown flag"},
    {{"-f"}, CommandLine::UsageError, StartTarget::None, "", "dash f without a mailbox"},
    {{"-f", ""}, CommandLine::UsageError, StartTarget::None, "", "dash f with an empty name"},
    {{"a", "b"}, CommandLine::UsageError, StartTarget::None, "", "two paths"},
    {{""}, CommandLine::UsageError, StartTarget::None, "", "empty path"},
};

class ParseCommandLine : public testing::TestWithParam<ArgsCase> {};

TEST_P(ParseCommandLine, GivesTheActionAndTheTarget) {
    const ArgsCase& c = GetParam();
    CommandLine line = parseCommandLine(c.args);
    EXPECT_EQ(line.action, c.action);
    EXPECT_EQ(line.target.kind, c.kind);
    EXPECT_EQ(line.target.path, c.path);
}

INSTANTIATE_TEST_SUITE_P(Args, ParseCommandLine, testing::ValuesIn(kArgsCases),
                         [](const auto& testInfo) {
                             // Case names may hold only letters, digits and underscores, and two
                             // reasons must not become the same name.
                             std::string n;
                             for (const char* p = testInfo.param.why; *p; ++p)
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

TEST(ExamineTarget, SettlesTheKindByWhatThePathIs) {
    TempDir dir;
    // A mailbox is known by its first line, 'From ' with the blank. Fromage starts with the same
    // four letters and has to remain a packet.
    dir.write("inbox", "From jo@example.org Mon Jan  1 00:00:00 2024\nSubject: x\n\n");
    dir.write("X.QWK", "PK\x03\x04 rest");
    dir.write("Fromage", "Fromage is no mailbox");
    fs::create_directories(dir.path() / "base");
    // Opening a FIFO for reading waits until something writes to it, so it has to be refused by
    // its type.
    ASSERT_EQ(mkfifo((dir.path() / "fifo").c_str(), 0600), 0);

    struct Case {
        std::string path;
        // given is the kind set by parsing, kind the one expected afterwards.
        StartTarget::Kind given, kind;
        const char* reason;  // null: accepted
    };
    const std::string d = dir.path().string();
    // The first row turns a packet into a mailbox by its content, while X.QWK given as a mailbox
    // stays one: an explicit choice is not overruled. A directory is accepted as a plain path but
    // refused as a mailbox.
    const Case cases[] = {
        {d + "/inbox", StartTarget::Packet, StartTarget::Mailbox, nullptr},
        {d + "/X.QWK", StartTarget::Packet, StartTarget::Packet, nullptr},
        {d + "/X.QWK", StartTarget::Mailbox, StartTarget::Mailbox, nullptr},
        {d + "/Fromage", StartTarget::Packet, StartTarget::Packet, nullptr},
        {d + "/base/", StartTarget::Packet, StartTarget::Directory, nullptr},
        {d + "/base", StartTarget::Mailbox, StartTarget::Mailbox, "Is a directory"},
        {d + "/missing", StartTarget::Packet, StartTarget::Packet, "No such file or directory"},
        {d + "/fifo", StartTarget::Packet, StartTarget::Packet, "Not a regular file or directory"},
    };
    auto stripped = [](std::string p) {
        // The size check keeps "/" itself from becoming an empty path.
        if (p.size() > 1 && p.back() == '/') p.pop_back();
        return p;
    };
    for (const Case& c : cases) {
        StartTarget target{c.given, c.path};
        std::optional<std::string> reason = examineTarget(target);
        if (c.reason) {
            // value_or makes a target that was wrongly accepted show up as "accepted" in the
            // failure. For refused rows only the reason is compared.
            EXPECT_EQ(reason.value_or("accepted"), c.reason) << c.path;
            continue;
        }
        EXPECT_FALSE(reason.has_value()) << c.path << ": " << *reason;
        EXPECT_EQ(target.kind, c.kind) << c.path;
        EXPECT_EQ(target.path, stripped(c.path)) << c.path;
    }
}

TEST(ExamineTarget, MakesARelativePathAbsolute) {
    TempDir dir;
    dir.write("X.QWK", "data");
    // The working directory belongs to the whole process. It is put back before the checks, so
    // later tests do not run inside a directory that is about to be removed.
    fs::path old = fs::current_path();
    fs::current_path(dir.path());
    StartTarget target{StartTarget::Packet, "./X.QWK"};
    std::optional<std::string> reason = examineTarget(target);
    fs::current_path(old);
    EXPECT_FALSE(reason.has_value());
    EXPECT_EQ(target.path, (dir.path() / "X.QWK").string());
}

TEST(TessaPath, APathThatCannotBeOpenedEndsWithTheReasonAndStatusOne) {
    TempDir dir;
    // TESSA points to the temporary directory, so the run cannot touch the user's own options. The
    // path holds a blank and is quoted to reach the program as one argument.
    ProcessResult r =
        runProcess("TESSA=" + shellQuote(dir.path().string()) + " " + shellQuote(TESSA_BINARY) +
                   " " + shellQuote((dir.path() / "no such").string()));
    EXPECT_EQ(r.status, 1);
    // The whole output is compared, so neither a screen nor any other message may come before the
    // reason.
    EXPECT_EQ(r.output,
              "tessa: " + (dir.path() / "no such").string() + ": No such file or directory\n");
    // Nothing was set up for a run that could not start.
    EXPECT_FALSE(fs::exists(dir.path() / "tessa.rc"));
}

TEST(TessaPath, HelpShowsThePathAndDashF) {
    ProcessResult r = runProcess(shellQuote(TESSA_BINARY) + " --help");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.output.find("Usage: tessa [PATH | -f MAILBOX]"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace tessa::test
