// The rule by which a service gets a personal area.
#include "core/driver_context.h"

#include <gtest/gtest.h>

#include "app/options.h"

#include "core/dir_list.h"
#include "core/directory_guard.h"

#include "tests/support/temp_dir.h"

namespace tessa {
namespace {

struct PersonalAreaCase {
    const char* option;  // PersonalArea; null when unset
    ServiceKind kind;
    bool expected;
};

class PersonalAreaTest : public ::testing::TestWithParam<PersonalAreaCase> {};

TEST_P(PersonalAreaTest, FollowsTheOptionExceptForReplyInformation) {
    const PersonalAreaCase& c = GetParam();
    test::TempDir dir;
    // Declared before the listing, whose constructor changes the current directory, so it is
    // destroyed after it.
    DirectoryGuard back;
    DirList listing(dir.path().string());
    Options options;
    // A null value stands for an option that was not set, which must give the same result as "No".
    options.set(Opt::PersonalArea, c.option);
    const DriverContext context{nullptr, listing, options, c.kind};
    EXPECT_EQ(context.personalArea(), c.expected);
}

// "Yes" gives a personal area to three kinds of service but not to ReplyInfo, so the kind
// overrides the option there. The last two rows show that a kind which would qualify gets none
// when the option is "No" or unset.
INSTANTIATE_TEST_SUITE_P(Kinds, PersonalAreaTest,
                         ::testing::Values(PersonalAreaCase{"Yes", ServiceKind::Packet, true},
                                           PersonalAreaCase{"Yes", ServiceKind::File, true},
                                           PersonalAreaCase{"Yes", ServiceKind::Demo, true},
                                           PersonalAreaCase{"Yes", ServiceKind::ReplyInfo, false},
                                           PersonalAreaCase{"No", ServiceKind::Packet, false},
                                           PersonalAreaCase{nullptr, ServiceKind::File, false}));

}  // namespace
}  // namespace tessa
