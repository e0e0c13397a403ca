// Opening an unpacked SOUP packet to its area list, beside a floor scanner that only walks the
// same message files to where their letters lie.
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
#include "core/letter_list.h"
#include "core/mail_manager.h"

#include "drivers/soup/soup.h"

#include "bench/support/mbox_corpus.h"
#include "bench/support/soup_corpus.h"

namespace {

using namespace tessa;

const FormatEntry kFormats[] = {
    {"SOUP", soup::recognize, soup::makeDrivers, soup::SOUP_CAPABILITIES},
};

std::string corpus(std::size_t letters) {
    const std::string dir = bench::benchScratchDirectory() + "/soup-" + std::to_string(letters);
    return bench::writeSoupCorpus(dir, letters) ? dir : std::string();
}

long heapBytes() {
    return static_cast<long>(mallinfo2().uordblks);
}

struct Span {
    std::size_t offset;
    std::size_t length;
};

// The floor: map each message file and find its letters the cheapest way its form allows:
// hop over length prefixes, hop over rnews counts, or memchr from line to line for "From ".
std::size_t floorScan(const std::string& dir, std::vector<std::vector<Span>>& letters) {
    std::size_t total = 0;
    for (int a = 0; a < bench::SOUP_CORPUS_AREAS; ++a) {
        std::vector<Span>& found = letters[static_cast<std::size_t>(a)];
        found.clear();
        const int fd = ::open((dir + "/" + bench::soupCorpusFile(a)).c_str(), O_RDONLY);
        struct stat st {};
        ::fstat(fd, &st);
        const auto size = static_cast<std::size_t>(st.st_size);
        if (size == 0) {
            ::close(fd);
            continue;
        }
        const auto* data =
            static_cast<const char*>(::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0));
        ::madvise(const_cast<char*>(data), size, MADV_SEQUENTIAL);
        const char form = bench::soupCorpusForm(a);
        std::size_t pos = 0;
        if (form == 'b' || form == 'B') {
            while (pos + 4 <= size) {
                const auto* p = reinterpret_cast<const unsigned char*>(data + pos);
                const std::size_t n = std::size_t{p[0]} << 24 | p[1] << 16 | p[2] << 8 | p[3];
                found.push_back({pos + 4, n});
                pos += 4 + n;
            }
        } else if (form == 'u') {
            while (pos < size) {
                const char* nl =
                    static_cast<const char*>(std::memchr(data + pos, '\n', size - pos));
                if (!nl) break;
                const std::size_t n = std::strtoul(data + pos + 9, nullptr, 10);
                const std::size_t start = static_cast<std::size_t>(nl - data) + 1;
                found.push_back({start, n});
                pos = start + n;
            }
        } else {
            while (pos < size) {
                const char* nl =
                    static_cast<const char*>(std::memchr(data + pos, '\n', size - pos));
                const std::size_t next = nl ? static_cast<std::size_t>(nl - data) + 1 : size;
                if (size - pos >= 5 && std::memcmp(data + pos, "From ", 5) == 0)
                    found.push_back({next, 0});
                pos = next;
            }
        }
        total += found.size();
        ::munmap(const_cast<char*>(data), size);
        ::close(fd);
    }
    return total;
}

void BM_SoupFloorScanner(benchmark::State& state) {
    const std::string dir = corpus(static_cast<std::size_t>(state.range(0)));
    if (dir.empty()) return state.SkipWithError("cannot write the corpus");
    std::size_t letters = 0;
    std::vector<std::vector<Span>> spans(bench::SOUP_CORPUS_AREAS);
    for (auto _ : state) {
        letters = floorScan(dir, spans);
        benchmark::DoNotOptimize(spans.data());
    }
    state.counters["letters"] = static_cast<double>(letters);
}

struct BenchOptions {
    BenchOptions() {
        const std::string base = bench::benchScratchDirectory() + "/soup-dirs";
        for (const auto& [id, sub] : {std::pair{Opt::reply, "reply"},
                                      {Opt::inf, "inf"},
                                      {Opt::work, "work"},
                                      {Opt::downwork, "downwork"},
                                      {Opt::upwork, "upwork"},
                                      {Opt::infwork, "infwork"}}) {
            std::filesystem::create_directories(base + "/" + sub);
            store.set(id, (base + "/" + sub).c_str());
        }
        store.set(Opt::UserName, "Bench Reader");
        store.set(Opt::IsPersonal, "");
        previous = installOptions(&store);
    }
    ~BenchOptions() { installOptions(previous); }
    Options store;
    Options* previous = nullptr;
};

// Start to area list through the MailManager. range(1) 1 sets IsPersonal and the personal
// area, so every news letter is searched for the reader's address; range(2) 1 also builds the
// letter list of the largest area.
void BM_SoupOpen(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const std::string dir = corpus(count);
    if (dir.empty()) return state.SkipWithError("cannot write the corpus");
    BenchOptions options;
    const bool personal = state.range(1) != 0;
    if (personal) {
        options.store.set(Opt::IsPersonal, "reader@example.org");
        options.store.set(Opt::PersonalArea, "Yes");
    }
    const bool letterList = state.range(2) != 0;
    const std::filesystem::path start = std::filesystem::current_path();
    int areas = 0;
    int listed = 0;
    int personalLetters = 0;
    long grown = 0;
    for (auto _ : state) {
        const long before = heapBytes();
        MailManager mgr(kFormats);
        if (!mgr.openFile(dir, false)) return state.SkipWithError(mgr.errorText().c_str());
        areas = mgr.areaList()->count();
        personalLetters = personal ? mgr.areaList()->letterCount(1) : 0;
        std::unique_ptr<LetterList> list;
        if (letterList) {
            // Area 0 of the corpus, behind the reply, personal and subscription areas.
            mgr.areaList()->setCurrent(personal ? 3 : 2);
            list = mgr.areaList()->openLetters();
            listed = list->count();
        }
        grown = heapBytes() - before;
        benchmark::DoNotOptimize(list.get());
        list.reset();
        mgr.close();
    }
    std::filesystem::current_path(start);
    state.counters["areas"] = areas;
    state.counters["listed"] = listed;
    state.counters["personal"] = personalLetters;
    state.counters["heap_bytes_per_letter"] =
        static_cast<double>(grown) / static_cast<double>(count);
}

BENCHMARK(BM_SoupFloorScanner)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SoupOpen)
    ->ArgNames({"letters", "personal", "list"})
    ->Args({100000, 0, 0})
    ->Args({100000, 1, 0})
    ->Args({100000, 0, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
