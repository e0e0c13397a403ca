// The program's table of formats: which format a service directory is, in the table's order.
#include "drivers/formats.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "app/options.h"

#include "core/dir_list.h"
#include "core/driver_set.h"

#include "tests/support/mail_environment.h"

namespace tessa::test {
namespace {

// Checks which row of the format table is chosen for a directory of files. Each case writes its
// files into a service directory, lists it, and hands the listing with the table and the options
// to recognizeFormat; the row number it returns is turned into a name and compared. A second test
// holds the order of the table itself, because where several rows fit the same directory the
// earlier one decides.
struct RecognitionCase {
    const char* why;
    std::vector<std::pair<std::string, std::string>> files;  // name, content
    const char* format;                                      // null: none
};

const RecognitionCase kCases[] = {
    {"EmptyDemoMarkerWinsOverBlueWave", {{"demo.pkt", ""}, {"MYBBS.INF", "x"}}, "Demo"},
    {"NonEmptyDemoMarkerIsBlueWave", {{"demo.pkt", "x"}, {"MYBBS.INF", "x"}}, "Blue Wave"},
    {"QwkNeedsControlAndMessages", {{"CONTROL.DAT", "x"}, {"MESSAGES.DAT", "x"}}, "QWK"},
    {"ControlWithoutMessagesBesideAreasIsSoup", {{"control.dat", "x"}, {"AREAS", "x"}}, "SOUP"},
    {"OmenInCapitals", {{"NEWMSG.001", "x"}, {"SYSTEM.TXT", "x"}}, "OMEN"},
    {"HudsonInCapitals",
     {{"MSGINFO.BBS", "x"}, {"MSGIDX.BBS", "x"}, {"MSGHDR.BBS", "x"}, {"MSGTXT.BBS", "x"}},
     "Hudson"},
    {"HudsonNeedsAllFourFiles",
     {{"msginfo.bbs", "x"}, {"msgidx.bbs", "x"}, {"msghdr.bbs", "x"}},
     nullptr},
    {"UnixMailByTheFileNameOfItsOption", {{"inbox", "From a\n"}}, "Unix Mail"},
    {"BbbsAreaConfiguration", {{"AREACFG4.DAT", "x"}}, "BBBS"},
    {"DotNamesDoNotCount", {{".demo.pkt", ""}}, nullptr},
    {"NothingKnown", {{"readme.txt", "x"}}, nullptr},
};

class RecognitionTest : public testing::TestWithParam<RecognitionCase> {
  protected:
    MailEnvironment env_;
};

TEST_P(RecognitionTest, FirstMatchingRowDecides) {
    const RecognitionCase& c = GetParam();
    // Set for each case, because Unix Mail is recognized by the last part of this path: "inbox"
    // fits, and no other case has a file of that name.
    env_.options().set(Opt::UnixMail, "/var/mail/inbox");
    for (const auto& [name, content] : c.files) env_.dir().write("service/" + name, content);
    DirList listing(env_.path("service").string());
    std::optional<std::size_t> row = recognizeFormat(formatTable(), listing, env_.options());
    if (!c.format) {
        // The streamed name is evaluated only when the expectation fails, that is when a row was
        // found, so an empty result is not dereferenced here.
        EXPECT_FALSE(row) << formatTable()[*row].name;
        return;
    }
    ASSERT_TRUE(row);
    EXPECT_STREQ(formatTable()[*row].name, c.format);
}

// The text in why becomes part of the test name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Formats, RecognitionTest, testing::ValuesIn(kCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.why); });

TEST(FormatTable, RowsStandInRecognitionOrder) {
    const std::vector<std::string> order = {"Demo",  "Blue Wave", "QWK",       "SOUP", "OMEN",
                                            "Hippo", "Hudson",    "Unix Mail", "BBBS"};
    std::size_t last = 0;
    for (const FormatEntry& entry : formatTable()) {
        auto it = std::find(order.begin(), order.end(), entry.name);
        ASSERT_NE(it, order.end()) << entry.name;
        std::size_t at = static_cast<std::size_t>(it - order.begin());
        // Equal positions are allowed, so one format may hold several neighbouring rows: positions
        // 0, 1, 1, 2 pass, while 0, 2, 1 fails at the last one.
        EXPECT_GE(at, last) << entry.name << " stands too early";
        last = at;
    }
}

}  // namespace
}  // namespace tessa::test
