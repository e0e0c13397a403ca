// Opening a Unix mailbox to its letter list in every sort order, opening its last letter,
// searching its subjects, each beside a floor scanner that only finds
// the "From " lines and the From, Subject and Date headers of the same file.
#include <benchmark/benchmark.h>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <malloc.h>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "app/options.h"

#include "core/area_list.h"
#include "core/dir_list.h"
#include "core/letter_header.h"
#include "core/letter_list.h"
#include "core/mail_manager.h"

#include "drivers/mapped_file.h"
#include "drivers/mbox/mbox.h"
#include "drivers/mbox/mbox_driver.h"
#include "drivers/mbox/mbox_index.h"
#include "drivers/mbox/mbox_parallel_split.h"

#include "bench/support/bench_lists.h"
#include "bench/support/bench_main.h"
#include "bench/support/bench_memory.h"
#include "bench/support/bench_options.h"
#include "bench/support/mbox_corpus.h"
#include "bench/support/open_mailbox.h"

namespace {

using namespace tessa;
using bench::BenchOptions;
using bench::OpenMailbox;

const std::int64_t kSizes[] = {10000, 100000, 300000};

std::string corpus(std::size_t letters) {
    return bench::mailboxCorpus(letters);
}

// The floor: map the file, walk its lines with memchr, note each "From " line and the three
// header lines of every letter.
void floorScan(const std::string& path, std::size_t& letters, std::size_t& headers) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    struct stat st {};
    ::fstat(fd, &st);
    const auto size = static_cast<std::size_t>(st.st_size);
    const char* data =
        static_cast<const char*>(::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0));
    ::madvise(const_cast<char*>(data), size, MADV_SEQUENTIAL);
    const char* p = data;
    const char* end = data + size;
    bool inHeader = false;
    std::vector<std::size_t> found;
    found.reserve(1 << 16);
    while (p < end) {
        const char* nl =
            static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        const char* lineEnd = nl ? nl : end;
        const auto length = static_cast<std::size_t>(lineEnd - p);
        if (length >= 5 && std::memcmp(p, "From ", 5) == 0) {
            ++letters;
            inHeader = true;
        } else if (inHeader) {
            if (length == 0) {
                inHeader = false;
            } else if ((length >= 5 && std::memcmp(p, "From:", 5) == 0) ||
                       (length >= 8 && std::memcmp(p, "Subject:", 8) == 0) ||
                       (length >= 5 && std::memcmp(p, "Date:", 5) == 0)) {
                found.push_back(static_cast<std::size_t>(p - data));
                ++headers;
            }
        }
        p = lineEnd + 1;
    }
    benchmark::DoNotOptimize(found.data());
    ::munmap(const_cast<char*>(data), size);
    ::close(fd);
}

void floorScanner(benchmark::State& state) {
    const std::string path = corpus(static_cast<std::size_t>(state.range(0)));
    if (path.empty()) return state.SkipWithError("cannot write the corpus");
    std::size_t letters = 0;
    for (auto _ : state) {
        letters = 0;
        std::size_t headers = 0;
        floorScan(path, letters, headers);
        benchmark::DoNotOptimize(headers);
    }
    state.counters["letters"] = static_cast<double>(letters);
}

// Start to the letter list sorted in ORDER; COLD hands the heap back to the system before each
// open. Closing is not timed: it is a case of its own. Memory is measured in one run before
// the timed ones, with the heap handed back to the system first, so the resident set grows as
// it does in the program's first open.
void openToLetterList(benchmark::State& state, int order, bool cold) {
    const std::string path = corpus(static_cast<std::size_t>(state.range(0)));
    if (path.empty()) return state.SkipWithError("cannot write the corpus");
    BenchOptions options("mbox-dirs");
    options.store.set(Opt::UnixMail, path.c_str());
    bench::MemoryUse use;
    {
        OpenMailbox box;
        use.begin();
        if (!box.open(path)) return state.SkipWithError(box.error().c_str());
        box.list->sort(order);
        use.end(box.list->count(), bench::headerTextBytes(*box.list));
        box.close();
    }
    for (auto _ : state) {
        OpenMailbox box;
        if (!box.open(path)) return state.SkipWithError(box.error().c_str());
        box.list->sort(order);
        state.PauseTiming();
        box.close();
        // Cold: the heap goes back to the system, so each open pays for fresh pages as the
        // program's first open does; warm: it reuses the pages of the open before, as a
        // mailbox opened again does.
        if (cold) malloc_trim(0);
        state.ResumeTiming();
    }
    use.report(state);
}

