// Files of a service directory that several formats share: the status file of read and
// marked letters, and the bulletin files.
#include "text/service_files.h"

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

namespace tessa {
namespace {

constexpr int STATUS_PERSONAL_BIT = 0x4;

}  // namespace

// Each word gives two bytes, low byte first: 0x0104 becomes 04 01. Nothing marks where an area
// begins, so reading the bytes back needs a table with the same area sizes and the same FIRSTAREA.
// A negative FIRSTAREA counts as 0.
std::string statusFileBytes(std::span<const std::vector<int>> table, int firstArea) {
    std::string bytes;
    for (std::size_t a = firstArea < 0 ? 0 : firstArea; a < table.size(); ++a) {
        for (int word : table[a]) {
            bytes += static_cast<char>(word & 0xFF);
            bytes += static_cast<char>((word >> 8) & 0xFF);
        }
    }
    return bytes;
}

// When BYTES runs out, the remaining words repeat the last one read, or become 0 if there was
// none. A single odd byte at the end is ignored.
void applyStatusFile(std::span<std::vector<int>> table, int firstArea, std::string_view bytes) {
    std::size_t pos = 0;
    int last = 0;
    for (std::size_t a = firstArea < 0 ? 0 : firstArea; a < table.size(); ++a) {
        for (int& word : table[a]) {
            if (pos + 2 <= bytes.size()) {
                // The casts keep bytes from 0x80 on from being sign-extended into the upper bits.
                last = static_cast<unsigned char>(bytes[pos]) |
                       static_cast<unsigned char>(bytes[pos + 1]) << 8;
                pos += 2;
            }
            word = last;
        }
    }
}

// Walks the table and PERSONAL side by side, so PERSONAL must be sorted by area, then letter,
// without duplicates and without areas before FIRSTAREA. An entry that never matches holds NEXT
// back, and no later entry is marked.
void initStatusesFromList(std::span<std::vector<int>> table, int firstArea,
                          std::span<const AreaLetter> personal) {
    std::size_t next = 0;
    for (std::size_t a = firstArea < 0 ? 0 : firstArea; a < table.size(); ++a) {
        for (std::size_t i = 0; i < table[a].size(); ++i) {
            bool isNext = next < personal.size() && personal[next].area == static_cast<int>(a) &&
                          personal[next].letter == static_cast<int>(i);
            table[a][i] = isNext ? STATUS_PERSONAL_BIT : 0;
            if (isNext) ++next;
        }
    }
}

bool readStatusStream(std::span<std::vector<int>> table, int firstArea, std::FILE* file) {
    std::size_t needed = 0;
    for (std::size_t a = firstArea < 0 ? 0 : firstArea; a < table.size(); ++a)
        needed += 2 * table[a].size();
    std::string bytes(needed, '\0');
    std::size_t got = std::fread(bytes.data(), 1, needed, file);
    // A short read at the end of the file is accepted and left to applyStatusFile; only a read
    // error fails, and then the table is unchanged.
    if (got < needed && std::ferror(file)) return false;
    bytes.resize(got);
    applyStatusFile(table, firstArea, bytes);
    return true;
}

Result<std::string> writeStatusFile(std::span<const std::vector<int>> table, int firstArea,
                                    std::string_view base, bool xti) {
    std::string name = std::string(base.substr(0, 8)) + (xti ? ".xti" : "");
    if (name.empty() || name.find('/') != std::string::npos) return Error{};
    std::string bytes = statusFileBytes(table, firstArea);
    // A dot name stays out of directory listings while it is being written.
    char temp[] = ".tsXXXXXX";
    // The temporary file is made in the current directory, where the final relative name also
    // lies, so the rename stays within one directory.
    int fd = mkstemp(temp);
    if (fd < 0) return Error{};
    bool ok = true;
    for (std::size_t done = 0; ok && done < bytes.size();) {
        // write() may take only part of the bytes, so the loop goes on from DONE; an interrupted
        // call is repeated, and a return of 0 counts as failure.
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    // The call stands before "&& ok" so that it runs even after a failed write; in the next line
    // this keeps the descriptor from leaking.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    // Renaming only after write, fsync and close have succeeded means an existing status file is
    // replaced by a complete one or left as it was.
    if (ok) ok = std::rename(temp, name.c_str()) == 0;
    if (!ok) {
        ::unlink(temp);
        return Error{};
    }
    return name;
}

}  // namespace tessa
