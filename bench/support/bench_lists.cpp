// Helpers the benchmarks share around the mail core's lists.
#include "bench/support/bench_lists.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "text/charset.h"

#include "core/letter_header.h"
#include "core/letter_list.h"

#include "ui/key_poll.h"
#include "ui/list_pattern.h"

namespace tessa::bench {

const SortOrder kSortOrders[5] = {
    {SORT_BY_SUBJECT, "subject"}, {SORT_BY_NUMBER, "number"}, {SORT_BY_LASTNAME, "lastname"},
    {SORT_BY_DATE, "date"},       {SORT_BY_THREAD, "thread"},
};

std::size_t headerTextBytes(LetterList& list) {
    std::size_t bytes = 0;
    for (int i = 0; i < list.count(); ++i) {
        const LetterHeader& h = list.header(i);
        bytes += h.from().size() + h.to().size() + h.subject().size() + h.date().size();
    }
    return bytes;
}

// Everything that depends only on the pattern is built before the clock starts, so the measured
// time covers just the walk over the letters.
SearchRun searchLetters(LetterList& list, const std::string& pattern, bool utf8) {
    // Index 0 translates bytes for letters that are not Latin-1, index 1 for those that are. The
    // optionals let each matcher be built in the loop once its byte map is filled.
    std::optional<ListMatcher> matchers[2];
    for (int latin1 = 0; latin1 < 2; ++latin1) {
        ByteMap map;
        for (int c = 0; c < 256; ++c)
            map[c] = charToDisplay(static_cast<unsigned char>(c), latin1 == 1, ConsoleCharset{});
        matchers[latin1].emplace(pattern, &map);
    }
    const FieldMatcher unicode(pattern, false);
    SearchRun run;
    KeyPoll poll;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < list.count(); ++i) {
        // Asked once per letter ahead of the UTF-8 branch, so both kinds of search count their
        // polls alike.
        if (poll.due()) ++run.polls;
        const LetterHeader& h = list.header(i);
        if (utf8) {
            const TextEncoding encoding = h.fieldEncoding();
            if (unicode.matches(h.from(), encoding) || unicode.matches(h.to(), encoding) ||
                unicode.matches(h.subject(), encoding))
                ++run.matched;
            continue;
        }
        const ListMatcher& m = *matchers[h.latin1() ? 1 : 0];
        // The tests are joined by "or", so a letter matching in several fields still counts once.
        if (m.matches(h.from()) || m.matches(h.to()) || m.matches(h.subject())) ++run.matched;
    }
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    // A 40 ms search with 8 polls gives 5 ms; with no polls the divisor becomes 1 and the result
    // is 40 ms.
    run.pollIntervalMs = took.count() / std::max(run.polls, 1);
    return run;
}

}  // namespace tessa::bench
