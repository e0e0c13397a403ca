// The packet statistics file and its store.
#include "core/packet_statistics.h"

#include <fstream>
#include <iterator>
#include <map>

#include "app/byte_order.h"

#include "core/replacement_file.h"

namespace tessa {

namespace {

// Times and sizes are kept as their low 32 bits, unsigned; times last until 2106.
std::uint32_t low32(std::uint64_t value) {
    return static_cast<std::uint32_t>(value);
}

std::uint32_t timeKey(std::time_t time) {
    // time_t is signed here, so a time before 1970 wraps modulo 2^32: -1 becomes 4294967295.
    return low32(static_cast<std::uint64_t>(time));
}

// FNV-1a of the name; 0 marks the records of earlier versions, so it is never the result.
std::uint32_t nameHash(std::string_view name) {
    std::uint32_t hash = 2166136261u;
    // The unsigned product wraps modulo 2^32, as the hash needs. Reading the name as unsigned char
    // gives bytes above 127 the same hash where plain char is signed. The result is stored in the
    // file, so another constant would leave the existing records unfound.
    for (unsigned char c : name) hash = (hash ^ c) * 16777619u;
    return hash == 0 ? 1 : hash;
}

}  // namespace

std::vector<StatisticsRecord> parseStatistics(std::span<const std::byte> bytes) {
    std::vector<StatisticsRecord> records;
    // Only whole records are taken: 50 bytes give the records at 0 and 20, and the last 10 bytes
    // are left.
    for (std::size_t at = 0; at + STATISTICS_RECORD_SIZE <= bytes.size();
         at += STATISTICS_RECORD_SIZE) {
        auto record = bytes.subspan(at, STATISTICS_RECORD_SIZE);
        StatisticsRecord r{readU32LE(record, STATISTICS_KEY_OFFSET),
                           static_cast<int>(readU32LE(record, STATISTICS_TOTAL_OFFSET)),
                           static_cast<int>(readU32LE(record, STATISTICS_UNREAD_OFFSET)), false};
        r.nameHash = readU32LE(record, STATISTICS_NAME_OFFSET);
        // Earlier versions left the size word without meaning.
        if (r.nameHash != 0) r.size = readU32LE(record, STATISTICS_SIZE_OFFSET);
        records.push_back(r);
    }
    return records;
}

std::string formatStatistics(const std::vector<StatisticsRecord>& records) {
    std::string bytes;
    for (const StatisticsRecord& r : records) {
        // A record that matchOldRecords or renamed changed is dropped too, unless lookup or update
        // has marked it.
        if (!r.used) continue;
        std::string record(STATISTICS_RECORD_SIZE, '\0');
        auto out = std::as_writable_bytes(std::span<char>(record.data(), record.size()));
        writeU32LE(out, STATISTICS_KEY_OFFSET, r.key);
        writeU32LE(out, STATISTICS_TOTAL_OFFSET, static_cast<std::uint32_t>(r.total));
        writeU32LE(out, STATISTICS_UNREAD_OFFSET, static_cast<std::uint32_t>(r.unread));
        writeU32LE(out, STATISTICS_NAME_OFFSET, r.nameHash);
        writeU32LE(out, STATISTICS_SIZE_OFFSET, r.size);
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
    // The result is lost here. A caller that must know of a failure calls write itself; the
    // destructor then writes once more.
    write();
}

void PacketStatistics::matchOldRecords(std::span<const PacketStamp> packets) {
    // The packet of each time, or null when several have it.
    std::map<std::uint32_t, const PacketStamp*> byTime;
    for (const PacketStamp& p : packets) {
        // Only the first packet of a time is inserted. A second one turns the entry into null, and
        // a third finds it there and leaves it null.
        auto [it, inserted] = byTime.try_emplace(timeKey(p.time), &p);
        if (!inserted) it->second = nullptr;
    }
    for (StatisticsRecord& r : records_) {
        if (r.nameHash != 0) continue;
        auto it = byTime.find(r.key);
        // A packet that already has a full record takes no old one, as find would see only the
        // first of the two. This also settles two old records with the same time: the first is
        // given to the packet, and the second is then skipped.
        if (it == byTime.end() || it->second == nullptr || find(*it->second)) continue;
        r.nameHash = nameHash(it->second->name);
        r.size = low32(it->second->size);
    }
}

// Old records never match, because their hash is 0 and nameHash never returns 0; they are found
// only after matchOldRecords has filled them in. The pointer leads into records_, so it must not
// be kept across the push_back in update.
StatisticsRecord* PacketStatistics::find(const PacketStamp& packet) {
    const std::uint32_t time = timeKey(packet.time), hash = nameHash(packet.name),
                        size = low32(packet.size);
    for (StatisticsRecord& r : records_)
        if (r.key == time && r.nameHash == hash && r.size == size) return &r;
    return nullptr;
}

bool PacketStatistics::lookup(const PacketStamp& packet, int* total, int* unread) {
    StatisticsRecord* r = find(packet);
    if (!r) return false;
    r->used = true;
    *total = r->total;
    *unread = r->unread;
    return true;
}

void PacketStatistics::update(const PacketStamp& packet, int total, int unread) {
    if (StatisticsRecord* r = find(packet)) {
        r->total = total;
        r->unread = unread;
        r->used = true;
        return;
    }
    records_.push_back(
        {timeKey(packet.time), total, unread, true, nameHash(packet.name), low32(packet.size)});
}

void PacketStatistics::renamed(const PacketStamp& packet, std::string_view name) {
    // The packet must still carry its old name here, or find misses the record. Later calls need a
    // stamp with the new name.
    if (StatisticsRecord* r = find(packet)) r->nameHash = nameHash(name);
}

bool PacketStatistics::write() {
    // This counts unused records as well: when records were read but none was used, the file is
    // replaced by an empty one.
    if (path_.empty() || records_.empty()) return true;
    ReplacementFile file(path_);
    // After a failed write commit is not reached, so the target keeps its old content.
    return file.write(formatStatistics(records_)) && file.commit();
}

}  // namespace tessa
