// The benchmark cases that every unpacked packet format shares.
#include "bench/support/packet_bench.h"

#include <cstring>
#include <memory>
#include <vector>

#include "core/area_list.h"
#include "core/background_release.h"
#include "core/letter_header.h"
#include "core/letter_list.h"
#include "core/mail_manager.h"

#include "bench/support/bench_lists.h"
#include "bench/support/bench_memory.h"
#include "bench/support/bench_options.h"
#include "bench/support/open_mailbox.h"

namespace tessa::bench {
namespace {

const std::int64_t kSizes[] = {10000, 100000, 300000};

// An unpacked packet opened through the MailManager, as the program opens a packet's files.
struct OpenPacket {
    explicit OpenPacket(const PacketBenchSetup& s) : setup(s) {}

    const PacketBenchSetup& setup;
    std::unique_ptr<MailManager> mgr;
    std::unique_ptr<LetterList> list;

    bool open(const std::string& dir) {
        mgr = std::make_unique<MailManager>(setup.formats, options());
        return mgr->openFile(dir, false);
    }
    bool openLargest() {
        AreaList& areas = *mgr->areaList();
        int largest = setup.largestArea;
        if (largest < 0) {
            largest = 0;
            for (int a = 0; a < areas.count(); ++a)
                if (areas.letterCount(a) > areas.letterCount(largest)) largest = a;
        }
        areas.setCurrent(largest);
        list = areas.openLetters();
        return list != nullptr;
    }
    bool openWithLargest(const std::string& dir) { return open(dir) && openLargest(); }
    void close() {
        list.reset();
        if (mgr) mgr->close();
        mgr.reset();
        // The release thread frees the letters; the next step starts on a quiet heap.
        waitForReleases();
    }
};

// The corpus of the case's size and the options it is opened with; the working directory
// comes back when the case ends (BenchOptions).
struct CaseSetting {
    CaseSetting(benchmark::State& state, const PacketBenchSetup& setup)
        : dir(setup.corpus(static_cast<std::size_t>(state.range(0)))), options(setup.directories) {
        if (dir.empty()) state.SkipWithError("cannot write the corpus");
    }

    std::string dir;
    BenchOptions options;
};

// Start to the area list; with LIST also the letter list of the largest area sorted in ORDER;
// WALK sets the setup's walk option. Closing is not timed. Memory is measured in one run
// before the timed ones (see the mailbox benchmark).
void openPacket(benchmark::State& state, const PacketBenchSetup& setup, bool walk, bool list,
                int order) {
    CaseSetting c(state, setup);
    if (c.dir.empty()) return;
    if (walk) c.options.store.set(*setup.walkOption, "Yes");
    const auto count = static_cast<int>(state.range(0));
    int areas = 0;
    MemoryUse use;
    auto run = [&](bool measure) {
        OpenPacket packet(setup);
        if (measure) use.begin();
        if (!packet.open(c.dir)) return false;
        areas = packet.mgr->areaList()->count();
        if (list) {
            if (!packet.openLargest()) return false;
            packet.list->sort(order);
        }
        if (measure) {
            use.end(count, list ? headerTextBytes(*packet.list) : 0);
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
    state.counters["areas"] = areas;
    use.report(state);
}

// From the open letter list of the largest area to the text of its last letter.
void lastLetter(benchmark::State& state, const PacketBenchSetup& setup) {
    CaseSetting c(state, setup);
    if (c.dir.empty()) return;
    OpenPacket packet(setup);
    if (!packet.openWithLargest(c.dir)) return state.SkipWithError("cannot open");
    std::size_t length = 0;
    for (auto _ : state) {
        packet.list->setCurrent(packet.list->count() - 1);
        length = packet.list->header().text().size();
        benchmark::DoNotOptimize(length);
    }
    packet.close();
    state.counters["text_bytes"] = static_cast<double>(length);
}

// A letter-list search that matches nothing in the largest area, and its floor: memchr for
// the pattern's first letter, in both cases, over the same subjects.
void searchNothing(benchmark::State& state, const PacketBenchSetup& setup, bool floor) {
    CaseSetting c(state, setup);
    if (c.dir.empty()) return;
    OpenPacket packet(setup);
    if (!packet.openWithLargest(c.dir)) return state.SkipWithError("cannot open");
    std::vector<std::string_view> subjects;
    for (int i = 0; i < packet.list->count(); ++i)
        subjects.push_back(packet.list->header(i).subject());
    SearchRun run;
    for (auto _ : state) {
        if (floor) {
            std::size_t hits = 0;
            for (std::string_view s : subjects) {
                hits += std::memchr(s.data(), 'z', s.size()) != nullptr;
                hits += std::memchr(s.data(), 'Z', s.size()) != nullptr;
            }
            benchmark::DoNotOptimize(hits);
        } else {
            run = searchLetters(*packet.list, "zyxwvut");
            benchmark::DoNotOptimize(run.matched);
        }
    }
    if (run.matched != 0) state.SkipWithError("the search pattern matched");
    if (!floor) {
        // How often the search would ask the terminal for a key, and how far apart.
        state.counters["polls"] = run.polls;
        state.counters["ms_per_poll"] = run.pollIntervalMs;
    }
    packet.close();
}

// Closing with read statuses saved: a tenth of the largest area's letters change their read
// state, then the statuses are saved and the packet closed.
void closeSaved(benchmark::State& state, const PacketBenchSetup& setup) {
    CaseSetting c(state, setup);
    if (c.dir.empty()) return;
    bool read = true;
    for (auto _ : state) {
        state.PauseTiming();
        OpenPacket packet(setup);
        if (!packet.openWithLargest(c.dir)) return state.SkipWithError("cannot open");
        for (int i = 0; i < packet.list->count(); i += 10) packet.list->header(i).markRead(read);
        read = !read;
        state.ResumeTiming();
        if (packet.mgr->saveReadStatus() != SaveOutcome::Stored)
            return state.SkipWithError("not saved");
        packet.close();
    }
}

}  // namespace

void registerPacketCases(const PacketBenchSetup& setup, bool upToMillion) {
    const std::string group = setup.group;
    const PacketBenchSetup* s = &setup;
    auto add = [](const std::string& name, auto run) {
        benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(name.c_str(), run);
        for (std::int64_t n : kSizes) b->Arg(n);
        b->Unit(benchmark::kMillisecond);
        return b;
    };
    auto addOpen = [&add, upToMillion](const std::string& name, auto run) {
        benchmark::internal::Benchmark* b = add(name, run);
        if (upToMillion) b->Arg(static_cast<std::int64_t>(MILLION_LETTERS));
    };
    addOpen(group + "/floor", s->floor);
    addOpen(group + "/open_areas",
            [s](benchmark::State& state) { openPacket(state, *s, false, false, 0); });
    if (setup.walkOption) {
        addOpen(group + "/open_areas:walk",
                [s](benchmark::State& state) { openPacket(state, *s, true, false, 0); });
    }
    for (const SortOrder& sort : kSortOrders) {
        const int order = sort.order;
        addOpen(group + "/open_list:" + sort.name,
                [s, order](benchmark::State& state) { openPacket(state, *s, false, true, order); });
    }
    add(group + "/last_letter", [s](benchmark::State& state) { lastLetter(state, *s); });
    add(group + "/close_saved", [s](benchmark::State& state) { closeSaved(state, *s); });
    add(group + "_search/floor", [s](benchmark::State& state) { searchNothing(state, *s, true); });
    add(group + "_search/subject_none",
        [s](benchmark::State& state) { searchNothing(state, *s, false); });
}

}  // namespace tessa::bench
