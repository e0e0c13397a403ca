// Hand-made archives for tests: zip and lha members with any name (hostile ones included), and
// renaming the members of an arj archive that the real arj made.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessa::test {

// One archive member: NAME as stored, DATA as content. A symbolic link stores its target as
// DATA (zip only).
struct ArchiveMember {
    std::string name;
    std::string data;
    bool symlink = false;
};

// CRC-32 (zip, arj) and CRC-16/ARC (lha) of BYTES.
std::uint32_t crc32(std::string_view bytes);
std::uint16_t crc16Arc(std::string_view bytes);

// A zip archive of MEMBERS, stored without compression, with Unix file modes.
std::string zipArchive(const std::vector<ArchiveMember>& members);

// An lha archive of MEMBERS with level-0 headers and the stored method "-lh0-".
std::string lhaArchive(const std::vector<ArchiveMember>& members);

// ARCHIVE (an arj archive) with the member name FROM renamed to TO, header CRCs fixed up.
// FROM must be stored exactly and TO must be as long. Empty when FROM is not found.
std::string renameArjMember(std::string archive, std::string_view from, std::string_view to);

}  // namespace tessa::test
