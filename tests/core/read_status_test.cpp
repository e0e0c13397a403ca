// Read-status stores: status words, counts, the no-op store, and stored statuses read back.
#include "core/read_status.h"

#include <filesystem>
#include <gtest/gtest.h>

#include "tests/support/service_fixture.h"

namespace tessa {
namespace {

using test::TestArea;
using test::TestService;
using test::testService;

// Exercises the read-status stores of an opened test service: the main driver's, which keeps a
// word for each letter, and the reply driver's, which ignores writes. Tests open the service, take
// a store from the manager's driver set and compare status words with counts, addressing letters
// by zero-based area and letter index. The expected numbers rest on the service's default data,
// five letters in area 0 and two in area 1. Changes to that data come before opening, and the
// storage tests save, close and open again.
class ReadStatusTest : public test::ServiceTest {
  protected:
    // Needs an open service, since the result is dereferenced unchecked. Fetch the store again
    // after reopening.
    ReadStatus& mainStore() {
        return *mgr_->driverSet()->readStatusOf(mgr_->driverSet()->mainDriver());
    }
    ReadStatus& replyStore() {
        return *mgr_->driverSet()->readStatusOf(mgr_->driverSet()->replyDriver());
    }
};

TEST_F(ReadStatusTest, StartsFromTheDriversDefaults) {
    openService();
    ReadStatus& store = mainStore();
    // 0xF07 is the four marked bits, 0xF00, plus the three lowest bits, 0x007.
    EXPECT_EQ(store.supportedStatus(), 0xF07);
    EXPECT_EQ(store.unreadCount(0), 5);
    EXPECT_EQ(store.personalCount(0), 2);
    EXPECT_EQ(store.statusWord(0, 1), STATUS_PERSONAL);
    EXPECT_EQ(store.statusWord(1, 0), STATUS_PERSONAL);
}

TEST_F(ReadStatusTest, AnyMarkedBitReadsAsAllFour) {
    openService();
    ReadStatus& store = mainStore();
    store.setStatusWord(0, 3, 0x200 | STATUS_READ);
    EXPECT_EQ(store.statusWord(0, 3), 0xF00 | STATUS_READ);
    // Setting replaces the word instead of adding bits to it, so zero clears the marks too.
    store.setStatusWord(0, 3, 0);
    EXPECT_EQ(store.statusWord(0, 3), 0);
}

TEST_F(ReadStatusTest, UnreadCountFollowsReadBit) {
    openService();
    ReadStatus& store = mainStore();
    for (int i = 0; i < 5; ++i) store.setRead(0, i, true);
    EXPECT_EQ(store.unreadCount(0), 0);
    EXPECT_TRUE(store.isRead(0, 4));
    store.setRead(0, 4, false);
    EXPECT_EQ(store.unreadCount(0), 1);
    EXPECT_EQ(store.statusWord(0, 4), STATUS_PERSONAL);  // other bits untouched
}

TEST_F(ReadStatusTest, EmptyAreaHasNoUnreadLetters) {
    // The added area comes third, so its index below is 2.
    testService().areas.push_back({"3", "EMPTY", "Empty", AREA_ACTIVE, {}});
    openService();
    EXPECT_EQ(mainStore().unreadCount(2), 0);
}

TEST_F(ReadStatusTest, PairsOutsideTheTableAreDefaultsAndNeverWritten) {
    openService();
    ReadStatus& store = mainStore();
    // {0, 5} and {1, 2} lie one past the last letter of their areas, {2, 0} one past the last
    // area.
    const int outside[][2] = {{-1, 0}, {0, -1}, {0, 5}, {2, 0}, {1, 2}, {99, 99}};
    for (const auto& p : outside) {
        store.setStatusWord(p[0], p[1], STATUS_READ | STATUS_MARKED);
        store.setRead(p[0], p[1], true);
        EXPECT_EQ(store.statusWord(p[0], p[1]), 0) << p[0] << "," << p[1];
        EXPECT_FALSE(store.isRead(p[0], p[1]));
    }
    // Unchanged counts show that no write slipped into a neighbour, as {0, 5} would into area 1 if
    // the rows lay end to end unchecked.
    EXPECT_EQ(store.unreadCount(0), 5);
    EXPECT_EQ(store.unreadCount(1), 2);
    EXPECT_EQ(store.unreadCount(-1), 0);
}

TEST_F(ReadStatusTest, ReshapedRowsDoNotShiftStatuses) {
    testService().reshapeStatusRows = true;
    openService();
    // The cast is unchecked: the main store must really be a RealReadStatus.
    auto& store = static_cast<RealReadStatus&>(mainStore());
    ASSERT_EQ(store.areaCount(), 2);
    EXPECT_EQ(store.letterCount(0), 5);
    EXPECT_EQ(store.letterCount(1), 2);
    EXPECT_EQ(store.unreadCount(0), 0);
    EXPECT_EQ(store.statusWord(0, 5), 0);
}

TEST_F(ReadStatusTest, ReplyStoreCountsEverythingRead) {
    openService();
    ReadStatus& store = replyStore();
    EXPECT_EQ(store.supportedStatus(), 0);
    // Both calls try to take the read bit away; the word still reads STATUS_READ afterwards.
    store.setStatusWord(0, 1, 0);
    store.setRead(0, 1, false);
    EXPECT_TRUE(store.isRead(0, 1));
    EXPECT_EQ(store.statusWord(0, 1), STATUS_READ);
    EXPECT_EQ(store.unreadCount(0), 0);
    EXPECT_EQ(store.personalCount(0), 0);
    EXPECT_FALSE(store.save());
}

TEST_F(ReadStatusTest, StoredStatusesAreReadBackAfterReopening) {
    openService();
    ReadStatus& store = mainStore();
    store.setRead(0, 2, true);
    store.setStatusWord(1, 1, STATUS_READ | STATUS_REPLIED | STATUS_MARKED);
    EXPECT_EQ(mgr_->saveReadStatus(), SAVE_STORED);
    EXPECT_TRUE(std::filesystem::exists(dir_ / "service" / "test.sts"));
    // Closing first makes the values below come from storage, not from the store changed above.
    mgr_->close();

    openService();
    ReadStatus& again = mainStore();
    EXPECT_TRUE(again.isRead(0, 2));
    EXPECT_FALSE(again.isRead(0, 1));
    EXPECT_EQ(again.statusWord(0, 1), STATUS_PERSONAL);
    EXPECT_EQ(again.statusWord(1, 1), STATUS_READ | STATUS_REPLIED | STATUS_MARKED);
    // One of the five letters was stored as read, which leaves four.
    EXPECT_EQ(again.unreadCount(0), 4);
}

TEST_F(ReadStatusTest, StatusesAreReadBackBesideAnOldReplyPacket) {
    openService();
    dir_.write("work/r", "reply\n");
    // The final 6 is the byte length of the reply text written above, line end included.
    mgr_->areaList()->addReply(1, "Me", "Ann", "Re: Zebra", 10, 0, nullptr, std::nullopt,
                               std::nullopt, (dir_ / "work" / "r").string(), 6);
    ASSERT_TRUE(mgr_->areaList()->storeReplyPacket());
    mainStore().setRead(1, 0, true);
    ASSERT_EQ(mgr_->saveReadStatus(), SAVE_STORED);
    mgr_->close();

    openService();  // unpacks the reply packet in upwork while the drivers open
    // The area list is indexed differently from the main store: its area 0 holds the one reply,
    // while the main store's area 0 has five letters.
    EXPECT_EQ(mgr_->areaList()->letterCount(0), 1);
    EXPECT_TRUE(mainStore().isRead(1, 0));
    // Opening must end in the service directory, or later relative paths would resolve elsewhere.
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(servicePath()));
}

}  // namespace
}  // namespace tessa
