// How far the open and the save of a large mailbox are, told to the mail manager's progress
// sink: an open the sink stops opens nothing and leaves everything as it was; a save goes on.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/options.h"

#include "core/area_list.h"
#include "core/letter_list.h"
#include "core/mail_manager.h"
#include "core/progress.h"

#include "drivers/mbox/mbox.h"
#include "drivers/mbox/mbox_parallel_split.h"

#include "tests/support/temp_dir.h"

namespace tessa::mbox {
namespace {

namespace fs = std::filesystem;

const FormatEntry kFormats[] = {
    {"Unix Mail", recognize, makeDrivers, DRV_QP | DRV_INTERNET},
};

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Records the reports; answers false from the STOPAFTER-th step on.
class RecordingSink : public ProgressSink {
  public:
    struct Begin {
        std::string what;
        std::uint64_t total;
        ProgressUnit unit;
        bool stoppable;
    };
    struct Step {
        std::uint64_t done, letters;
    };

    explicit RecordingSink(std::size_t stopAfter = SIZE_MAX) : stopAfter_(stopAfter) {}
    bool begin(const std::string& what, std::uint64_t total, ProgressUnit unit,
               bool stoppable) override {
        begins.push_back({what, total, unit, stoppable});
        steps.clear();
        return true;
    }
    bool step(std::uint64_t done, std::uint64_t letters) override {
        steps.push_back({done, letters});
        return steps.size() < stopAfter_;
    }
    void end() override { ++ends; }

    std::vector<Begin> begins;
    std::vector<Step> steps;  // of the last work begun
    int ends = 0;

  private:
    std::size_t stopAfter_;
};

// Letters of 112 bytes: a mailbox of about NINE megabytes gives the split reports to make.
std::string largeMailbox() {
    const std::string letter =
        "From ann@example.org Mon Jan  1 00:00:00 2024\nFrom: Ann <ann@example.org>\n"
        "Subject: Repeated letter\n\nBody line.\n\n";
    std::string text;
    text.reserve((9u << 20) + letter.size());
    while (text.size() < (9u << 20)) text += letter;
    return text;
}

class MailboxProgressTest : public ::testing::Test {
  protected:
    MailboxProgressTest() {
        for (const char* sub : {"mail", "save", "downwork", "upwork", "infwork", "inf", "work"})
            fs::create_directory(dir_ / sub);
        for (const auto& [id, sub] : {std::pair{Opt::save, "save"},
                                      {Opt::downwork, "downwork"},
                                      {Opt::upwork, "upwork"},
                                      {Opt::infwork, "infwork"},
                                      {Opt::inf, "inf"},
                                      {Opt::work, "work"}})
            options_.set(id, (dir_ / sub).string().c_str());
        options_.set(Opt::UserName, "Mail Reader");
        previous_ = installOptions(&options_);
        mgr_ = std::make_unique<MailManager>(kFormats, options_);
        text_ = largeMailbox();
        path_ = dir_.write("mail/inbox", text_);
        options_.set(Opt::UnixMail, path_.string().c_str());
    }
    ~MailboxProgressTest() override {
        letters_.reset();
        mgr_.reset();
        installOptions(previous_);
        fs::current_path(start_);
    }

