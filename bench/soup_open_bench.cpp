// Opening an unpacked SOUP packet to its area list and to the letter list of its largest area
// in every sort order, opening a letter, searching subjects and saving statuses, beside a
// floor scanner that only walks from message to message through the same message files; and
// opening packets of very many areas beside a floor that lists the directory and maps every
// message file once.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "app/options.h"

#include "core/area_list.h"
#include "core/mail_manager.h"

#include "drivers/soup/soup.h"

#include "bench/support/bench_main.h"
#include "bench/support/bench_options.h"
#include "bench/support/mbox_corpus.h"
#include "bench/support/packet_bench.h"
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

// The floor: map each message file and walk from message to message (by the length prefixes,
// the rnews lines, or memchr for the "From " lines of a mailbox), counting the letters.
std::size_t floorScan(const std::string& dir, std::vector<std::size_t>& perArea) {
    std::size_t letters = 0;
    for (int n = 0; n < bench::SOUP_CORPUS_AREAS; ++n) {
        const int fd = ::open((dir + "/" + bench::soupCorpusFile(n)).c_str(), O_RDONLY);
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
        const char form = bench::soupCorpusForm(n);
        std::size_t count = 0;
        for (std::size_t pos = 0; pos < size;) {
            if (form == 'B' || form == 'b') {
                if (pos + 4 > size) break;
                std::size_t length = 0;
                for (int b = 0; b < 4; ++b)
                    length = length << 8 | static_cast<unsigned char>(data[pos + b]);
                pos += 4 + length;
            } else if (form == 'u') {
                const char* nl =
                    static_cast<const char*>(std::memchr(data + pos, '\n', size - pos));
                if (!nl) break;
                pos = static_cast<std::size_t>(nl - data) + 1 +
                      std::strtoul(data + pos + 9, nullptr, 10);
            } else {
                const char* nl =
                    static_cast<const char*>(std::memchr(data + pos, '\n', size - pos));
                if (size - pos >= 5 && std::memcmp(data + pos, "From ", 5) == 0) ++count;
                pos = nl ? static_cast<std::size_t>(nl - data) + 1 : size;
                continue;
            }
            ++count;
        }
        perArea[static_cast<std::size_t>(n)] = count;
        letters += count;
        ::munmap(const_cast<char*>(data), size);
        ::close(fd);
    }
    return letters;
}

void floorScanner(benchmark::State& state) {
    const std::string dir = corpus(static_cast<std::size_t>(state.range(0)));
    if (dir.empty()) return state.SkipWithError("cannot write the corpus");
    std::size_t letters = 0;
    for (auto _ : state) {
        std::vector<std::size_t> perArea(bench::SOUP_CORPUS_AREAS);
        letters = floorScan(dir, perArea);
        benchmark::DoNotOptimize(perArea.data());
    }
    state.counters["letters"] = static_cast<double>(letters);
}

// The letter list of the largest area: the area with the most letters.
const bench::PacketBenchSetup kSetup = {
    "soup", kFormats, "soup-dirs", corpus, -1, floorScanner, std::nullopt,
};

// A packet of N areas, one short letter each; the case's number is the area count.
std::string areasCorpus(std::size_t areas) {
    const std::string dir = bench::benchScratchDirectory() + "/soup-areas-" + std::to_string(areas);
    return bench::writeSoupAreasCorpus(dir, areas) ? dir : std::string();
}

// The floor of a packet of many areas: list the directory, then open, map and read the
// length of the first letter of every message file, in AREAS order.
void areasFloor(benchmark::State& state) {
    const auto areas = static_cast<std::size_t>(state.range(0));
    const std::string dir = areasCorpus(areas);
    if (dir.empty()) return state.SkipWithError("cannot write the corpus");
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::vector<std::string> names;
        if (DIR* d = ::opendir(dir.c_str())) {
            while (dirent* e = ::readdir(d)) names.emplace_back(e->d_name);
            ::closedir(d);
        }
        benchmark::DoNotOptimize(names.data());
        bytes = 0;
        for (std::size_t n = 1; n <= areas; ++n) {
            char name[32];
            std::snprintf(name, sizeof name, "/%07zu.MSG", n);
            const int fd = ::open((dir + name).c_str(), O_RDONLY);
            struct stat st {};
            if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size < 4) {
                if (fd >= 0) ::close(fd);
                return state.SkipWithError("a message file is missing");
            }
            const auto size = static_cast<std::size_t>(st.st_size);
            void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
            if (map != MAP_FAILED) {
                bytes += static_cast<const unsigned char*>(map)[3];
                ::munmap(map, size);
            }
            ::close(fd);
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["areas"] = static_cast<double>(areas);
}

// Start to the area list of a packet of many areas, through the MailManager.
void areasOpen(benchmark::State& state) {
    const auto areas = static_cast<std::size_t>(state.range(0));
    const std::string dir = areasCorpus(areas);
    if (dir.empty()) return state.SkipWithError("cannot write the corpus");
    bench::BenchOptions options("soup-dirs");
    int listed = 0;
    for (auto _ : state) {
        auto mgr = std::make_unique<MailManager>(kFormats, options.store);
        if (!mgr->openFile(dir, false)) return state.SkipWithError(mgr->errorText().c_str());
        listed = mgr->areaList()->count();
        state.PauseTiming();
        mgr->close();
        mgr.reset();
        state.ResumeTiming();
    }
    // The reply area and the pseudo-areas come in front of the packet's.
    if (listed < static_cast<int>(areas)) state.SkipWithError("not every area was listed");
    state.counters["areas"] = listed;
}

void registerAreasCases() {
    struct Case {
        const char* name;
        void (*run)(benchmark::State&);
    };
    for (const Case& c :
         {Case{"soup_areas/floor", areasFloor}, Case{"soup_areas/open_areas", areasOpen}}) {
        benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(c.name, c.run);
        for (std::int64_t n : {5000, 20000, 100000}) b->Arg(n);
        b->Unit(benchmark::kMillisecond);
    }
}

}  // namespace

int main(int argc, char** argv) {
    tessa::bench::registerPacketCases(kSetup);
    registerAreasCases();
    return tessa::bench::runBenchmarks(argc, argv);
}
