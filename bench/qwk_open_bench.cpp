// Opening an unpacked QWK packet to its area list and to the letter list of its largest
// conference in every sort order (these also at a million letters), opening a letter,
// searching subjects and saving statuses, beside a floor scanner that only walks the header
// blocks of the same messages.dat.
#include <benchmark/benchmark.h>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "app/options.h"

#include "drivers/qwk/qwk.h"

#include "bench/support/bench_main.h"
#include "bench/support/mbox_corpus.h"
#include "bench/support/packet_bench.h"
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

void floorScanner(benchmark::State& state) {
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

// The letter list of the largest area: conference 0, behind the reply and personal areas.
const bench::PacketBenchSetup kSetup = {
    "qwk", kFormats, "qwk-dirs", corpus, 2, floorScanner, Opt::IgnoreNDX,
};

}  // namespace

int main(int argc, char** argv) {
    tessa::bench::registerPacketCases(kSetup, true);
    return tessa::bench::runBenchmarks(argc, argv);
}
