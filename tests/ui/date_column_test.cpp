// The date column: a letter's time in the short form of a locale's LC_TIME or in ISO 8601,
// kept to the column's width. The locales beyond C are compiled for the test (LOCPATH).
#include "ui/date_column.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>

#include "core/letter_date.h"

#include "tests/support/compiled_locale.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace tessa {
namespace {

// 2003-01-07 14:53:25 UTC.
constexpr std::int64_t kTime = 1041951205;

using test::ScopedEnv;

// Checks which text dateColumnText gives for a time, a style, a locale and a width. The locales
// are compiled once into a directory that the whole suite shares, and each test points LOCPATH at
// it before its body builds a TimeLocale. One test names its locales outright, the other lets the
// environment choose.
class DateColumnTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = std::make_unique<test::TempDir>();
        // Japanese is compiled in two charmaps so that the cases can differ in the character set
        // alone. A failed compile ends the loop at once.
        for (const auto& [source, charmap] :
             {std::pair{"de_DE", "UTF-8"}, {"ja_JP", "UTF-8"}, {"ja_JP", "EUC-JP"}})
            ASSERT_TRUE(test::compileLocale(dir_->path(), source, charmap)) << source;
    }
    static void TearDownTestSuite() { dir_.reset(); }

    // Made anew for each test, after SetUpTestSuite has filled dir_, which must not be null here.
    ScopedEnv locpath_{"LOCPATH", dir_->path().c_str()};
    static std::unique_ptr<test::TempDir> dir_;
};

std::unique_ptr<test::TempDir> DateColumnTest::dir_;

// The locales are compiled once for the cases together, so the table is one test.
TEST_F(DateColumnTest, ShowsTheDateThatFits) {
    constexpr DateStyle L = DateStyle::Locale;
    constexpr DateStyle I = DateStyle::Iso;
    // Widths sit on the edges: "07.01.2003 14:53" is 10 + 1 + 5 = 16, so 12 leaves only the date
    // and 9 not even that. The Japanese date takes 8 digits and 3 characters of 3 bytes, 17 bytes:
    // 20 holds it without a clock (23), while 16 falls back to ISO.
    struct {
        const char* locale;
        DateStyle style;
        int width;
        bool utf8;
        std::int64_t time;
        const char *shown, *why;
    } cases[] = {
        {"de_DE.UTF-8", L, 16, false, kTime, "07.01.2003 14:53", "German short date and clock"},
        {"de_DE.UTF-8", I, 16, false, kTime, "2003-01-07 14:53", "ISO chosen over the locale"},
        {"de_DE.UTF-8", L, 12, false, kTime, "07.01.2003", "no room for the clock"},
        {"de_DE.UTF-8", L, 9, false, kTime, "", "no room for any whole date"},
        {"de_DE.UTF-8", L, 16, false, NO_DATE, "", "unreadable date blank"},
        {"C.UTF-8", L, 16, true, kTime, "2003-01-07 14:53", "C has no form of its own"},
        {"POSIX", L, 16, false, kTime, "2003-01-07 14:53", "POSIX neither"},
        {"C", I, 12, false, kTime, "2003-01-07", "ISO without the clock"},
        {"xx_XX.UTF-8", L, 16, false, kTime, "2003-01-07 14:53", "locale not installed"},
        {"ja_JP.UTF-8", L, 20, true, kTime, "2003年01月07日", "wide characters, UTF-8 terminal"},
        {"ja_JP.UTF-8", L, 16, true, kTime, "2003-01-07 14:53", "17 bytes do not fit 16"},
        {"ja_JP.UTF-8", L, 20, false, kTime, "2003-01-07 14:53", "no UTF-8 on the terminal"},
        {"ja_JP.EUC-JP", L, 20, true, kTime, "2003-01-07 14:53", "dates in another set"},
    };
    for (const auto& c : cases) {
        const TimeLocale locale(c.locale);
        EXPECT_EQ(dateColumnText(c.time, c.style, locale, c.width, c.utf8), c.shown) << c.why;
    }
}

// The user's locale is LC_TIME's: LC_ALL over LC_TIME over LANG, empty ones passed over.
TEST_F(DateColumnTest, UserLocaleFollowsTheEnvironmentLikeLcTime) {
    struct {
        const char *all, *time, *lang, *shown;
    } cases[] = {
        {nullptr, "de_DE.UTF-8", "C.UTF-8", "07.01.2003 14:53"},
        {"", "de_DE.UTF-8", nullptr, "07.01.2003 14:53"},
        {"C.UTF-8", "de_DE.UTF-8", nullptr, "2003-01-07 14:53"},
        {nullptr, nullptr, "de_DE.UTF-8", "07.01.2003 14:53"},
        {nullptr, nullptr, nullptr, "2003-01-07 14:53"},
    };
    for (const auto& c : cases) {
        // All three are set in every case, so the environment of whoever runs the test cannot
        // decide the result. They must stand before the locale below is built.
        ScopedEnv all("LC_ALL", c.all), time("LC_TIME", c.time), lang("LANG", c.lang);
        // The empty name asks for the user's locale. Braces are needed, as parentheses would
        // declare a function.
        const TimeLocale user{std::string_view()};
        // The "-" tells a null variable from an empty one in the failure message.
        EXPECT_EQ(dateColumnText(kTime, DateStyle::Locale, user, 16, false), c.shown)
            << (c.all ? c.all : "-") << " " << (c.time ? c.time : "-") << " "
            << (c.lang ? c.lang : "-");
    }
}

// A null value, no option given, means the locale's form.
TEST(DateStyle, OptionValuesInAnyCase) {
    EXPECT_EQ(dateStyleOf(nullptr), DateStyle::Locale);
    EXPECT_EQ(dateStyleOf("locale"), DateStyle::Locale);
    EXPECT_EQ(dateStyleOf("ISO"), DateStyle::Iso);
    EXPECT_EQ(dateStyleOf("iso"), DateStyle::Iso);
}

}  // namespace
}  // namespace tessa
