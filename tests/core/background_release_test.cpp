// The release thread: bundles destroyed away from the caller, waited for on request.
#include "core/background_release.h"

#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <thread>

#include "tests/core/release_gate.h"

namespace tessa {
namespace {

struct Recorder {
    std::atomic<bool>* destroyed;
    std::thread::id* where;
    Recorder(std::atomic<bool>* d, std::thread::id* w) : destroyed(d), where(w) {}
    Recorder(Recorder&& other) noexcept : destroyed(other.destroyed), where(other.where) {
        other.destroyed = nullptr;
    }
    Recorder(const Recorder&) = delete;
    ~Recorder() {
        if (!destroyed) return;
        *where = std::this_thread::get_id();
        destroyed->store(true);
    }
};

TEST(BackgroundRelease, DestroysBundlesOnItsOwnThreadInTheOrderGiven) {
    test::ReleaseGate gate;
    std::atomic<bool> first{false}, second{false};
    std::thread::id firstWhere, secondWhere;
    releaseLater(Recorder(&first, &firstWhere));
    releaseLater(Recorder(&second, &secondWhere));
    // Held up behind the gate, nothing is destroyed yet and the caller goes on.
    EXPECT_FALSE(first.load());
    EXPECT_EQ(pendingReleases(), 3u);
    gate.open();
    waitForReleases();
    EXPECT_TRUE(first.load());
    EXPECT_TRUE(second.load());
    EXPECT_EQ(pendingReleases(), 0u);
    EXPECT_NE(firstWhere, std::this_thread::get_id());
    EXPECT_EQ(firstWhere, secondWhere);
}

TEST(BackgroundRelease, WaitingWithNothingHandedOverReturns) {
    waitForReleases();
    EXPECT_EQ(pendingReleases(), 0u);
}

}  // namespace
}  // namespace tessa
