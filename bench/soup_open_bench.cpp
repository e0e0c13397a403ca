// Opening an unpacked SOUP packet to its area list and to the letter list of its largest area
// in every sort order, opening a letter, searching subjects and saving statuses, beside a
// floor scanner that only walks from message to message through the same message files.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "app/options.h"

#include "drivers/soup/soup.h"

#include "bench/support/bench_main.h"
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

}  // namespace

int main(int argc, char** argv) {
    tessa::bench::registerPacketCases(kSetup);
    return tessa::bench::runBenchmarks(argc, argv);
}
