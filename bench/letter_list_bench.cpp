// Sorting a large area's letter list by subject, by sender and by number, beside a floor that
// sorts the same subjects as plain byte strings; searching it as a byte and a UTF-8 terminal do.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/options.h"

#include "core/letter_list.h"

#include "bench/support/bench_lists.h"
#include "bench/support/bench_main.h"
#include "bench/support/bench_service.h"

namespace tessa {
namespace {

constexpr int kLetters = 300000;  // the most letters a case lists

// Subjects and names with many repeats and "Re: " prefixes, as real echo areas have.
struct Letters {
    std::vector<std::string> subjects, names;
    // The same subjects with two of the words in Cyrillic (UTF-8).
    std::vector<std::string> utf8Subjects;
    Letters() {
        std::mt19937 random(7);
        static const char* words[] = {"Modem", "setup", "BBS",   "help",  "Fido",   "offline",
                                      "mail",  "QWK",   "reply", "files", "zmodem", "nodelist"};
        for (int i = 0; i < kLetters; ++i) {
            std::string s;
            if (random() % 3 == 0) s = (random() % 2) ? "Re: " : "RE: re: ";
            for (int w = 0; w < 3; ++w) s += std::string(words[random() % 12]) + (w < 2 ? " " : "");
            s += " " + std::to_string(random() % 5000);
            subjects.push_back(s);
            std::string u = s;
            for (const auto& [word, cyrillic] :
                 {std::pair<std::string, std::string>{"Modem",
                                                      "\xd0\x9c\xd0\xbe\xd0\xb4\xd0\xb5\xd0\xbc"},
                  {"help", "\xd0\xbf\xd0\xbe\xd0\xbc\xd0\xbe\xd1\x89\xd1\x8c"}})
                for (std::size_t at = u.find(word); at != std::string::npos; at = u.find(word))
                    u.replace(at, word.size(), cyrillic);
            utf8Subjects.push_back(u);
            names.push_back("User " + std::to_string(random() % 20000) + " Name" +
                            std::to_string(random() % 300));
        }
    }
};

const Letters& letters() {
    static const Letters l;
    return l;
}

// Letter I of the area, its subject with Cyrillic words when UTF8.
bench::MakeLetter listLetter(bool utf8) {
    return [utf8](MailManager* mgr, PacketDriver* driver, int i) {
        const auto at = static_cast<std::size_t>(i);
        return std::make_unique<LetterHeader>(
            mgr, i, letters().names[at], "All",
            utf8 ? letters().utf8Subjects[at] : letters().subjects[at], "", i + 1, 0, 0, 0, false,
            nullptr, std::nullopt, std::nullopt, std::nullopt, driver);
    };
}

// PAIRS: the UpperLower option while sorting (empty: ASCII case only); UTF8: subjects with
// Cyrillic words.
void sortBy(benchmark::State& state, int order, const char* pairs = "", bool utf8 = false) {
    bench::BenchService service(static_cast<int>(state.range(0)), listLetter(utf8));
    service.options.set(Opt::UpperLower, pairs);
    for (auto _ : state) {
        state.PauseTiming();
        service.list->sort(order == SORT_BY_NUMBER ? SORT_BY_SUBJECT : SORT_BY_NUMBER);
        state.ResumeTiming();
        service.list->sort(order);
        benchmark::DoNotOptimize(service.list->header(0).index());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// A search for a pattern no letter holds over the ASCII names and subjects, as a byte terminal
// (UTF8 false) or a UTF-8 terminal runs it.
void searchList(benchmark::State& state, bool utf8) {
    bench::BenchService service(static_cast<int>(state.range(0)), listLetter(false));
    int matched = 0;
    for (auto _ : state) {
        matched = bench::searchLetters(*service.list, "zyxwvut", utf8).matched;
        benchmark::DoNotOptimize(matched);
    }
    if (matched != 0) state.SkipWithError("the search pattern matched");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The floor: the same subjects sorted as byte strings, from the order they were written in.
void sortFloor(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::vector<std::string>& subjects = letters().subjects;
    std::vector<std::string_view> keys(subjects.begin(),
                                       subjects.begin() + static_cast<std::ptrdiff_t>(n));
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::string_view> sorted = keys;
        state.ResumeTiming();
        std::sort(sorted.begin(), sorted.end());
        benchmark::DoNotOptimize(sorted.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void registerAll() {
    auto sized = [](benchmark::internal::Benchmark* b) {
        for (std::int64_t n : {10000, 100000, kLetters}) b->Arg(n);
        b->Unit(benchmark::kMillisecond);
    };
    sized(benchmark::RegisterBenchmark("sort/floor", sortFloor));
    sized(benchmark::RegisterBenchmark(
        "sort/subject", [](benchmark::State& state) { sortBy(state, SORT_BY_SUBJECT); }));
    sized(benchmark::RegisterBenchmark(
        "sort/lastname", [](benchmark::State& state) { sortBy(state, SORT_BY_LASTNAME); }));
    sized(benchmark::RegisterBenchmark(
        "sort/number", [](benchmark::State& state) { sortBy(state, SORT_BY_NUMBER); }));
    // The IBM PC umlaut pairs: keys are folded through a table.
    sized(benchmark::RegisterBenchmark("sort/subject-pairs", [](benchmark::State& state) {
        sortBy(state, SORT_BY_SUBJECT, "\x8E\x84\x99\x94\x9A\x81");
    }));
    sized(benchmark::RegisterBenchmark("sort/lastname-pairs", [](benchmark::State& state) {
        sortBy(state, SORT_BY_LASTNAME, "\x8E\x84\x99\x94\x9A\x81");
    }));
    // UTF-8 subjects beyond ASCII: the keys are folded in Unicode first.
    sized(benchmark::RegisterBenchmark("sort/subject-utf8", [](benchmark::State& state) {
        sortBy(state, SORT_BY_SUBJECT, "", true);
    }));
    sized(benchmark::RegisterBenchmark("search/ascii",
                                       [](benchmark::State& state) { searchList(state, false); }));
    sized(benchmark::RegisterBenchmark("search/ascii-utf8",
                                       [](benchmark::State& state) { searchList(state, true); }));
}

}  // namespace
}  // namespace tessa

int main(int argc, char** argv) {
    tessa::registerAll();
    return tessa::bench::runBenchmarks(argc, argv);
}
