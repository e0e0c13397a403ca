// Opening an unpacked SOUP packet to its area list and to the letter list of its largest area
// in every sort order, opening a letter, searching subjects and saving statuses, beside a
// floor scanner that only walks from message to message through the same message files.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "app/options.h"

#include "core/area_list.h"
#include "core/letter_header.h"
#include "core/letter_list.h"
#include "core/mail_manager.h"

#include "drivers/soup/soup.h"

#include "bench/support/bench_lists.h"
#include "bench/support/bench_main.h"
#include "bench/support/bench_memory.h"
#include "bench/support/bench_options.h"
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

const std::int64_t kSizes[] = {10000, 100000, 300000};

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

// An unpacked packet opened through the MailManager, as the program opens a packet's files.
struct OpenPacket {
    std::unique_ptr<MailManager> mgr;
    std::unique_ptr<LetterList> list;

    bool open(const std::string& dir) {
        mgr = std::make_unique<MailManager>(kFormats);
        return mgr->openFile(dir, false);
    }
    // The letter list of the area with the most letters.
    bool openLargest() {
        AreaList& areas = *mgr->areaList();
        int largest = 0;
        for (int a = 0; a < areas.count(); ++a)
            if (areas.letterCount(a) > areas.letterCount(largest)) largest = a;
        areas.setCurrent(largest);
        list = mgr->areaList()->openLetters();
        return list != nullptr;
    }
    void close() {
        list.reset();
        if (mgr) mgr->close();
        mgr.reset();
    }
};

// Start to the area list; with LIST also the letter list of the largest area sorted in ORDER.
// Closing is not timed.
// Memory is measured in one run before the timed ones (see the mailbox benchmark).
void openPacket(benchmark::State& state, bool list, int order) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const std::string dir = corpus(count);
    if (dir.empty()) return state.SkipWithError("cannot write the corpus");
    bench::BenchOptions options("soup-dirs");
    const std::filesystem::path start = std::filesystem::current_path();
    int areas = 0;
    bench::MemoryUse use;
    auto run = [&](bool measure) {
        OpenPacket packet;
        if (measure) use.begin();
        if (!packet.open(dir)) return false;
        areas = packet.mgr->areaList()->count();
        if (list) {
            if (!packet.openLargest()) return false;
            packet.list->sort(order);
        }
        if (measure) {
            use.end(static_cast<int>(count), list ? bench::headerTextBytes(*packet.list) : 0);
            packet.close();
        } else {
            state.PauseTiming();
            packet.close();
            state.ResumeTiming();
        }
        return true;
    };
    if (!run(true)) return state.SkipWithError("cannot open the corpus");
    for (auto _ : state) {
        if (!run(false)) return state.SkipWithError("cannot open the corpus");
    }
    std::filesystem::current_path(start);
    state.counters["areas"] = areas;
    use.report(state);
}

// From the open letter list of the largest area to the text of its last letter.
void lastLetter(benchmark::State& state) {
    const std::string dir = corpus(static_cast<std::size_t>(state.range(0)));
    if (dir.empty()) return state.SkipWithError("cannot write the corpus");
    bench::BenchOptions options("soup-dirs");
    const std::filesystem::path start = std::filesystem::current_path();
    OpenPacket packet;
    if (!packet.open(dir) || !packet.openLargest()) return state.SkipWithError("cannot open");
    std::size_t length = 0;
    for (auto _ : state) {
        packet.list->setCurrent(packet.list->count() - 1);
        length = packet.list->header().text().size();
        benchmark::DoNotOptimize(length);
    }
    packet.close();
    std::filesystem::current_path(start);
    state.counters["text_bytes"] = static_cast<double>(length);
}

// A subject search that matches nothing in the largest area, and its floor: memchr for
// the pattern's first letter, in both cases, over the same subjects.
void searchNothing(benchmark::State& state, bool floor) {
    const std::string dir = corpus(static_cast<std::size_t>(state.range(0)));
    if (dir.empty()) return state.SkipWithError("cannot write the corpus");
    bench::BenchOptions options("soup-dirs");
    const std::filesystem::path start = std::filesystem::current_path();
    OpenPacket packet;
    if (!packet.open(dir) || !packet.openLargest()) return state.SkipWithError("cannot open");
    std::vector<const std::string*> subjects;
    for (int i = 0; i < packet.list->count(); ++i)
        subjects.push_back(&packet.list->header(i).subject());
    int matched = 0, polls = 0;
    double interval = 0;
    for (auto _ : state) {
        if (floor) {
            std::size_t hits = 0;
            for (const std::string* s : subjects) {
                hits += std::memchr(s->data(), 'z', s->size()) != nullptr;
                hits += std::memchr(s->data(), 'Z', s->size()) != nullptr;
            }
            benchmark::DoNotOptimize(hits);
        } else {
            const bench::SearchRun run = bench::searchLetters(*packet.list, "zyxwvut");
            matched = run.matched;
            polls = run.polls;
            interval = run.pollIntervalMs;
            benchmark::DoNotOptimize(matched);
        }
    }
    if (matched != 0) state.SkipWithError("the search pattern matched");
    // How often the search would ask the terminal for a key, and how far apart.
    state.counters["polls"] = polls;
    state.counters["ms_per_poll"] = interval;
    packet.close();
    std::filesystem::current_path(start);
}

// Closing with read statuses saved: a tenth of the largest area's letters change their read
// state, then the statuses are saved and the packet closed.
void closeSaved(benchmark::State& state) {
    const std::string dir = corpus(static_cast<std::size_t>(state.range(0)));
    if (dir.empty()) return state.SkipWithError("cannot write the corpus");
    bench::BenchOptions options("soup-dirs");
    const std::filesystem::path start = std::filesystem::current_path();
    bool read = true;
    for (auto _ : state) {
        state.PauseTiming();
        OpenPacket packet;
        if (!packet.open(dir) || !packet.openLargest()) return state.SkipWithError("cannot open");
        for (int i = 0; i < packet.list->count(); i += 10) packet.list->header(i).markRead(read);
        read = !read;
        state.ResumeTiming();
        if (packet.mgr->saveReadStatus() != SAVE_STORED) return state.SkipWithError("not saved");
        packet.close();
    }
    std::filesystem::current_path(start);
}

void registerAll() {
    auto sized = [](benchmark::internal::Benchmark* b) {
        for (std::int64_t n : kSizes) b->Arg(n);
        b->Unit(benchmark::kMillisecond);
    };
    sized(benchmark::RegisterBenchmark("soup/floor", floorScanner));
    sized(benchmark::RegisterBenchmark(
        "soup/open_areas", [](benchmark::State& state) { openPacket(state, false, 0); }));
    for (const bench::SortOrder& s : bench::kSortOrders) {
        const int order = s.order;
        sized(benchmark::RegisterBenchmark(
            (std::string("soup/open_list:") + s.name).c_str(),
            [order](benchmark::State& state) { openPacket(state, true, order); }));
    }
    sized(benchmark::RegisterBenchmark("soup/last_letter", lastLetter));
    sized(benchmark::RegisterBenchmark("soup/close_saved", closeSaved));
    sized(benchmark::RegisterBenchmark(
        "soup_search/floor", [](benchmark::State& state) { searchNothing(state, true); }));
    sized(benchmark::RegisterBenchmark(
        "soup_search/subject_none", [](benchmark::State& state) { searchNothing(state, false); }));
}

}  // namespace

int main(int argc, char** argv) {
    registerAll();
    return tessa::bench::runBenchmarks(argc, argv);
}
