// Hand-made zip and lha archives and renamed arj members.
#include "tests/support/archive_builder.h"

#include <sys/stat.h>

namespace tessa::test {

namespace {

// Low byte first, as zip and lha store numbers: 0x1234 becomes 34 12. Higher bits are dropped, so
// values must stay below 65536.
void put16(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

// The low half goes first, so all four bytes are in little-endian order.
void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// The caller makes sure that both bytes lie inside the string. The casts keep bytes from 80 up
// from being sign-extended into the result.
std::uint16_t get16(const std::string& s, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(s[at]) |
                                      static_cast<unsigned char>(s[at + 1]) << 8);
}

// Overwrites four bytes in place, so the length and the offsets behind them stay valid.
void set32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Hours start at bit 11 and minutes at bit 5. A fixed time keeps the archives the same on every
// run.
constexpr std::uint32_t kDosTime = (5u << 11) | (6u << 5);                   // 05:06:00
constexpr std::uint32_t kDosDate = ((2020u - 1980u) << 9) | (1u << 5) | 2u;  // 2020-01-02

}  // namespace

// Bitwise CRC-32 as zip and arj use it. Subtracting the low bit from 0 gives a mask of all ones or
// all zeros, so the polynomial is applied just when that bit is set. The text "123456789" gives
// 0xCBF43926, empty input 0.
std::uint32_t crc32(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The same scheme in 16 bits, but starting at 0 and without the final inversion. lha uses it for
// the member's data.
std::uint16_t crc16Arc(std::string_view bytes) {
    std::uint16_t crc = 0;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int k = 0; k < 8; ++k)
            crc = static_cast<std::uint16_t>((crc >> 1) ^ (0xA001u & (0u - (crc & 1u))));
    }
    return crc;
}

// Members go out one by one while their directory entries collect in central, which is added after
// the last one. Names are written as given, without any check, and no members gives just the
// 22-byte end record.
std::string zipArchive(const std::vector<ArchiveMember>& members) {
    std::string out, central;
    for (const ArchiveMember& m : members) {
        // Must be taken before the header is added, since the directory points to the header's
        // start. The first member has offset 0. With a 1-byte name and 2 bytes of data the second
        // starts at 30 + 1 + 2 = 33.
        std::uint32_t offset = static_cast<std::uint32_t>(out.size());
        std::uint32_t crc = crc32(m.data);
        std::uint32_t size = static_cast<std::uint32_t>(m.data.size());
        out += "PK\3\4";
        put16(out, 10);  // version needed
        put16(out, 0);   // flags
        put16(out, 0);   // stored
        put16(out, kDosTime);
        put16(out, kDosDate);
        put32(out, crc);
        // Written twice because stored data has the same size packed and unpacked.
        put32(out, size);
        put32(out, size);
        put16(out, static_cast<std::uint32_t>(m.name.size()));
        put16(out, 0);
        out += m.name;
        out += m.data;

        central += "PK\1\2";
        put16(central, (3u << 8) | 20u);  // made by Unix, so the mode below counts
        put16(central, 10);
        put16(central, 0);
        put16(central, 0);
        put16(central, kDosTime);
        put16(central, kDosDate);
        put32(central, crc);
        put32(central, size);
        put32(central, size);
        put16(central, static_cast<std::uint32_t>(m.name.size()));
        put16(central, 0);  // extra
        put16(central, 0);  // comment
        put16(central, 0);  // disk
        put16(central, 0);  // internal attributes
        // The Unix mode sits in the upper 16 bits: a regular file with 0644 gives 0x81A40000. For
        // a symbolic link the member's data is the link's target.
        put32(central, (m.symlink ? (S_IFLNK | 0777u) : (S_IFREG | 0644u)) << 16);
        put32(central, offset);
        central += m.name;
    }
    // Has to be read before central is appended, as it marks where the directory starts.
    std::uint32_t centralOffset = static_cast<std::uint32_t>(out.size());
    out += central;
    out += "PK\5\6";
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<std::uint32_t>(members.size()));
    put16(out, static_cast<std::uint32_t>(members.size()));
    put32(out, static_cast<std::uint32_t>(central.size()));
    put32(out, centralOffset);
    put16(out, 0);
    return out;
}

std::string lhaArchive(const std::vector<ArchiveMember>& members) {
    std::string out;
    for (const ArchiveMember& m : members) {
        // h holds the header without its first two bytes, the size and the checksum. Both are
        // computed from it, so it must be complete before they are written.
        std::string h = "-lh0-";
        put32(h, static_cast<std::uint32_t>(m.data.size()));  // packed
        put32(h, static_cast<std::uint32_t>(m.data.size()));  // original
        put32(h, (kDosDate << 16) | kDosTime);
        h += '\x20';  // attribute
        h += '\0';    // level 0
        // The length has one byte, and so has the header size. With 22 fixed bytes in h, a name
        // may have at most 233.
        h += static_cast<char>(m.name.size());
        h += m.name;
        put16(h, crc16Arc(m.data));
        unsigned sum = 0;
        for (unsigned char c : h) sum += c;
        out += static_cast<char>(h.size());
        out += static_cast<char>(sum & 0xFF);
        out += h;
        out += m.data;
    }
    // A zero where the next header size would be marks the end of the archive.
    out += '\0';
    return out;
}

// Both names must have the same length, so that no size or offset in the archive changes.
// Different lengths or a name that is not found give an empty string.
std::string renameArjMember(std::string archive, std::string_view from, std::string_view to) {
    if (from.size() != to.size()) return {};
    // Each header: 0x60 0xEA, size, basic header of that size, CRC-32, extended headers, data.
    std::size_t at = 0;
    // The first header describes the archive itself. Its name is not compared and no file data
    // follows it.
    bool first = true;
    while (at + 4 <= archive.size() && static_cast<unsigned char>(archive[at]) == 0x60 &&
           static_cast<unsigned char>(archive[at + 1]) == 0xEA) {
        std::size_t size = get16(archive, at + 2);
        if (size == 0) break;
        std::size_t basic = at + 4;
        // The first byte of the basic header tells how far into it the name begins.
        std::size_t nameAt = basic + static_cast<unsigned char>(archive[basic]);
        // The NUL check makes sure the whole name matches: "ab" must not match a member called
        // "abc".
        if (!first && archive.compare(nameAt, from.size(), from) == 0 &&
            archive[nameAt + from.size()] == '\0') {
            archive.replace(nameAt, to.size(), to);
            // The checksum covers the basic header with the name in it, so it is computed after
            // the replacement and stored right behind that header.
            set32(archive, basic + size, crc32(std::string_view(archive).substr(basic, size)));
            return archive;
        }
        std::size_t next = basic + size + 4;
        while (std::size_t ext = get16(archive, next)) next += 2 + ext + 4;
        // Steps over the zero size that ended the extended headers.
        next += 2;
        if (!first) {
            std::uint32_t packed =
                static_cast<unsigned char>(archive[basic + 12]) |
                static_cast<unsigned char>(archive[basic + 13]) << 8 |
                static_cast<unsigned char>(archive[basic + 14]) << 16 |
                static_cast<std::uint32_t>(static_cast<unsigned char>(archive[basic + 15])) << 24;
            next += packed;
        }
        first = false;
        at = next;
    }
    return {};
}

}  // namespace tessa::test
