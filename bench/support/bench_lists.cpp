// Helpers the benchmarks share around the mail core's lists.
#include "bench/support/bench_lists.h"

#include "text/charset.h"

#include "core/letter_header.h"
#include "core/letter_list.h"

namespace tessa::bench {

const SortOrder kSortOrders[3] = {
    {SORT_BY_SUBJECT, "subject"},
    {SORT_BY_NUMBER, "number"},
    {SORT_BY_LASTNAME, "lastname"},
};

std::size_t headerTextBytes(LetterList& list) {
    std::size_t bytes = 0;
    for (int i = 0; i < list.count(); ++i) {
        const LetterHeader& h = list.header(i);
        bytes += h.from().size() + h.to().size() + h.subject().size() + h.date().size();
    }
    return bytes;
}

int searchSubjects(LetterList& list, const std::string& pattern) {
    const SearchPattern p = parsePattern(pattern);
    int matched = 0;
    for (int i = 0; i < list.count(); ++i) {
        if (matchPattern(list.header(i).subject(), p) != std::string_view::npos) ++matched;
    }
    return matched;
}

}  // namespace tessa::bench
