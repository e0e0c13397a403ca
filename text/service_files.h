// Files of a service directory that several formats share: the status file of read and
// marked letters, and the bulletin files.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/result.h"

namespace tessa {

// One letter in a list of personal letters: driver-local area and letter index.
struct AreaLetter {
    int area;
    int letter;
};

// The status words of TABLE's areas from FIRSTAREA on, two bytes per letter, low byte first.
std::string statusFileBytes(std::span<const std::vector<int>> table, int firstArea);

// Fills TABLE's areas from FIRSTAREA on from the bytes of a status file; when BYTES end early the
// remaining letters get the last word read (0 before any).
void applyStatusFile(std::span<std::vector<int>> table, int firstArea, std::string_view bytes);

// Every letter of TABLE's areas from FIRSTAREA on gets STATUS_PERSONAL when it is the next
// entry of PERSONAL (which is in area and letter order), else 0.
void initStatusesFromList(std::span<std::vector<int>> table, int firstArea,
                          std::span<const AreaLetter> personal);

// Reads the status words for TABLE from FILE (readStatusFile once the file is open). Reads
// no more than the table needs; false on a read error.
bool readStatusStream(std::span<std::vector<int>> table, int firstArea, std::FILE* file);

// Reads the first file of the service directory LISTING that matches PATTERN (".xti") into
// TABLE from FIRSTAREA on. False when there is no such file or it cannot be read; the driver
// then runs its initStatuses. LISTING is the service's directory listing (collect, open).
template <class Listing>
bool readStatusFile(std::span<std::vector<int>> table, int firstArea, const Listing& listing,
                    std::string_view pattern) {
    auto file = listing.open(pattern, "rb");
    return file && readStatusStream(table, firstArea, file.get());
}

// Writes "%.8s%s" of BASE and ".xti" (or nothing, without XTI) in the current directory with
// the status words of TABLE from FIRSTAREA on. The file is written under a temporary name and
// renamed over the old one, so a failed write keeps the old file and a link at the name is
// replaced, not followed. The name written, or nothing when any step fails.
Result<std::string> writeStatusFile(std::span<const std::vector<int>> table, int firstArea,
                                    std::string_view base, bool xti);

// The bulletin files of the service directory LISTING: the files matching each of NAMES (an
// empty name is skipped), then with bit 1 of WHICH "blt-*" and "session.txt", with bit 0
// "newfiles.*"; each file once, in that order.
template <class Listing>
std::vector<std::string> bulletinFiles(const Listing& listing, std::span<const std::string> names,
                                       int which) {
    std::vector<std::string> files;
    for (const std::string& name : names)
        if (!name.empty()) listing.collect(files, name);
    if (which & 2) {
        listing.collect(files, "blt-*");
        listing.collect(files, "session.txt");
    }
    if (which & 1) listing.collect(files, "newfiles.*");
    return files;
}

}  // namespace tessa