// The driver alone: split, then one header per letter.
void driverHeaders(benchmark::State& state) {
    const std::string path = corpus(static_cast<std::size_t>(state.range(0)));
    if (path.empty()) return state.SkipWithError("cannot write the corpus");
    BenchOptions options("mbox-dirs");
    options.store.set(Opt::UnixMail, path.c_str());
    std::size_t letters = 0;
    for (auto _ : state) {
        DirList listing(std::filesystem::path(path).parent_path().string());
        mbox::UnixMailDriver driver(
            DriverContext{nullptr, listing, options.store, ServiceKind::File});
        if (!driver.open()) return state.SkipWithError("cannot open the corpus");
        driver.selectArea(0);
        std::vector<std::unique_ptr<LetterHeader>> headers;
        headers.reserve(static_cast<std::size_t>(driver.letterCount()));
        while (auto h = driver.nextLetter()) headers.push_back(std::move(h));
        letters = headers.size();
        benchmark::DoNotOptimize(headers.data());
        state.PauseTiming();
        headers.clear();
        state.ResumeTiming();
    }
    state.counters["letters"] = static_cast<double>(letters);
}

// The splitter alone over the mapped mailbox: "From " lines, header ends, status lines.
void splitOnly(benchmark::State& state) {
    const std::string path = corpus(static_cast<std::size_t>(state.range(0)));
    if (path.empty()) return state.SkipWithError("cannot write the corpus");
    std::size_t letters = 0;
    for (auto _ : state) {
        MappedFile map;
        if (!map.open(path)) return state.SkipWithError("cannot map the corpus");
        letters = mbox::splitMailbox(map.data()).letters.size();
        benchmark::DoNotOptimize(letters);
    }
    state.counters["letters"] = static_cast<double>(letters);
}

// From the open letter list to the text of its last letter (in file order).
void lastLetter(benchmark::State& state) {
    const std::string path = corpus(static_cast<std::size_t>(state.range(0)));
    if (path.empty()) return state.SkipWithError("cannot write the corpus");
    BenchOptions options("mbox-dirs");
    options.store.set(Opt::UnixMail, path.c_str());
    OpenMailbox box;
    if (!box.open(path)) return state.SkipWithError(box.error().c_str());
    std::size_t length = 0;
    for (auto _ : state) {
        box.list->setCurrent(box.list->count() - 1);
        length = box.list->header().text().size();
        benchmark::DoNotOptimize(length);
    }
    box.close();
    state.counters["text_bytes"] = static_cast<double>(length);
}

// A letter-list search that matches no letter, over the open letter list.
// With UTF8 as a UTF-8 terminal runs it, in Unicode.
void searchNothing(benchmark::State& state, bool utf8) {
    const std::string path = corpus(static_cast<std::size_t>(state.range(0)));
    if (path.empty()) return state.SkipWithError("cannot write the corpus");
    BenchOptions options("mbox-dirs");
    options.store.set(Opt::UnixMail, path.c_str());
    OpenMailbox box;
    if (!box.open(path)) return state.SkipWithError(box.error().c_str());
    int matched = 0, polls = 0;
    double interval = 0;
    for (auto _ : state) {
        const bench::SearchRun run = bench::searchLetters(*box.list, "zyxwvut", utf8);
        matched = run.matched;
        polls = run.polls;
        interval = run.pollIntervalMs;
        benchmark::DoNotOptimize(matched);
    }
    if (matched != 0) state.SkipWithError("the search pattern matched");
    // How often the search would ask the terminal for a key, and how far apart.
    state.counters["polls"] = polls;
    state.counters["ms_per_poll"] = interval;
    box.close();
}

// The floor of a subject search: memchr for the pattern's first letter, in both cases, over
// every subject of the same list.
void searchFloor(benchmark::State& state) {
    const std::string path = corpus(static_cast<std::size_t>(state.range(0)));
    if (path.empty()) return state.SkipWithError("cannot write the corpus");
    BenchOptions options("mbox-dirs");
    options.store.set(Opt::UnixMail, path.c_str());
    OpenMailbox box;
    if (!box.open(path)) return state.SkipWithError(box.error().c_str());
    std::vector<std::string_view> subjects;
    for (int i = 0; i < box.list->count(); ++i) subjects.push_back(box.list->header(i).subject());
    for (auto _ : state) {
        std::size_t hits = 0;
        for (std::string_view s : subjects) {
            hits += std::memchr(s.data(), 'z', s.size()) != nullptr;
            hits += std::memchr(s.data(), 'Z', s.size()) != nullptr;
        }
        benchmark::DoNotOptimize(hits);
    }
    box.close();
}

// Hostile sizes: one letter of 100 MB (opened and its text built), 10^6 tiny letters (opened
// to their headers).
void hugeSingleLetter(benchmark::State& state) {
    const std::string dir = bench::benchScratchDirectory() + "/mbox-huge";
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/mbox";
    if (!bench::writeSingleLetterMailbox(path, 100u << 20)) return state.SkipWithError("corpus");
    BenchOptions options("mbox-dirs");
    options.store.set(Opt::UnixMail, path.c_str());
    std::size_t length = 0;
    for (auto _ : state) {
        DirList listing(dir);
        mbox::UnixMailDriver driver(
            DriverContext{nullptr, listing, options.store, ServiceKind::File});
        if (!driver.open()) return state.SkipWithError("cannot open");
        driver.selectArea(0);
        auto h = driver.nextLetter();
        if (!h) return state.SkipWithError("no letter");
        length = driver.letterText(0, 0, *h).size();
    }
    state.counters["text_bytes"] = static_cast<double>(length);
}

