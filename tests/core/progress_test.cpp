// Progress reports: the sizes and lines they are shown with, and how a report reaches its sink.
#include "core/progress.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tessa {
namespace {

struct SizeCase {
    std::uint64_t bytes;
    const char* text;
};

const SizeCase kSizes[] = {
    {0, "0 bytes"},
    {1, "1 byte"},
    {1023, "1023 bytes"},
    {1024, "1.0 KB"},
    {880 * 1024, "880 KB"},
    {412ull << 20, "412 MB"},
    // 1023.9 MB is cut, not rounded up to a unit that is not reached.
    {(1ull << 30) - 1, "1023 MB"},
    {2362232012ull, "2.1 GB"},
    {9ull << 40, "9.0 TB"},
};

TEST(ProgressTest, ByteSizesUseTheLargestWholeUnit) {
    for (const SizeCase& c : kSizes) EXPECT_EQ(byteSizeText(c.bytes), c.text) << c.bytes;
}

TEST(ProgressTest, LinesSayWhatIsDoneAndHowFar) {
    EXPECT_EQ(progressText("Reading inbox", 412ull << 20, 2362232012ull, 0, ProgressUnit::Bytes, 0),
              "Reading inbox: 412 MB of 2.1 GB (18%)");
    EXPECT_EQ(progressText("Reading inbox", 1ull << 20, 4ull << 20, 12040, ProgressUnit::Bytes, 0),
              "Reading inbox: 12040 letters, 1.0 MB of 4.0 MB (25%)");
    EXPECT_EQ(progressText("Reading letters", 1200, 9000, 0, ProgressUnit::Letters, 0),
              "Reading letters: 1200 of 9000 (13%)");
    EXPECT_EQ(progressText("Saving inbox", 999, 1000, 0, ProgressUnit::Share, 0),
              "Saving inbox: 99%");
    EXPECT_EQ(progressText("Unpacking A.QWK with unzip", 0, 0, 0, ProgressUnit::Time, 3456),
              "Unpacking A.QWK with unzip: 3.4 s");
    // A position past a total that was taken before the file grew shows as done, not as 130%.
    EXPECT_EQ(progressText("Reading inbox", 13, 10, 0, ProgressUnit::Letters, 0),
              "Reading inbox: 10 of 10 (100%)");
    // Bytes without a known total are shown by time.
    EXPECT_EQ(progressText("Reading x", 5, 0, 0, ProgressUnit::Bytes, 120), "Reading x: 0.1 s");
}

// Records what reaches it; stops when a step passes STOPAT.
class RecordingSink : public ProgressSink {
  public:
    explicit RecordingSink(std::uint64_t stopAt = UINT64_MAX) : stopAt_(stopAt) {}
    bool begin(const std::string& what, std::uint64_t, ProgressUnit, bool) override {
        if (running_) return false;
        running_ = true;
        events.push_back("begin " + what);
        return true;
    }
    bool step(std::uint64_t done, std::uint64_t) override {
        events.push_back("step " + std::to_string(done));
        return done < stopAt_;
    }
    void end() override {
        running_ = false;
        events.push_back("end");
    }
    std::vector<std::string> events;

  private:
    std::uint64_t stopAt_;
    bool running_ = false;
};

TEST(ProgressTest, NestedWorkIsNotReportedAndAStopIsKept) {
    RecordingSink sink(20);
    {
        ProgressReport outer(&sink, "Reading", 100, ProgressUnit::Bytes, true);
        EXPECT_TRUE(outer.step(10));
        {
            ProgressReport inner(&sink, "Unpacking", 0, ProgressUnit::Time, true);
            EXPECT_TRUE(inner.step(50));
        }
        EXPECT_FALSE(outer.step(30));
        // Once stopped, the sink is not asked again.
        EXPECT_FALSE(outer.step(5));
        EXPECT_TRUE(outer.stopped());
    }
    const std::vector<std::string> expected = {"begin Reading", "step 10", "step 30", "end"};
    EXPECT_EQ(sink.events, expected);

    // Work that cannot be stopped goes on whatever the sink answers.
    RecordingSink refusing(0);
    ProgressReport save(&refusing, "Saving", 100, ProgressUnit::Share, false);
    EXPECT_TRUE(save.step(10));
    EXPECT_TRUE(save.step(20));
    EXPECT_FALSE(save.stopped());

    ProgressReport none(nullptr, "Reading", 10, ProgressUnit::Bytes, true);
    EXPECT_TRUE(none.step(10));
}

}  // namespace
}  // namespace tessa
