// The packet statistics file: letters and unread letters per packet, keyed by the packet file's
// name, size and time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/options.h"

namespace tessa {

// One 20-byte record of the statistics file: the packet file's modification time (low 32
// bits), letters, unread letters, a hash of the packet's name (never 0) and its size (low 32
// bits). Files of earlier versions hold 0 in place of the hash and anything in place of the
// size; such a record is known by its time alone. Readers that know only the time, letters and
// unread words still read the file.
inline constexpr std::size_t STATISTICS_RECORD_SIZE = 20;
inline constexpr std::size_t STATISTICS_KEY_OFFSET = 0;
inline constexpr std::size_t STATISTICS_TOTAL_OFFSET = 4;
inline constexpr std::size_t STATISTICS_UNREAD_OFFSET = 8;
inline constexpr std::size_t STATISTICS_NAME_OFFSET = 12;
inline constexpr std::size_t STATISTICS_SIZE_OFFSET = 16;

struct StatisticsRecord {
    std::uint32_t key;  // time
    int total;
    int unread;
    bool used;
    std::uint32_t nameHash = 0;  // 0: a record keyed by its time alone
    std::uint32_t size = 0;
};

// A packet file as the statistics know it.
struct PacketStamp {
    std::string_view name;
    std::uint64_t size;
    std::time_t time;
};

// The records of a statistics file's bytes, in file order; a cut-off last record is ignored.
std::vector<StatisticsRecord> parseStatistics(std::span<const std::byte> bytes);

// The bytes of a statistics file holding exactly the used RECORDS, in order.
std::string formatStatistics(const std::vector<StatisticsRecord>& records);

// The statistics of the packets, read from the file named by the option statistics and written
// back, with only the records looked up or updated in this run, when the store is destroyed.
class PacketStatistics {
  public:
    // Reads every record of the file; a missing or unreadable file gives an empty store, as does
    // an unset option (nothing is then ever written).
    explicit PacketStatistics(const Options& options);
    // Writes the file when the store holds records (see write).
    ~PacketStatistics();
    PacketStatistics(const PacketStatistics&) = delete;
    PacketStatistics& operator=(const PacketStatistics&) = delete;

    // Gives each record of an earlier version, known by its time alone, to the one packet of
    // PACKETS with that time; it is then that packet's record. A time that several packets
    // share tells them apart no more, and its record is given to none.
    void matchOldRecords(std::span<const PacketStamp> packets);
    // The counts of PACKET, marking its record used; false when there is none (the counts are
    // then left alone).
    bool lookup(const PacketStamp& packet, int* total, int* unread);
    // Sets the counts of PACKET, appending a record when there is none, and marks it used.
    void update(const PacketStamp& packet, int total, int unread);
    // PACKET was renamed to NAME: its record, when it has one, goes with it.
    void renamed(const PacketStamp& packet, std::string_view name);

    // Replaces the file with exactly the used records (a temporary file renamed over it, so a
    // failed write keeps the old statistics). Does nothing when the store holds no records.
    // False when writing failed.
    bool write();

    const std::vector<StatisticsRecord>& records() const { return records_; }

  private:
    StatisticsRecord* find(const PacketStamp& packet);

    std::string path_;
    std::vector<StatisticsRecord> records_;
};

}  // namespace tessa
