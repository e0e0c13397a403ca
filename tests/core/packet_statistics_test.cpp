// Packet statistics: the record layout, lookups and updates, and what is written back.
#include "core/packet_statistics.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include "app/byte_order.h"

#include "tests/support/temp_dir.h"

namespace tessa {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// One record as the file holds it.
std::string record(std::uint32_t key, std::uint32_t total, std::uint32_t unread,
                   std::uint32_t junk = 0) {
    std::string r(STATISTICS_RECORD_SIZE, '\0');
    auto out = std::as_writable_bytes(std::span<char>(r.data(), r.size()));
    writeU32LE(out, 0, key);
    writeU32LE(out, 4, total);
    writeU32LE(out, 8, unread);
    writeU32LE(out, 16, junk);
    return r;
}

// Rewrites the statistics with two changed records while no file may grow past LIMIT bytes,
// then ends the process: status 0 when the write succeeded, 3 when it failed.
[[noreturn]] void writeWithSizeLimit(const Options& options, rlim_t limit) {
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit size = {limit, limit};
    setrlimit(RLIMIT_FSIZE, &size);
    PacketStatistics stats(options);
    stats.update(100, 1, 1);
    stats.update(200, 2, 2);
    _exit(stats.write() ? 0 : 3);
}

struct StatisticsFixture : testing::Test {
    TempDir dir;
    Options options;
    fs::path path = dir / "stats";
    StatisticsFixture() { options.set(Opt::statistics, path.c_str()); }
};

TEST_F(StatisticsFixture, RecordLayoutIsLittleEndian) {
    PacketStatistics stats(options);
    stats.update(0x01020304, 300, 7);
    ASSERT_TRUE(stats.write());
    const std::string expected("\x04\x03\x02\x01\x2c\x01\0\0\x07\0\0\0\0\0\0\0\0\0\0\0", 20);
    EXPECT_EQ(dir.read(path), expected);
}

TEST_F(StatisticsFixture, ReadsRecordsAndIgnoresTheLastWordAndACutRecord) {
    dir.write("stats", record(100, 50, 5, 0xdeadbeef) + record(200, 9, 0) + "short");
    PacketStatistics stats(options);
    ASSERT_EQ(stats.records().size(), 2u);
    int total = -1, unread = -1;
    EXPECT_TRUE(stats.lookup(100, &total, &unread));
    EXPECT_EQ(total, 50);
    EXPECT_EQ(unread, 5);
    EXPECT_FALSE(stats.lookup(300, &total, &unread));
    EXPECT_EQ(total, 50);
}

TEST_F(StatisticsFixture, OnlyRecordsUsedInThisRunAreWrittenBack) {
    dir.write("stats", record(100, 50, 5) + record(200, 9, 1) + record(300, 4, 4));
    {
        PacketStatistics stats(options);
        int total, unread;
        ASSERT_TRUE(stats.lookup(300, &total, &unread));  // listed packet
        stats.update(100, 60, 0);                         // opened packet
        stats.update(400, 2, 2);                          // new packet
        // 200 was neither listed nor opened: its packet is gone.
    }
    EXPECT_EQ(dir.read(path), record(100, 60, 0) + record(300, 4, 4) + record(400, 2, 2));
}

TEST_F(StatisticsFixture, PacketsWithTheSameTimeShareARecord) {
    PacketStatistics stats(options);
    stats.update(1000, 10, 3);
    stats.update(1000, 20, 1);
    int total, unread;
    ASSERT_TRUE(stats.lookup(1000, &total, &unread));
    EXPECT_EQ(total, 20);
    ASSERT_TRUE(stats.write());
    EXPECT_EQ(dir.read(path), record(1000, 20, 1));
}

TEST_F(StatisticsFixture, TimesAreKeyedByTheirLow32Bits) {
    const std::time_t late = (std::time_t{1} << 32) + 77;  // beyond 2106
    PacketStatistics stats(options);
    stats.update(late, 1, 1);
    int total, unread;
    EXPECT_TRUE(stats.lookup(77, &total, &unread));
    ASSERT_TRUE(stats.write());
    EXPECT_EQ(dir.read(path), record(77, 1, 1));
}

TEST_F(StatisticsFixture, AnEmptyStoreWritesNothing) {
    { PacketStatistics stats(options); }
    EXPECT_FALSE(fs::exists(path));
    Options unset;
    PacketStatistics none(unset);
    none.update(5, 1, 1);
    EXPECT_TRUE(none.write());
}

TEST_F(StatisticsFixture, AllUnusedRecordsLeaveAnEmptyFile) {
    dir.write("stats", record(100, 50, 5));
    { PacketStatistics stats(options); }
    EXPECT_EQ(fs::file_size(path), 0u);
}

TEST_F(StatisticsFixture, AFailedWriteKeepsTheOldFile) {
    const std::string old = record(100, 50, 5) + record(200, 9, 1);
    dir.write("stats", old);
    // In a child whose files may not grow past 30 bytes, the new file cannot be written.
    EXPECT_EXIT(writeWithSizeLimit(options, 30), testing::ExitedWithCode(3), "");
    EXPECT_EQ(dir.read(path), old);
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(StatisticsParseTest, FormatAndParseAgree) {
    std::vector<StatisticsRecord> records = {
        {1, 2, 3, true}, {4, 5, 6, false}, {0xffffffff, 70000, 0, true}};
    std::string bytes = formatStatistics(records);
    ASSERT_EQ(bytes.size(), 2 * STATISTICS_RECORD_SIZE);
    auto back = parseStatistics(asBytes(bytes));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].key, 1u);
    EXPECT_EQ(back[0].unread, 3);
    EXPECT_EQ(back[1].key, 0xffffffffu);
    EXPECT_EQ(back[1].total, 70000);
    EXPECT_FALSE(back[1].used);
}

}  // namespace
}  // namespace tessa
