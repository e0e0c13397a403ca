// Packet statistics: the record layout, lookups and updates, and what is written back.
#include "core/packet_statistics.h"

#include <csignal>
#include <deque>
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

// One record as the file holds it: earlier versions wrote 0 at 12 and no meaning at 16.
std::string record(std::uint32_t key, std::uint32_t total, std::uint32_t unread,
                   std::uint32_t word12 = 0, std::uint32_t word16 = 0) {
    std::string r(STATISTICS_RECORD_SIZE, '\0');
    auto out = std::as_writable_bytes(std::span<char>(r.data(), r.size()));
    writeU32LE(out, 0, key);
    writeU32LE(out, 4, total);
    writeU32LE(out, 8, unread);
    writeU32LE(out, 12, word12);
    writeU32LE(out, 16, word16);
    return r;
}

// A packet of a given time, named and sized after it unless told otherwise.
PacketStamp packet(std::time_t time, std::string_view name = "", std::uint64_t size = 0) {
    static std::deque<std::string> names;  // keeps the names the stamps point at
    if (name.empty()) name = names.emplace_back("P" + std::to_string(time) + ".QWK");
    return {name, size ? size : static_cast<std::uint64_t>(time) * 3, time};
}

// The record of PACKET as this version writes it.
std::string stamped(const PacketStamp& p, std::uint32_t total, std::uint32_t unread) {
    PacketStatistics probe{Options()};
    probe.update(p, total, unread);
    return formatStatistics(probe.records());
}

// Rewrites the statistics with two changed records while no file may grow past LIMIT bytes,
// then ends the process: status 0 when the write succeeded, 3 when it failed.
[[noreturn]] void writeWithSizeLimit(const Options& options, rlim_t limit) {
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit size = {limit, limit};
    setrlimit(RLIMIT_FSIZE, &size);
    PacketStatistics stats(options);
    stats.update(packet(100), 1, 1);
    stats.update(packet(200), 2, 2);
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
    stats.update({"A", 0x0A0B0C0D, 0x01020304}, 300, 7);
    ASSERT_TRUE(stats.write());
    // Time, letters, unread, the FNV-1a hash of "A" (0xC40BF6CC) and the size.
    const std::string expected(
        "\x04\x03\x02\x01\x2c\x01\0\0\x07\0\0\0\xcc\xf6\x0b\xc4\x0d\x0c\x0b\x0a", 20);
    EXPECT_EQ(dir.read(path), expected);
}

TEST_F(StatisticsFixture, EarlierRecordsIgnoreTheirLastWordAndACutRecordIsDropped) {
    dir.write("stats", record(100, 50, 5, 0, 0xdeadbeef) + record(200, 9, 0) + "short");
    PacketStatistics stats(options);
    ASSERT_EQ(stats.records().size(), 2u);
    const PacketStamp listed[] = {packet(100), packet(300)};
    stats.matchOldRecords(listed);
    int total = -1, unread = -1;
    EXPECT_TRUE(stats.lookup(packet(100), &total, &unread));
    EXPECT_EQ(total, 50);
    EXPECT_EQ(unread, 5);
    EXPECT_FALSE(stats.lookup(packet(300), &total, &unread));
    EXPECT_EQ(total, 50);
}

TEST_F(StatisticsFixture, EarlierRecordsGoToTheOnePacketOfTheirTime) {
    // Written by an earlier version: nine packets copied in one second shared one record.
    dir.write("stats", record(1000, 12, 10) + record(2000, 7, 3) + record(3000, 4, 1));
    const PacketStamp listed[] = {packet(1000, "A.QWK"), packet(1000, "B.QWK"),
                                  packet(2000, "C.QWK"), packet(2000, "C.QWK", 99)};
    std::vector<PacketStamp> all(std::begin(listed), std::end(listed));
    all.push_back(packet(3000));
    {
        PacketStatistics stats(options);
        stats.matchOldRecords(all);
        int total = 0, unread = 0;
        // A time that several packets have says nothing about either of them.
        for (const PacketStamp& p : listed) EXPECT_FALSE(stats.lookup(p, &total, &unread));
        ASSERT_TRUE(stats.lookup(all.back(), &total, &unread));
        EXPECT_EQ(total, 4);
        EXPECT_EQ(unread, 1);
    }
    // The matched record is written back as that packet's own; readers of the time, letters and
    // unread words still find them where they were.
    const std::string bytes = dir.read(path);
    EXPECT_EQ(bytes, stamped(all.back(), 4, 1));
    EXPECT_EQ(bytes.substr(0, 12), record(3000, 4, 1).substr(0, 12));
    PacketStatistics again(options);
    int total = 0, unread = 0;
    EXPECT_TRUE(again.lookup(all.back(), &total, &unread));
}

