// The tessa executable's own flags.
#include <gtest/gtest.h>

#include "tests/support/process.h"

namespace tessa::test {
namespace {

// Starts the built program, its path quoted for the shell, with one flag per test and checks exit
// status and text: 0 for the two informational flags, 2 for an unknown one, which still gets the
// usage text.
ProcessResult runTessa(const std::string& args) {
    return runProcess(shellQuote(TESSA_BINARY) + " " + args);
}

TEST(CommandLine, VersionPrintsVersionText) {
    ProcessResult r = runTessa("--version");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "Tessaron/Linux 1.2\n");
}

TEST(CommandLine, HelpPrintsUsage) {
    ProcessResult r = runTessa("--help");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.output.find("Usage: tessa"), std::string::npos);
}

TEST(CommandLine, UnknownArgumentIsUsageError) {
    ProcessResult r = runTessa("--bogus");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.output.find("Usage: tessa"), std::string::npos);
}

}  // namespace
}  // namespace tessa::test
