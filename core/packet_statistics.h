// The packet statistics file: letters and unread letters per packet, keyed by packet time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <span>
#include <string>
#include <vector>

#include "app/options.h"

namespace tessa {

// One 20-byte record of the statistics file: key (the packet file's modification time, low 32
// bits), letters, unread letters, then two words written as 0.
inline constexpr std::size_t STATISTICS_RECORD_SIZE = 20;
inline constexpr std::size_t STATISTICS_KEY_OFFSET = 0;
inline constexpr std::size_t STATISTICS_TOTAL_OFFSET = 4;
inline constexpr std::size_t STATISTICS_UNREAD_OFFSET = 8;

struct StatisticsRecord {
    std::uint32_t key;
    int total;
    int unread;
    bool used;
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

    // The counts of the packet whose time is KEY, marking its record used; false when there is
    // none (the counts are then left alone).
    bool lookup(std::time_t key, int* total, int* unread);
    // Sets the counts of KEY, appending a record when there is none, and marks it used.
    void update(std::time_t key, int total, int unread);

    // Replaces the file with exactly the used records (a temporary file renamed over it, so a
    // failed write keeps the old statistics). Does nothing when the store holds no records.
    // False when writing failed.
    bool write();

    const std::vector<StatisticsRecord>& records() const { return records_; }

  private:
    std::string path_;
    std::vector<StatisticsRecord> records_;
};

}  // namespace tessa