TEST_F(StatisticsFixture, OnlyRecordsUsedInThisRunAreWrittenBack) {
    dir.write("stats", record(100, 50, 5) + record(200, 9, 1) + record(300, 4, 4));
    {
        PacketStatistics stats(options);
        int total, unread;
        const PacketStamp listed[] = {packet(300)};
        stats.matchOldRecords(listed);
        ASSERT_TRUE(stats.lookup(packet(300), &total, &unread));  // listed packet
        stats.update(packet(100), 60, 0);                         // opened packet
        stats.update(packet(400), 2, 2);                          // new packet
        // 200 was neither listed nor opened: its packet is gone.
    }
    EXPECT_EQ(dir.read(path), stamped(packet(300), 4, 4) + stamped(packet(100), 60, 0) +
                                  stamped(packet(400), 2, 2));
}

TEST_F(StatisticsFixture, PacketsWithTheSameTimeKeepTheirOwnCounts) {
    // Copied by one command in one second: same time; names or sizes tell them apart.
    const PacketStamp a = packet(1000, "A.QWK", 500), b = packet(1000, "B.QWK", 500),
                      bigger = packet(1000, "A.QWK", 600);
    {
        PacketStatistics stats(options);
        stats.update(a, 10, 3);
        stats.update(b, 20, 1);
        stats.update(bigger, 30, 2);
        stats.update(b, 21, 0);
    }
    PacketStatistics stats(options);
    ASSERT_EQ(stats.records().size(), 3u);
    const struct {
        PacketStamp p;
        int total, unread;
    } expected[] = {{a, 10, 3}, {b, 21, 0}, {bigger, 30, 2}};
    for (const auto& e : expected) {
        int total = 0, unread = 0;
        ASSERT_TRUE(stats.lookup(e.p, &total, &unread)) << e.p.name << " " << e.p.size;
        EXPECT_EQ(total, e.total);
        EXPECT_EQ(unread, e.unread);
    }
}

TEST_F(StatisticsFixture, ARenamedPacketKeepsItsCounts) {
    PacketStatistics stats(options);
    stats.update(packet(1000, "OLD.QWK", 40), 9, 2);
    stats.renamed(packet(1000, "OLD.QWK", 40), "NEW.QWK");
    int total = 0, unread = 0;
    EXPECT_FALSE(stats.lookup(packet(1000, "OLD.QWK", 40), &total, &unread));
    ASSERT_TRUE(stats.lookup(packet(1000, "NEW.QWK", 40), &total, &unread));
    EXPECT_EQ(total, 9);
    EXPECT_EQ(unread, 2);
}

TEST_F(StatisticsFixture, TimesAreKeyedByTheirLow32Bits) {
    const std::time_t late = (std::time_t{1} << 32) + 77;  // beyond 2106
    PacketStatistics stats(options);
    stats.update(packet(late, "X", 5), 1, 1);
    int total, unread;
    EXPECT_TRUE(stats.lookup(packet(77, "X", 5), &total, &unread));
    ASSERT_TRUE(stats.write());
    EXPECT_EQ(dir.read(path).substr(0, 4), record(77, 1, 1).substr(0, 4));
}

TEST_F(StatisticsFixture, AnEmptyStoreWritesNothing) {
    { PacketStatistics stats(options); }
    EXPECT_FALSE(fs::exists(path));
    Options unset;
    PacketStatistics none(unset);
    none.update(packet(5), 1, 1);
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
        {1, 2, 3, true, 0x1234, 9}, {4, 5, 6, false}, {0xffffffff, 70000, 0, true, 7, 0xffffffff}};
    std::string bytes = formatStatistics(records);
    ASSERT_EQ(bytes.size(), 2 * STATISTICS_RECORD_SIZE);
    auto back = parseStatistics(asBytes(bytes));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].key, 1u);
    EXPECT_EQ(back[0].unread, 3);
    EXPECT_EQ(back[1].key, 0xffffffffu);
    EXPECT_EQ(back[1].total, 70000);
    EXPECT_EQ(back[0].nameHash, 0x1234u);
    EXPECT_EQ(back[0].size, 9u);
    EXPECT_EQ(back[1].size, 0xffffffffu);
    EXPECT_FALSE(back[1].used);
}

}  // namespace
}  // namespace tessa
