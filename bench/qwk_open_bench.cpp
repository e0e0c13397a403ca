// Opening an unpacked QWK packet to its area list, beside a floor scanner that only walks the
// header blocks of the same messages.dat.
#include <benchmark/benchmark.h>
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

#include "drivers/qwk/qwk.h"

#include "bench/support/mbox_corpus.h"
#include "bench/support/qwk_corpus.h"

namespace {

using namespace tessa;

const FormatEntry kFormats[] = {
    {"QWK", qwk::recognize, qwk::makeDrivers, DRV_TEARLINE},
};

std::string corpus(std::size_t letters) {
    const std::string dir = bench::benchScratchDirectory() + "/qwk-" + std::to_string(letters);
    return bench::writeQwkCorpus(dir, letters) ? dir : std::string();
}

long heapBytes() {
    return static_cast<long>(mallinfo2().uordblks);
}

// The floor: map messages.dat and walk from header to header by the block counts, counting
// the letters of each conference.
std::size_t floorScan(const std::string& dir, std::vector<std::size_t>& perConference) {
    const int fd = ::open((dir + "/MESSAGES.DAT").c_str(), O_RDONLY);
    struct stat st {};
    ::fstat(fd, &st);
    const auto size = static_cast<std::size_t>(st.st_size);
    const auto* data =
        static_cast<const unsigned char*>(::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0));
    ::madvise(const_cast<unsigned char*>(data), size, MADV_SEQUENTIAL);
    std::size_t letters = 0;
    for (std::size_t offset = 128; offset + 128 <= size;) {
        const unsigned char* h = data + offset;
        std::size_t blocks = 0;
        for (int i = 116; i < 122 && h[i] >= '0' && h[i] <= '9'; ++i)
            blocks = blocks * 10 + (h[i] - '0');
        if (blocks == 0) blocks = 1;
        ++perConference[h[123] | (h[124] << 8)];
        ++letters;
        offset += blocks * 128;
    }
    ::munmap(const_cast<unsigned char*>(data), size);
    ::close(fd);
    return letters;
}

void BM_QwkFloorScanner(benchmark::State& state) {
    const std::string dir = corpus(static_cast<std::size_t>(state.range(0)));
    if (dir.empty()) return state.SkipWithError("cannot write the corpus");
    std::size_t letters = 0;
    for (auto _ : state) {
        std::vector<std::size_t> perConference(65536);
        letters = floorScan(dir, perConference);
        benchmark::DoNotOptimize(perConference.data());
    }
    state.counters["letters"] = static_cast<double>(letters);
}

struct BenchOptions {
    BenchOptions() {
        const std::string base = bench::benchScratchDirectory() + "/qwk-dirs";
        for (const auto& [id, sub] : {std::pair{Opt::reply, "reply"},
                                      {Opt::inf, "inf"},
                                      {Opt::work, "work"},
                                      {Opt::downwork, "downwork"},
                                      {Opt::upwork, "upwork"},
                                      {Opt::infwork, "infwork"}}) {
            std::filesystem::create_directories(base + "/" + sub);
            store.set(id, (base + "/" + sub).c_str());
        }
        previous = installOptions(&store);
    }
    ~BenchOptions() { installOptions(previous); }
    Options store;
    Options* previous = nullptr;
};

// Start to area list through the MailManager; range(1) 1 walks the headers instead of reading
// the index files; range(2) 1 also builds the letter list of the largest conference.
void BM_QwkOpen(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const std::string dir = corpus(count);
    if (dir.empty()) return state.SkipWithError("cannot write the corpus");
    BenchOptions options;
    if (state.range(1)) options.store.set(Opt::IgnoreNDX, "Yes");
    const bool letterList = state.range(2) != 0;
    const std::filesystem::path start = std::filesystem::current_path();
    int areas = 0;
    int listed = 0;
    long grown = 0;
    for (auto _ : state) {
        const long before = heapBytes();
        MailManager mgr(kFormats);
        if (!mgr.openFile(dir, false)) return state.SkipWithError(mgr.errorText().c_str());
        areas = mgr.areaList()->count();
        std::unique_ptr<LetterList> list;
        if (letterList) {
            mgr.areaList()->setCurrent(2);  // conference 0, behind the personal area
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
    state.counters["heap_bytes_per_letter"] =
        static_cast<double>(grown) / static_cast<double>(count);
}

BENCHMARK(BM_QwkFloorScanner)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QwkOpen)
    ->ArgNames({"letters", "walk", "list"})
    ->Args({100000, 0, 0})
    ->Args({100000, 1, 0})
    ->Args({100000, 0, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
