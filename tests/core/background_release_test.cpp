// The release thread: bundles destroyed away from the caller, piece by piece, waited for on
// request, and left to the system when the program ends.
#include "core/background_release.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "tests/core/release_gate.h"
#include "tests/support/process.h"

namespace tessa {
namespace {

// Counts its pieces and notes the thread it was destroyed on.
struct Pieces : Releasable {
    std::atomic<int>* freed;
    std::atomic<bool>* destroyed;
    std::thread::id* where;
    int left;
    std::chrono::milliseconds pause;
    Pieces(std::atomic<int>* f, std::atomic<bool>* d, std::thread::id* w, int n,
           std::chrono::milliseconds p = {})
        : freed(f), destroyed(d), where(w), left(n), pause(p) {}
    bool releaseSome() override {
        std::this_thread::sleep_for(pause);
        ++*freed;
        return --left > 0;
    }
    ~Pieces() override {
        *where = std::this_thread::get_id();
        destroyed->store(true);
    }
};

TEST(BackgroundRelease, DestroysBundlesPieceByPieceOnItsOwnThreadInTheOrderGiven) {
    test::ReleaseGate gate;
    std::atomic<int> firstPieces{0}, secondPieces{0};
    std::atomic<bool> first{false}, second{false};
    std::thread::id firstWhere, secondWhere;
    releaseInBackground(std::make_unique<Pieces>(&firstPieces, &first, &firstWhere, 5));
    releaseInBackground(std::make_unique<Pieces>(&secondPieces, &second, &secondWhere, 1));
    // Held up behind the gate, nothing is freed yet and the caller goes on.
    EXPECT_FALSE(first.load());
    EXPECT_EQ(pendingReleases(), 3u);
    gate.open();
    waitForReleases();
    EXPECT_TRUE(first.load());
    EXPECT_TRUE(second.load());
    EXPECT_EQ(firstPieces.load(), 5);
    EXPECT_EQ(secondPieces.load(), 1);
    EXPECT_EQ(pendingReleases(), 0u);
    EXPECT_NE(firstWhere, std::this_thread::get_id());
    EXPECT_EQ(firstWhere, secondWhere);
}

TEST(BackgroundRelease, WaitingWithNothingHandedOverReturns) {
    waitForReleases();
    EXPECT_EQ(pendingReleases(), 0u);
}

// Run as a program of its own by the test below: a slow bundle is handed over, then the
// program ends while it is being freed; prints how many of its pieces were freed.
TEST(BackgroundReleaseEndHelper, EndsWhileABundleIsFreed) {
    if (!std::getenv("TESSA_RELEASE_END_HELPER")) GTEST_SKIP() << "runs only as a helper";
    std::atomic<int> freed{0};
    std::atomic<bool> destroyed{false};
    std::thread::id where;
    // Memory that the leak check must find reachable when the program ends.
    auto bundle =
        std::make_unique<Pieces>(&freed, &destroyed, &where, 1000, std::chrono::milliseconds(2));
    releaseInBackground(std::move(bundle));
    releaseLater(std::vector<std::string>(1000, std::string(100, 'x')));
    while (freed.load() < 3) std::this_thread::yield();
    endReleases();
    const int atEnd = freed.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // At most the piece under way when the end came.
    std::printf("freed-after-end=%d destroyed=%d\n", freed.load() - atEnd,
                destroyed.load() ? 1 : 0);
    // Handed over after the end: kept too.
    releaseLater(std::vector<std::string>(10, std::string(100, 'y')));
    std::fflush(stdout);
    std::exit(0);
}

TEST(BackgroundRelease, AnEndingProgramLeavesTheRestReachable) {
    std::error_code ec;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    ASSERT_FALSE(self.empty());
    const test::ProcessResult run =
        test::runProcess("TESSA_RELEASE_END_HELPER=1 " + test::shellQuote(self) +
                         " --gtest_filter=BackgroundReleaseEndHelper.EndsWhileABundleIsFreed");
    // Under the address sanitizer a leak would end the helper with a report and a failure.
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("LeakSanitizer"), std::string::npos) << run.output;
    const std::size_t at = run.output.find("freed-after-end=");
    ASSERT_NE(at, std::string::npos) << run.output;
    EXPECT_LE(std::atoi(run.output.c_str() + at + 16), 1) << run.output;
    EXPECT_NE(run.output.find("destroyed=0"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace tessa
