// Leaving a mailbox: from leaving its letter list to the closing question, in every sort order;
// closing it without a save; and the closing save of read statuses beside copying the mailbox
// to the same directory and syncing it.
#include <benchmark/benchmark.h>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "app/options.h"

#include "core/background_release.h"
#include "core/letter_header.h"
#include "core/letter_list.h"
#include "core/mail_manager.h"

#include "bench/support/bench_lists.h"
#include "bench/support/bench_main.h"
#include "bench/support/bench_options.h"
#include "bench/support/mbox_corpus.h"
#include "bench/support/open_mailbox.h"

namespace {

using namespace tessa;
using bench::BenchOptions;
using bench::OpenMailbox;

const std::int64_t kSizes[] = {10000, 100000, 300000};

// The letter list sorted in ORDER is left, as Q or Alt-X leave it, up to where the closing
// question is asked.
void toQuestion(benchmark::State& state, int order) {
    const std::string path = bench::mailboxCorpus(static_cast<std::size_t>(state.range(0)));
    if (path.empty()) return state.SkipWithError("cannot write the corpus");
    BenchOptions options("mbox-dirs");
    options.store.set(Opt::UnixMail, path.c_str());
    for (auto _ : state) {
        state.PauseTiming();
        OpenMailbox box;
        if (!box.open(path)) return state.SkipWithError(box.error().c_str());
        box.list->sort(order);
        state.ResumeTiming();
        box.list.reset();
        state.PauseTiming();
        box.close();
        // The next open does not share the heap with the freeing of this list.
        waitForReleases();
        state.ResumeTiming();
    }
}

// After the closing question was answered without a save: the service closed and the mail
// core gone, as the program ends.
void leaveUnsaved(benchmark::State& state) {
    const std::string path = bench::mailboxCorpus(static_cast<std::size_t>(state.range(0)));
    if (path.empty()) return state.SkipWithError("cannot write the corpus");
    BenchOptions options("mbox-dirs");
    options.store.set(Opt::UnixMail, path.c_str());
    for (auto _ : state) {
        state.PauseTiming();
        OpenMailbox box;
        if (!box.open(path)) return state.SkipWithError(box.error().c_str());
        box.list->sort(SORT_BY_SUBJECT);
        box.list.reset();
        // The question is up for longer than the list takes to go.
        waitForReleases();
        state.ResumeTiming();
        box.close();
    }
}

// Syncs the file at PATH, so that a timed step does not write out what came before it.
bool syncFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    return synced;
}

// A copy of the corpus of STATE's size in the scratch directory NAME; empty when there is no
// room for it.
std::string copyOfCorpus(benchmark::State& state, const char* name) {
    const std::string source = bench::mailboxCorpus(static_cast<std::size_t>(state.range(0)));
    if (source.empty()) return {};
    const std::string dir =
        bench::benchScratchDirectory() + "/" + name + "-" + std::to_string(state.range(0));
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/mbox";
    if (!std::filesystem::exists(path) &&
        !bench::roomForCorpus(dir, 2 * std::filesystem::file_size(source)))
        return {};
    std::filesystem::copy_file(source, path, std::filesystem::copy_options::overwrite_existing);
    return syncFile(path) ? path : std::string();
}

// The floor: the mailbox copied to a new file in its own directory, as cp copies it, and the
// copy synced.
void copyAndSync(benchmark::State& state) {
    const std::string path = copyOfCorpus(state, "mbox-save");
    if (path.empty()) return state.SkipWithError("no room for the copy of the corpus");
    const std::string copy = path + ".copy";
    for (auto _ : state) {
        std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
        if (!syncFile(copy)) return state.SkipWithError("cannot sync the copy");
        state.PauseTiming();
        std::filesystem::remove(copy);
        state.ResumeTiming();
    }
}

// The closing save after a tenth of the letters changed their read state. REPEAT: the
// mailbox was saved before, so the letters carry the status lines a save writes; otherwise
// each save starts from the corpus as delivered, whose letters get their lines added.
void closingSave(benchmark::State& state, bool repeat) {
    const std::string path = copyOfCorpus(state, repeat ? "mbox-save" : "mbox-save-first");
    if (path.empty()) return state.SkipWithError("no room for the copy of the corpus");
    BenchOptions options("mbox-dirs");
    options.store.set(Opt::UnixMail, path.c_str());
    bool read = true;
    auto save = [&](bool timed) {
        OpenMailbox box;
        if (!box.open(path)) return false;
        for (int i = 0; i < box.list->count(); i += 10) box.list->header(i).markRead(read);
        read = !read;
        box.list.reset();
        if (timed) state.ResumeTiming();
        const bool saved = box.mgr->saveReadStatus() == SAVE_STORED;
        if (timed) state.PauseTiming();
        box.close();
        return saved;
    };
    // Two saves, one each way, give every letter that the cases change the lines a save
    // writes (a letter already in the state asked for keeps its old lines).
    if (repeat && (!save(false) || !save(false))) return state.SkipWithError("not saved");
    for (auto _ : state) {
        state.PauseTiming();
        if (!repeat)
            std::filesystem::copy_file(
                bench::mailboxCorpus(static_cast<std::size_t>(state.range(0))), path,
                std::filesystem::copy_options::overwrite_existing);
        if (!save(true)) return state.SkipWithError("not saved");
        state.ResumeTiming();
    }
}

void registerAll() {
    auto sized = [](benchmark::internal::Benchmark* b) {
        for (std::int64_t n : kSizes) b->Arg(n);
        b->Unit(benchmark::kMillisecond)->Iterations(2);
    };
    for (const bench::SortOrder& s : bench::kSortOrders) {
        const int order = s.order;
        sized(benchmark::RegisterBenchmark(
            (std::string("mbox_close/to_question:") + s.name).c_str(),
            [order](benchmark::State& state) { toQuestion(state, order); }));
    }
    sized(benchmark::RegisterBenchmark("mbox_close/leave_unsaved", leaveUnsaved));
    sized(benchmark::RegisterBenchmark("mbox_save/floor", copyAndSync));
    sized(benchmark::RegisterBenchmark("mbox_save/repeat",
                                       [](benchmark::State& state) { closingSave(state, true); }));
    sized(benchmark::RegisterBenchmark("mbox_save/first",
                                       [](benchmark::State& state) { closingSave(state, false); }));
}

}  // namespace

int main(int argc, char** argv) {
    registerAll();
    return tessa::bench::runBenchmarks(argc, argv);
}
