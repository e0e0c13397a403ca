// The progress line: drawn only for work that takes a while and then at most ten times a
// second, its question and its text.
#include "ui/progress_line.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tessa {
namespace {

using namespace std::chrono_literals;
using Clock = ProgressPacing::Clock;

TEST(ProgressPacingTest, WaitsForTheDelayThenDrawsEveryStep) {
    ProgressPacing pacing;
    const Clock::time_point t0{};
    pacing.start(t0);
    EXPECT_FALSE(pacing.due(t0));
    EXPECT_FALSE(pacing.due(t0 + 299ms));
    EXPECT_TRUE(pacing.due(t0 + 300ms));
    EXPECT_FALSE(pacing.due(t0 + 350ms));
    EXPECT_FALSE(pacing.due(t0 + 399ms));
    EXPECT_TRUE(pacing.due(t0 + 400ms));
    // A late call draws once, and the next step counts from it.
    EXPECT_TRUE(pacing.due(t0 + 2s));
    EXPECT_FALSE(pacing.due(t0 + 2s + 99ms));
    EXPECT_EQ(pacing.elapsedMs(t0 + 2500ms), 2500);
}

// Counts what a progress line would draw; KEYS keys are waiting, each answered with STOP.
class CountingProgress : public PacedProgress {
  public:
    int shows = 0, hides = 0, asked = 0, keys = 0;
    bool stop = true;
    std::string shown;

  protected:
    void show(const std::string& text, bool) override {
        ++shows;
        shown = text;
    }
    bool keyWaiting() override {
        if (keys == 0) return false;
        --keys;
        return true;
    }
    bool stopChosen(const std::string&) override {
        ++asked;
        return stop;
    }
    void hide() override { ++hides; }
};

TEST(ProgressLineTest, QuickWorkShowsNothingAndOneWorkAtATime) {
    CountingProgress progress;
    ASSERT_TRUE(progress.begin("Reading inbox", 100, ProgressUnit::Bytes, true));
    // Nested work is left to the work around it.
    EXPECT_FALSE(progress.begin("Reading letters", 10, ProgressUnit::Letters, false));
    for (int i = 0; i < 1000; ++i) EXPECT_TRUE(progress.step(static_cast<std::uint64_t>(i), 0));
    progress.end();
    EXPECT_EQ(progress.shows, 0);
    EXPECT_EQ(progress.hides, 0);
    EXPECT_EQ(progress.asked, 0);
    EXPECT_TRUE(progress.begin("Saving inbox", 1000, ProgressUnit::Share, false));
    progress.end();
}

TEST(ProgressLineTest, AKeyShowsTheLineAndAsksAtOnce) {
    CountingProgress progress;
    ASSERT_TRUE(progress.begin("Reading inbox", 100, ProgressUnit::Bytes, true));
    progress.keys = 1;
    progress.stop = false;
    EXPECT_TRUE(progress.step(10, 3));
    EXPECT_EQ(progress.shown, "Reading inbox: 3 letters, 10 bytes of 100 bytes (10%)");
    EXPECT_EQ(progress.asked, 1);
    // Going on, it is asked again at the next key only.
    EXPECT_TRUE(progress.step(20, 4));
    EXPECT_EQ(progress.asked, 1);
    progress.keys = 1;
    progress.stop = true;
    EXPECT_FALSE(progress.step(30, 5));
    EXPECT_FALSE(progress.step(40, 6));
    EXPECT_EQ(progress.asked, 2);
    progress.end();
    EXPECT_EQ(progress.hides, 1);

    // Work that cannot be stopped leaves the keys for later.
    ASSERT_TRUE(progress.begin("Saving inbox", 1000, ProgressUnit::Share, false));
    progress.keys = 1;
    EXPECT_TRUE(progress.step(10, 0));
    EXPECT_EQ(progress.keys, 1);
    EXPECT_EQ(progress.asked, 2);
    progress.end();
}

TEST(ProgressLineTest, TheQuestionAndTheTextAreSafe) {
    EXPECT_EQ(stopQuestion("Reading inbox"), "Stop reading inbox?");
    EXPECT_EQ(stopQuestion("Unpacking A.QWK (2.0 MB) with unzip"),
              "Stop unpacking A.QWK (2.0 MB) with unzip?");
    // A file name cannot send the terminal commands, nor break the line's cells.
    EXPECT_EQ(progressLineText("Reading \x1b[2Jbox\xc3\xa4", 80), "Reading ?[2Jbox??");
    EXPECT_EQ(progressLineText("Reading inbox", 7), "Reading");
}

}  // namespace
}  // namespace tessa
