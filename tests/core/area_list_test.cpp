// The area list: short and long lists, marks, filters, netmail areas and new replies.
#include "core/area_list.h"

#include <gtest/gtest.h>
#include <vector>

#include "tests/support/service_fixture.h"

namespace tessa {
namespace {

using test::TestArea;
using test::TestService;
using test::testService;

using test::ServiceTest;

// Collects the area numbers in display order. A changed mark or filter shows up here only after
// rebuild.
std::vector<int> shown(const AreaList& list) {
    std::vector<int> areas;
    for (int i = 0; i < list.visibleCount(); ++i) areas.push_back(list.visibleArea(i));
    return areas;
}

class AreaListTest : public ServiceTest {
  protected:
    // Areas 1..4: letters, empty but active, empty and listed, empty and neither.
    void useMixedAreas() {
        // Call this before openService. Entry i of the vector becomes area i + 1, since area 0 is
        // the reply area, which is not listed here.
        TestService& s = testService();
        s.areas = {
            {"1", "FULL", "Full", 0, {{"a", "b", "c", "t", 1, 0, false}}},
            {"2", "ACT", "Active", AREA_ACTIVE, {}},
            {"3", "LST", "Listed", AREA_LISTED, {}},
            {"4", "NONE", "Nothing", 0, {}},
        };
    }
};

// The short list leaves out area 2, which is active but empty. rebuild(true) asks for the long
// list, which adds active and listed areas; area 4 has no letters and neither flag, so it is in
// neither list.
TEST_F(AreaListTest, ShortListShowsAreasWithLettersAndTheReplyArea) {
    useMixedAreas();
    openService();
    EXPECT_TRUE(areas().shortMode());
    EXPECT_EQ(shown(areas()), (std::vector<int>{0, 1}));
    areas().rebuild(true);
    EXPECT_FALSE(areas().shortMode());
    EXPECT_EQ(shown(areas()), (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(AreaListTest, LongAreaListOptionStartsLong) {
    useMixedAreas();
    // The option has to be set before the service is opened, as the first list is built then.
    options_.set(Opt::LongAreaList, "Yes");
    openService();
    EXPECT_FALSE(areas().shortMode());
    EXPECT_EQ(shown(areas()), (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(AreaListTest, MarkedAreasNarrowTheShortList) {
    TestService& s = testService();
    // The service starts with two areas that hold letters, so these two become areas 3 and 4.
    s.areas.push_back({"3", "X", "Third", AREA_ACTIVE, {{"a", "b", "c", "t", 1, 0, false}}});
    s.areas.push_back({"4", "Y", "Fourth", AREA_ACTIVE, {}});
    openService();
    EXPECT_EQ(shown(areas()), (std::vector<int>{0, 1, 2, 3}));
    areas().setCurrent(3);
    areas().setMarked(true);
    areas().setCurrent(4);
    areas().setMarked(true);  // marked but empty: not in a short list
    areas().rebuild(false);
    // Once an area is marked, the unmarked areas 1 and 2 leave the short list although they have
    // letters. The reply area stays without a mark, and the long list ignores marks.
    EXPECT_EQ(shown(areas()), (std::vector<int>{0, 3}));
    areas().rebuild(true);
    EXPECT_EQ(shown(areas()), (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(AreaListTest, FilterAlwaysKeepsTheReplyArea) {
    openService();
    // The filter is indexed by area number, so three entries cover the reply area and areas 1 and
    // 2. Entry 0 is zero here and the reply area is still shown.
    std::vector<unsigned char> none(3, 0);
    areas().setFilter(&none);
    areas().rebuild(false);
    EXPECT_EQ(shown(areas()), (std::vector<int>{0}));
    std::vector<unsigned char> mailOnly = {0, 0, 1};
    areas().setFilter(&mailOnly);
    areas().rebuild(false);
    EXPECT_EQ(shown(areas()), (std::vector<int>{0, 2}));
    // Areas beyond the end of the filter count as filtered out, so areas 1 and 2 disappear.
    std::vector<unsigned char> tooShort = {1};
    areas().setFilter(&tooShort);
    areas().rebuild(false);
    EXPECT_EQ(shown(areas()), (std::vector<int>{0}));
    // The filter was given as a pointer to a local vector, so it is taken back before that vector
    // goes out of scope.
    areas().setFilter(nullptr);
}

TEST_F(AreaListTest, VisiblePositionFindsTheCurrentArea) {
    useMixedAreas();
    openService();  // short list: 0, 1
    areas().setCurrent(1);
    EXPECT_EQ(areas().visiblePosition(), 1);
    // Area 3 is not in the short list. The position is that of the first visible area at or after
    // the current one, or the visible count, here 2, if there is none.
    areas().setCurrent(3);
    EXPECT_EQ(areas().visiblePosition(), 2);  // none at or after 3
    EXPECT_TRUE(areas().setCurrentVisible(0));
    EXPECT_EQ(areas().current(), 0);
    // The argument is a position in the visible list, not an area number. Positions outside 0 and
    // 1 are refused and leave the current area alone, just as setCurrent ignores area 99.
    EXPECT_FALSE(areas().setCurrentVisible(2));
    EXPECT_FALSE(areas().setCurrentVisible(-1));
    EXPECT_EQ(areas().current(), 0);
    areas().setCurrent(99);
    EXPECT_EQ(areas().current(), 0);
}

// The return value says whether a netmail area exists, and out names it only if there is exactly
// one. One gives true and 2, two give true and -1, none gives false and -1. The service is closed
// before its areas change, because the list is built on opening.
TEST_F(AreaListTest, NetmailAreaSearch) {
    openService();
    int out = 0;
    EXPECT_TRUE(areas().findNetmailArea(out));
    EXPECT_EQ(out, 2);
    mgr_->close();
    testService().areas.push_back({"3", "NET2", "Net 2", AREA_NETMAIL, {}});
    openService();
    EXPECT_TRUE(areas().findNetmailArea(out));
    EXPECT_EQ(out, -1);
    mgr_->close();
    testService().areas = {{"1", "E", "Echo", 0, {}}};
    openService();
    EXPECT_FALSE(areas().findNetmailArea(out));
    EXPECT_EQ(out, -1);
}

TEST_F(AreaListTest, LatinTestIsSafeOutsideTheList) {
    // Index 1 is area 2. Area 3 is the first number past the end; unlike tag and letterCount, this
    // query answers false there instead of ending the program.
    testService().areas[1].flags |= AREA_LATIN1;
    openService();
    EXPECT_TRUE(areas().isLatin1(2));
    EXPECT_FALSE(areas().isLatin1(1));
    EXPECT_FALSE(areas().isLatin1(3));
    EXPECT_FALSE(areas().isLatin1(-5));
}

TEST_F(AreaListTest, AreaOutsideTheListIsFatal) {
    openService();
    // The death test runs the call in a child process, so the exit does not end the test run. The
    // message is matched against what the child wrote to standard error.
    EXPECT_EXIT(areas().tag(3), ::testing::ExitedWithCode(1), "Error: Invalid area.");
    EXPECT_EXIT(areas().letterCount(-2), ::testing::ExitedWithCode(1), "Error: Invalid area.");
}

TEST_F(AreaListTest, NewRepliesEnterTheReplyArea) {
    openService();
    // The current area is set to 2 first to show that adding a reply, which goes into area 0, does
    // not move it.
    areas().setCurrent(2);
    dir_.write("work/r", "text\n");
    NetAddress to;
    to.set("2:240/5");
    areas().addReply(2, "Me", "Fred", "Re: hello", 1, ATTR_PRIVATE, &to, std::nullopt,
                     std::string("<id@x>"), (dir_ / "work" / "r").string(), 5);
    EXPECT_EQ(areas().current(), 2);
    EXPECT_EQ(areas().letterCount(0), 1);
    EXPECT_TRUE(areas().allRepliesHaveArea());
    LetterList& replies = openArea(0);
    ASSERT_EQ(replies.count(), 1);
    EXPECT_EQ(replies.header().to(), "Fred");
    // The letter lies in area 0 but keeps the number of the area it is meant for.
    EXPECT_EQ(replies.header().globalArea(), 2);
    EXPECT_TRUE(replies.isRead());  // reply letters count as read
}

TEST_F(AreaListTest, ReplyToUnknownAreaIsReported) {
    openService();
    dir_.write("work/r", "x");
    // Area 0 is the reply area itself and no valid destination, so the reply is kept but counted
    // as one without an area.
    areas().addReply(0, "Me", "X", "S", 0, 0, nullptr, std::nullopt, std::nullopt,
                     (dir_ / "work" / "r").string(), 1);
    EXPECT_FALSE(areas().allRepliesHaveArea());
}

TEST_F(AreaListTest, DeletingAReplyReloadsTheShownReplyList) {
    openService();
    dir_.write("work/a", "a");
    dir_.write("work/b", "b");
    areas().addReply(1, "Me", "A", "one", 0, 0, nullptr, std::nullopt, std::nullopt,
                     (dir_ / "work" / "a").string(), 1);
    areas().addReply(1, "Me", "B", "two", 0, 0, nullptr, std::nullopt, std::nullopt,
                     (dir_ / "work" / "b").string(), 1);
    LetterList& replies = openArea(0);
    ASSERT_EQ(replies.count(), 2);
    // Replies are numbered from 1 here: this removes "one", the first added, along with its text
    // file. The list opened before is reloaded, so the reference taken above already shows only
    // "two".
    areas().deleteReply(1);
    EXPECT_EQ(areas().letterCount(0), 1);
    ASSERT_EQ(replies.count(), 1);
    EXPECT_EQ(replies.header(0).subject(), "two");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "work" / "a"));
}

TEST_F(AreaListTest, OfflineChangesAndSupportedStatus) {
    openService();
    EXPECT_FALSE(areas().hasOfflineChanges());
    areas().setCurrent(1);
    EXPECT_EQ(areas().supportedStatus(), 0xF07);
    // The toggle acts on the current area. Area 1 has no earlier request, so one call is enough to
    // set the drop.
    areas().toggleDrop(false);
    EXPECT_TRUE(areas().hasOfflineChanges());
    areas().setCurrent(0);
    EXPECT_EQ(areas().supportedStatus(), 0);
}

}  // namespace
}  // namespace tessa
