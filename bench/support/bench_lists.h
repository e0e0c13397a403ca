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
extern const SortOrder kSortOrders[5];

// Bytes of the from, to, subject and date texts of every letter in LIST.
std::size_t headerTextBytes(LetterList& list);

// What one search over a letter list found and how often it would have asked the terminal
// for a key.
struct SearchRun {
    int matched = 0;
    int polls = 0;
    double pollIntervalMs = 0;  // the search's time over its polls (its time when none)
};

// A search of LIST as the letter list's search runs it: every letter's from, to and subject
// tested against PATTERN, translated for a terminal of the default charset, with the keyboard
// poll of the list's search.
// With UTF8 the search of a UTF-8 terminal: the fields tested in Unicode in their encodings.
SearchRun searchLetters(LetterList& list, const std::string& pattern, bool utf8 = false);

}  // namespace tessa::bench