    test::TempDir dir_;
    fs::path start_ = fs::current_path();
    Options options_;
    Options* previous_ = nullptr;
    std::unique_ptr<MailManager> mgr_;
    std::unique_ptr<LetterList> letters_;
    std::string text_;
    fs::path path_;
};

TEST_F(MailboxProgressTest, AnOpenStoppedByTheSinkOpensNothingAndChangesNothing) {
    RecordingSink sink(1);
    mgr_->setProgressSink(&sink);
    const fs::path before = fs::current_path();
    EXPECT_FALSE(mgr_->openFile(path_.string(), true));
    EXPECT_EQ(mgr_->errorText(), ERR_STOPPED);
    EXPECT_EQ(mgr_->areaList(), nullptr);
    EXPECT_EQ(fs::current_path(), before);
    ASSERT_EQ(sink.begins.size(), 1u);
    EXPECT_EQ(sink.begins[0].what, "Reading inbox");
    EXPECT_TRUE(sink.begins[0].stoppable);
    EXPECT_EQ(sink.steps.size(), 1u);
    EXPECT_EQ(sink.ends, 1);
    EXPECT_EQ(readFile(path_), text_);
    // Nothing beside the mailbox: no lock file, no copy.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "mail"), fs::directory_iterator()), 1);

    // The next open is whole.
    RecordingSink patient;
    mgr_->setProgressSink(&patient);
    ASSERT_TRUE(mgr_->openFile(path_.string(), true)) << mgr_->errorText();
    const int letters = mgr_->areaList()->letterCount(1);
    EXPECT_EQ(static_cast<std::size_t>(letters), text_.size() / 112);
}

TEST_F(MailboxProgressTest, AnOpenReportsBytesAndLettersAsTheSplitGoes) {
    for (const unsigned threads : {1u, 8u}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        setSplitThreads(threads);
        RecordingSink sink;
        mgr_->setProgressSink(&sink);
        ASSERT_TRUE(mgr_->openFile(path_.string(), true)) << mgr_->errorText();
        mgr_->close();
        setSplitThreads(0);
        ASSERT_EQ(sink.begins.size(), 1u);
        EXPECT_EQ(sink.begins[0].total, text_.size());
        EXPECT_EQ(sink.begins[0].unit, ProgressUnit::Bytes);
        // Every few megabytes split over all threads, then the whole: at most three reports
        // in nine megabytes, each for more bytes than the one before.
        ASSERT_FALSE(sink.steps.empty());
        EXPECT_LE(sink.steps.size(), 3u);
        if (threads == 1) {
            EXPECT_EQ(sink.steps.size(), 3u);
        }
        for (std::size_t i = 1; i < sink.steps.size(); ++i)
            EXPECT_LT(sink.steps[i - 1].done, sink.steps[i].done);
        EXPECT_EQ(sink.steps.back().done, text_.size());
        // The letters before the reported positions were split: one in every 112 bytes, less
        // the letter a thread is reading.
        for (const RecordingSink::Step& step : sink.steps) {
            EXPECT_LE(step.letters, step.done / 112);
            EXPECT_GE(step.letters + threads, step.done / 112);
        }
        EXPECT_EQ(sink.ends, 1);
    }
}

TEST_F(MailboxProgressTest, ASaveReportsItsShareAndCannotBeStopped) {
    ASSERT_TRUE(mgr_->openFile(path_.string(), true)) << mgr_->errorText();
    mgr_->areaList()->setCurrent(1);
    letters_ = mgr_->areaList()->openLetters();
    letters_->header(0).markRead();
    RecordingSink sink(1);
    mgr_->setProgressSink(&sink);
    EXPECT_EQ(mgr_->saveReadStatus(), SaveOutcome::Stored);
    ASSERT_EQ(sink.begins.size(), 1u);
    EXPECT_EQ(sink.begins[0].what, "Saving inbox");
    EXPECT_EQ(sink.begins[0].unit, ProgressUnit::Share);
    EXPECT_FALSE(sink.begins[0].stoppable);
    ASSERT_GT(sink.steps.size(), 4u);
    for (std::size_t i = 1; i < sink.steps.size(); ++i)
        EXPECT_LE(sink.steps[i - 1].done, sink.steps[i].done) << i;
    EXPECT_LE(sink.steps.back().done, sink.begins[0].total);
    EXPECT_GE(sink.steps.back().done, 800u);
    // Saved although the sink said stop at once.
    EXPECT_NE(readFile(path_).find("Status: R"), std::string::npos);
}

}  // namespace
}  // namespace tessa::mbox
