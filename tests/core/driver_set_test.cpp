// Format recognition in table order, the exported driver name, capabilities and area numbers.
#include "core/driver_set.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/dir_list.h"

#include "tests/support/service_fixture.h"

namespace tessa {
namespace {

using test::TestArea;
using test::TestService;
using test::testService;

using test::ServiceTest;
using test::TempDir;

// Recognisers over plain name patterns, as the formats use them.
bool hasAlpha(const DirList& l, const Options&) {
    // The trailing star makes this a beginning pattern with the dot included: "alpha.1" and
    // "ALPHA.TXT" match, "alphabet" does not.
    return l.entry("alpha.*") != nullptr;
}
bool hasDotBeta(const DirList& l, const Options&) {
    // The leading dot makes this an ending pattern: "packet.BETA" matches, while a file named just
    // "beta" does not.
    return l.entry(".beta") != nullptr;
}
bool never(const DirList&, const Options&) {
    return false;
}

// Shared by all tests of the program, so a test that checks it must set it to zero first.
int madeDrivers = 0;
DriverPair countingDrivers(const DriverContext& context) {
    ++madeDrivers;
    return test::makeTestDrivers(context);
}
// Fills in the name and capabilities of the pair itself, to show that these take the place of the
// values in the table row.
DriverPair renamedDrivers(const DriverContext& context) {
    DriverPair pair = test::makeTestDrivers(context);
    pair.name = "Renamed Format Name";
    pair.capabilities = DRV_QP | DRV_INTERNET;
    return pair;
}
// An empty pair stands for a format that was recognised but could supply no drivers.
DriverPair noDrivers(const DriverContext&) {
    return {};
}

// The order of the rows is what is tested. The first row never matches and must be passed over,
// and the last column gives the capabilities used when the pair brings none of its own.
const FormatEntry kOrdered[] = {
    {"Never", never, countingDrivers, 1},
    {"Alpha", hasAlpha, countingDrivers, DRV_TEARLINE},
    {"Beta", hasDotBeta, renamedDrivers, DRV_PERSONAL_STATUS},
    {"Test", test::recognizeTest, countingDrivers, DRV_EXTRA_SUBSCRIPTIONS},
};

struct RecognitionCase {
    const char* name;
    std::vector<const char*> files;
    const char* driverName;  // null: not recognised
};
// In the first case three rows would match, and "Alpha" wins because it stands before "Beta" and
// "Test", whatever the order of the files. "EndPattern" expects the name from the pair instead of
// "Beta" from the row.
const RecognitionCase kRecognitionCases[] = {
    {"FirstMatchingRowWins", {"test.svc", "x.beta", "alpha.1"}, "Alpha"},
    {"PatternsIgnoreCase", {"ALPHA.TXT"}, "Alpha"},
    {"EndPattern", {"packet.BETA"}, "Renamed Format Name"},
    {"LaterRowWhenEarlierMiss", {"readme", "TEST.SVC"}, "Test"},
    {"NothingMatches", {"readme", "alphabet", "beta"}, nullptr},
    {"DotNamesTakeNoPart", {".alpha.1", ".test.svc"}, nullptr},
};

class RecognitionTest : public ::testing::TestWithParam<RecognitionCase> {
  protected:
    // Keeps the options that were installed before, so that TearDown can put them back and no
    // pointer to this fixture's member outlives it.
    void SetUp() override { previous_ = installOptions(&options_); }
    void TearDown() override {
        installOptions(previous_);
        // The listings in the tests move the process into their directories.
        std::filesystem::current_path(start_);
    }
    // Initialised when the fixture is constructed, before a test body can build a listing and
    // change the directory.
    std::filesystem::path start_ = std::filesystem::current_path();
    Options options_;
    Options* previous_ = nullptr;
};

TEST_P(RecognitionTest, RecognisesInTableOrder) {
    const RecognitionCase& c = GetParam();
    TempDir dir;
    for (const char* f : c.files) dir.write(f, "x");
    DirList listing(dir.path().string());
    {
        DriverSet set(DriverContext{nullptr, listing, options_, ServiceKind::None}, kOrdered);
        if (!c.driverName) {
            EXPECT_EQ(set.driverCount(), 0);
            EXPECT_EQ(set.driverName(), nullptr);
            EXPECT_EQ(set.capabilities(), 0);
            // An unrecognised service must leave the variable unset, not set to an empty text.
            EXPECT_EQ(std::getenv("TSDRIVER"), nullptr);
            return;
        }
        // The two are the main driver and the reply driver, which a pair holds together.
        EXPECT_EQ(set.driverCount(), 2);
        ASSERT_NE(set.driverName(), nullptr);
        EXPECT_STREQ(set.driverName(), c.driverName);
        ASSERT_NE(std::getenv("TSDRIVER"), nullptr);
        // The exported name is cut to 11 characters, while driverName() gives it in full: "Renamed
        // Format Name" is exported as "Renamed For", and "Alpha" stays whole.
        EXPECT_EQ(std::string(std::getenv("TSDRIVER")), std::string(c.driverName).substr(0, 11));
    }
    EXPECT_EQ(std::getenv("TSDRIVER"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Files, RecognitionTest, ::testing::ValuesIn(kRecognitionCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// This and the next two tests use the fixture without a parameter, so they must not call
// GetParam().
TEST_F(RecognitionTest, OnlyTheMatchingRowMakesDrivers) {
    TempDir dir;
    dir.write("alpha.x", "");
    DirList listing(dir.path().string());
    madeDrivers = 0;
    DriverSet set(DriverContext{nullptr, listing, options_, ServiceKind::None}, kOrdered);
    EXPECT_EQ(madeDrivers, 1);
    EXPECT_EQ(set.capabilities(), DRV_TEARLINE);
}

TEST_F(RecognitionTest, PairOverridesNameAndCapabilities) {
    TempDir dir;
    dir.write("a.beta", "");
    DirList listing(dir.path().string());
    DriverSet set(DriverContext{nullptr, listing, options_, ServiceKind::None}, kOrdered);
    // The capabilities of the pair replace those of the row and are not added to them, so
    // DRV_PERSONAL_STATUS from the "Beta" row is gone.
    EXPECT_EQ(set.capabilities(), DRV_QP | DRV_INTERNET);
    EXPECT_TRUE(set.hasInternet());
    EXPECT_FALSE(set.hasPersonalStatus());
    EXPECT_EQ(std::string(std::getenv("TSDRIVER")), "Renamed For");
}

TEST_F(RecognitionTest, RowWithoutDriversIsNotRecognised) {
    const FormatEntry formats[] = {{"Empty", hasAlpha, noDrivers, 3}};
    TempDir dir;
    dir.write("alpha.x", "");
    DirList listing(dir.path().string());
    DriverSet set(DriverContext{nullptr, listing, options_, ServiceKind::None}, formats);
    // The recogniser says yes, but the empty pair counts as no match: no drivers and no exported
    // name.
    EXPECT_EQ(set.driverCount(), 0);
    EXPECT_EQ(std::getenv("TSDRIVER"), nullptr);
}

class DriverSetTest : public ServiceTest {};

TEST_F(DriverSetTest, AreaNumbersAndStores) {
    openService();
    DriverSet& set = *mgr_->driverSet();
    // Area 0 belongs to the reply driver and the areas of the main driver begin at 1, so
    // firstAreaOf is the offset between a driver's own areas and those of the service.
    EXPECT_EQ(set.driverOfArea(0), set.replyDriver());
    EXPECT_EQ(set.driverOfArea(1), set.mainDriver());
    EXPECT_EQ(set.driverOfArea(2), set.mainDriver());
    EXPECT_EQ(set.firstAreaOf(set.replyDriver()), 0);
    EXPECT_EQ(set.firstAreaOf(set.mainDriver()), 1);
    // Each driver has its own store of read marks, and the one for replies supports no status at
    // all.
    EXPECT_NE(set.readStatusOf(set.mainDriver()), set.readStatusOf(set.replyDriver()));
    EXPECT_EQ(set.readStatusOf(set.replyDriver())->supportedStatus(), 0);
    EXPECT_STREQ(std::getenv("TSDRIVER"), "Test");
    // Closing the service also takes the driver name out of the environment.
    mgr_->close();
    EXPECT_EQ(std::getenv("TSDRIVER"), nullptr);
}

TEST_F(DriverSetTest, OfflineConfigNeedsTheMainDriver) {
    openService();
    EXPECT_FALSE(mgr_->driverSet()->hasOfflineConfig());
    mgr_->close();
    // Changed while the service is closed, so the new value is met by the next open.
    testService().offlineConfig = true;
    openService();
    EXPECT_TRUE(mgr_->driverSet()->hasOfflineConfig());
}

TEST_F(DriverSetTest, FailedOpenMakesNoStores) {
    testService().replyOpenFailure = "Could not open reply file.";
    TempDir dir;
    dir.write(test::TEST_MARKER, "");
    DirList listing(dir.path().string());
    // Built directly instead of through openService, so the test can look at the result of
    // openDrivers itself.
    DriverSet set(DriverContext{mgr_.get(), listing, options_, ServiceKind::None},
                  test::kTestFormats);
    const Result<void> open = set.openDrivers(mgr_.get());
    ASSERT_FALSE(open);
    EXPECT_EQ(open.error().text, "Could not open reply file.");
    // Both drivers exist, since the format was recognised, but neither has a store. The failure of
    // the reply driver leaves the main driver without one as well.
    EXPECT_EQ(set.readStatusOf(set.mainDriver()), nullptr);
    EXPECT_EQ(set.readStatusOf(set.replyDriver()), nullptr);
}

}  // namespace
}  // namespace tessa