void millionTinyLetters(benchmark::State& state) {
    const std::string dir = bench::benchScratchDirectory() + "/mbox-tiny";
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/mbox";
    if (!bench::writeTinyLettersMailbox(path, 1000000)) return state.SkipWithError("corpus");
    BenchOptions options("mbox-dirs");
    options.store.set(Opt::UnixMail, path.c_str());
    int letters = 0;
    for (auto _ : state) {
        OpenMailbox box;
        if (!box.open(path)) return state.SkipWithError(box.error().c_str());
        letters = box.list->count();
        state.PauseTiming();
        box.close();
        state.ResumeTiming();
    }
    state.counters["letters"] = letters;
}

// Opening to the letter list by subject with the split on at most THREADS threads.
void openWithThreads(benchmark::State& state, unsigned threads) {
    mbox::setSplitThreads(threads);
    openToLetterList(state, SORT_BY_SUBJECT, false);
    mbox::setSplitThreads(0);
    state.counters["threads"] = threads;
}

// The split alone in as many parts as THREADS, each on a thread of its own.
void splitInParts(benchmark::State& state, unsigned threads) {
    const std::string path = corpus(static_cast<std::size_t>(state.range(0)));
    if (path.empty()) return state.SkipWithError("cannot write the corpus");
    std::size_t letters = 0;
    for (auto _ : state) {
        MappedFile map;
        if (!map.open(path)) return state.SkipWithError("cannot map the corpus");
        const std::vector<std::uint64_t> cuts = mbox::equalCuts(map.data().size(), threads);
        letters = mbox::splitMailboxInParts(map.data(), cuts, {}).index.letters.size();
        benchmark::DoNotOptimize(letters);
    }
    state.counters["letters"] = static_cast<double>(letters);
}

void registerAll() {
    auto sized = [](benchmark::internal::Benchmark* b) {
        for (std::int64_t n : kSizes) b->Arg(n);
        b->Unit(benchmark::kMillisecond);
    };
    // The steps of an open also at a million letters, to show that each grows linearly.
    auto upToMillion = [&sized](benchmark::internal::Benchmark* b) {
        sized(b);
        b->Arg(static_cast<std::int64_t>(bench::MILLION_LETTERS));
    };
    upToMillion(benchmark::RegisterBenchmark("mbox/floor", floorScanner));
    for (const bench::SortOrder& s : bench::kSortOrders) {
        const int order = s.order;
        upToMillion(benchmark::RegisterBenchmark(
            (std::string("mbox/open_list:") + s.name).c_str(),
            [order](benchmark::State& state) { openToLetterList(state, order, false); }));
    }
    sized(benchmark::RegisterBenchmark("mbox/open_list_cold:number", [](benchmark::State& state) {
        openToLetterList(state, SORT_BY_NUMBER, true);
    }));
    upToMillion(benchmark::RegisterBenchmark("mbox/split", splitOnly));
    // How the open and the split scale with the threads a machine has.
    for (const unsigned threads : {1u, 2u, 4u, 8u}) {
        const std::string n = std::to_string(threads);
        upToMillion(benchmark::RegisterBenchmark(
            ("mbox_threads/open_list:subject_" + n + "t").c_str(),
            [threads](benchmark::State& state) { openWithThreads(state, threads); }));
        upToMillion(benchmark::RegisterBenchmark(
            ("mbox_threads/split_" + n + "t").c_str(),
            [threads](benchmark::State& state) { splitInParts(state, threads); }));
    }
    upToMillion(benchmark::RegisterBenchmark("mbox/driver_headers", driverHeaders));
    sized(benchmark::RegisterBenchmark("mbox/last_letter", lastLetter));
    sized(benchmark::RegisterBenchmark("mbox_search/floor", searchFloor));
    sized(benchmark::RegisterBenchmark(
        "mbox_search/subject_none", [](benchmark::State& state) { searchNothing(state, false); }));
    sized(
        benchmark::RegisterBenchmark("mbox_search/subject_none_utf8",
                                     [](benchmark::State& state) { searchNothing(state, true); }));
    benchmark::RegisterBenchmark("mbox_hostile/huge_letter", hugeSingleLetter)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("mbox_hostile/million_tiny", millionTinyLetters)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(2);
}

}  // namespace

int main(int argc, char** argv) {
    registerAll();
    return tessa::bench::runBenchmarks(argc, argv);
}
