// Helpers the benchmarks share around the mail core's lists.
#pragma once

#include <cstddef>
#include <string>

namespace tessa {
class LetterList;
}

namespace tessa::bench {

// The sort orders of LetterList::sort with the names the benchmark cases carry.
struct SortOrder {
    int order;
    const char* name;
};
extern const SortOrder kSortOrders[3];

// Bytes of the from, to, subject and date texts of every letter in LIST.
std::size_t headerTextBytes(LetterList& list);

// The subject search that finds nothing: every letter's subject tried against PATTERN as the
// letter list's search tries it. Returns how many letters matched.
int searchSubjects(LetterList& list, const std::string& pattern);

}  // namespace tessa::bench
