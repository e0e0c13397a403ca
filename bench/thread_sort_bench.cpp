// Date order and thread order of a large mailbox-like area, beside the letter list's subject
// sort of the same letters as the floor, each the first sort of a freshly opened list: dates
// read from the header texts, then sorted or threaded.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/area_list.h"
#include "core/background_release.h"
#include "core/letter_date.h"
#include "core/letter_list.h"
#include "core/threading.h"

#include "bench/support/bench_main.h"
#include "bench/support/bench_service.h"

namespace tessa {
namespace {

constexpr int kLetters = 300000;  // the most letters a case lists

// Conversations as a busy mailing list has them: a third of the letters start a thread, the
// others answer one of the last few thousand letters and list its ancestors (up to ten) as
// references. Dates run forward with jitter and come in several zones.
struct Corpus {
    std::vector<std::string> subjects, names, dates, ids, references;
    Corpus() {
        std::mt19937 random(11);
        static const char* words[] = {"Modem", "setup", "BBS",   "help",  "Fido",   "offline",
                                      "mail",  "QWK",   "reply", "files", "zmodem", "nodelist"};
        static const char* days[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
        static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        static const char* zones[] = {"+0000", "-0800", "+0100 (CET)", "-0500", "+0930", "GMT"};
        std::vector<std::vector<int>> chains(kLetters);
        std::vector<std::string> topics;
        long long when = 946684800;  // 2000-01-01
        for (int i = 0; i < kLetters; ++i) {
            std::string subject;
            if (i == 0 || random() % 3 == 0) {
                for (int w = 0; w < 3; ++w)
                    subject += std::string(words[random() % 12]) + (w < 2 ? " " : "");
                subject += " " + std::to_string(random() % 5000);
                topics.push_back(subject);
                references.emplace_back();
            } else {
                const int back = static_cast<int>(random() % std::min(i, 3000));
                const int parent = i - 1 - back;
                chains[static_cast<std::size_t>(i)] = chains[static_cast<std::size_t>(parent)];
                std::vector<int>& chain = chains[static_cast<std::size_t>(i)];
                chain.push_back(parent);
                if (chain.size() > 10) chain.erase(chain.begin());
                std::string refs;
                for (int a : chain) refs += ids[static_cast<std::size_t>(a)] + " ";
                references.push_back(refs);
                subject = "Re: " + skipReText(subjects[static_cast<std::size_t>(parent)]);
            }
            subjects.push_back(subject);
            names.push_back("User " + std::to_string(random() % 20000));
            ids.push_back("<" + std::to_string(i) + "." + std::to_string(random()) +
                          "@list.example.org>");
            when += static_cast<long long>(random() % 120);
            const long long shown = when - static_cast<long long>(random() % 3600);
            const std::time_t t = static_cast<std::time_t>(shown);
            std::tm tm{};
            gmtime_r(&t, &tm);
            char date[64];
            std::snprintf(date, sizeof date, "%s, %d %s %d %02d:%02d:%02d %s",
                          days[(shown / 86400) % 7], tm.tm_mday, months[tm.tm_mon],
                          tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec, zones[random() % 6]);
            dates.push_back(date);
        }
    }
    static std::string skipReText(const std::string& s) {
        return s.rfind("Re: ", 0) == 0 ? s.substr(4) : s;
    }
};

const Corpus& corpus() {
    static const Corpus c;
    return c;
}

// Letter I of the corpus, as the mailbox keeps its header: the ancestors, then the letter's
// own identifier.
std::unique_ptr<LetterHeader> corpusLetter(MailManager* mgr, PacketDriver* driver, int i) {
    const Corpus& c = corpus();
    const auto at = static_cast<std::size_t>(i);
    return std::make_unique<LetterHeader>(mgr, i, c.names[at], "All", c.subjects[at], c.dates[at],
                                          i + 1, 0, 0, 0, false, nullptr, std::nullopt,
                                          std::nullopt, c.references[at] + c.ids[at], driver);
}

// ORDER of a freshly opened list, as the first sort after opening an area: headers in number
// order and their dates not read yet (date and thread order read them), the previous list freed.
void sortFresh(benchmark::State& state, int order) {
    bench::BenchService service(static_cast<int>(state.range(0)), corpusLetter);
    for (auto _ : state) {
        state.PauseTiming();
        service.list.reset();
        // The release thread frees the previous list; timing starts once it is done, so that
        // every order is measured on a quiet heap and memory bus alike.
        waitForReleases();
        service.list = service.mgr->areaList()->openLetters();
        state.ResumeTiming();
        service.list->sort(order);
        benchmark::DoNotOptimize(service.list->header(0).index());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The floor: the letter list's own subject sort.
void sortBySubject(benchmark::State& state) {
    sortFresh(state, SORT_BY_SUBJECT);
}

// Date order: every header's date text read, then the letters sorted by time and index.
void sortByDate(benchmark::State& state) {
    sortFresh(state, SORT_BY_DATE);
}

// Thread order: dates read as above, identifiers and references taken from the headers.
void sortByThread(benchmark::State& state) {
    sortFresh(state, SORT_BY_THREAD);
}

// The threading alone, over letters whose dates are read already.
void threadOnly(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const Corpus& c = corpus();
    std::vector<ThreadLetter> letters(n);
    for (std::size_t i = 0; i < n; ++i) {
        letters[i].messageId = c.ids[i];
        letters[i].references = c.references[i];
        letters[i].subject = c.subjects[i];
        letters[i].msgNumber = static_cast<int>(i) + 1;
        letters[i].date = letterSortTime(c.dates[i]);
    }
    for (auto _ : state) {
        const std::vector<ThreadRow> rows = threadLetters(letters);
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void registerAll() {
    auto sized = [](benchmark::internal::Benchmark* b) {
        for (std::int64_t n : {10000, 100000, kLetters}) b->Arg(n);
        b->Unit(benchmark::kMillisecond);
    };
    sized(benchmark::RegisterBenchmark("order/floor", sortBySubject));
    sized(benchmark::RegisterBenchmark("order/date", sortByDate));
    sized(benchmark::RegisterBenchmark("order/thread", sortByThread));
    sized(benchmark::RegisterBenchmark("order/thread-links", threadOnly));
}

}  // namespace
}  // namespace tessa

int main(int argc, char** argv) {
    tessa::corpus();
    tessa::registerAll();
    return tessa::bench::runBenchmarks(argc, argv);
}
