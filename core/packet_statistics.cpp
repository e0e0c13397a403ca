// The packet statistics file and its store.
#include "core/packet_statistics.h"

#include <fstream>
#include <iterator>

#include "app/byte_order.h"

#include "core/replacement_file.h"

namespace tessa {

namespace {

// Times are kept as their low 32 bits, unsigned, which lasts until 2106.
std::uint32_t keyOf(std::time_t time) {
    return static_cast<std::uint32_t>(time);
}

}  // namespace

std::vector<StatisticsRecord> parseStatistics(std::span<const std::byte> bytes) {
    std::vector<StatisticsRecord> records;
    for (std::size_t at = 0; at + STATISTICS_RECORD_SIZE <= bytes.size();
         at += STATISTICS_RECORD_SIZE) {
        auto record = bytes.subspan(at, STATISTICS_RECORD_SIZE);
        records.push_back({readU32LE(record, STATISTICS_KEY_OFFSET),
                           static_cast<int>(readU32LE(record, STATISTICS_TOTAL_OFFSET)),
                           static_cast<int>(readU32LE(record, STATISTICS_UNREAD_OFFSET)), false});
    }
    return records;
}

std::string formatStatistics(const std::vector<StatisticsRecord>& records) {
    std::string bytes;
    for (const StatisticsRecord& r : records) {
        if (!r.used) continue;
        std::string record(STATISTICS_RECORD_SIZE, '\0');
        auto out = std::as_writable_bytes(std::span<char>(record.data(), record.size()));
        writeU32LE(out, STATISTICS_KEY_OFFSET, r.key);
        writeU32LE(out, STATISTICS_TOTAL_OFFSET, static_cast<std::uint32_t>(r.total));
        writeU32LE(out, STATISTICS_UNREAD_OFFSET, static_cast<std::uint32_t>(r.unread));
        bytes += record;
    }
    return bytes;
}

PacketStatistics::PacketStatistics(const Options& options) {
    const char* path = options.get(Opt::statistics);
    if (path == nullptr) return;
    path_ = path;
    std::ifstream in(path_, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    records_ = parseStatistics(asBytes(bytes));
}

PacketStatistics::~PacketStatistics() {
    write();
}

bool PacketStatistics::lookup(std::time_t key, int* total, int* unread) {
    for (StatisticsRecord& r : records_) {
        if (r.key != keyOf(key)) continue;
        r.used = true;
        *total = r.total;
        *unread = r.unread;
        return true;
    }
    return false;
}

void PacketStatistics::update(std::time_t key, int total, int unread) {
    for (StatisticsRecord& r : records_) {
        if (r.key != keyOf(key)) continue;
        r.total = total;
        r.unread = unread;
        r.used = true;
        return;
    }
    records_.push_back({keyOf(key), total, unread, true});
}

bool PacketStatistics::write() {
    if (path_.empty() || records_.empty()) return true;
    ReplacementFile file(path_);
    return file.write(formatStatistics(records_)) && file.commit();
}

}  // namespace tessa
