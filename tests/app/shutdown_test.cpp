// The real tessa on its screen ended by a signal: the terminal is restored and the work
// directory removed, with nothing outside it touched.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <signal.h>
#include <string>
#include <thread>

#include "app/commands.h"

#include "tests/support/temp_dir.h"
#include "tests/support/tmux_session.h"

namespace tessa::test {
namespace {

namespace fs = std::filesystem;

// The pid tessa runs as, written by the wrapper that starts it; 0 when it never appeared.
pid_t waitForPid(const fs::path& file) {
    for (int i = 0; i < 400; ++i) {
        std::ifstream in(file);
        pid_t pid = 0;
        if (in >> pid && pid > 0) return pid;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return 0;
}

class SignalOnScreen : public testing::TestWithParam<int> {};

TEST_P(SignalOnScreen, RestoresTheTerminalAndRemovesTheWorkDirectory) {
    TempDir dir;
    fs::create_directories(dir.path() / "tmp");
    fs::create_directories(dir.path() / "work");
    dir.write("work/users-file", "mine");
    dir.write("home/tessa.rc",
              "UserName: Test User\nwork: " + (dir.path() / "work").string() + "\n");
    // The wrapper keeps the pid: exec makes tessa the process that wrote it.
    fs::path pidFile = dir.path() / "pid";
    fs::path wrapper =
        dir.write("start-tessa", "#!/bin/sh\necho $$ >" + shellQuote(pidFile.string()) + "\nexec " +
                                     shellQuote(TESSA_BINARY) + "\n");
    fs::permissions(wrapper, fs::perms::owner_all);

    TmuxSession::Config config;
    config.environment = {{"TESSA", (dir.path() / "home").string()},
                          {"TEMP", (dir.path() / "tmp").string()}};
    config.program = wrapper.string();
    TmuxSession s(config);
    ASSERT_TRUE(s.waitFor("Services available"));
    pid_t pid = waitForPid(pidFile);
    ASSERT_GT(pid, 0);
    std::size_t entries = 0;
    for (const auto& e : fs::directory_iterator(dir.path() / "work")) {
        entries += e.path().filename().string().starts_with("ts") ? 1 : 0;
    }
    EXPECT_EQ(entries, 1u) << "the run's work directory exists while tessa runs";

    kill(pid, GetParam());
    EXPECT_EQ(s.waitForExit(), 128 + GetParam()) << s.screen();
    EXPECT_TRUE(s.waitFor("[tty echo icanon ]")) << "the terminal is back in its normal mode";
    EXPECT_EQ(s.screen().find("Services available"), std::string::npos) << s.screen();
    std::size_t left = 0;
    for (const auto& e : fs::directory_iterator(dir.path() / "work")) {
        (void)e;
        ++left;
    }
    EXPECT_EQ(left, 1u) << "only the user's own file is left";
    EXPECT_EQ(dir.read("work/users-file"), "mine");
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalOnScreen, testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const auto& testInfo) {
                             return testInfo.param == SIGTERM  ? "SIGTERM"
                                    : testInfo.param == SIGHUP ? "SIGHUP"
                                                               : "SIGINT";
                         });

}  // namespace
}  // namespace tessa::test
