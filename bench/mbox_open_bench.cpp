// Opening a Unix mailbox to its letter list, beside a floor scanner that only finds the "From "
// lines and the From, Subject and Date headers of the same file.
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

#include "drivers/mbox/mbox.h"
#include "drivers/mbox/mbox_driver.h"

#include "bench/support/mbox_corpus.h"

namespace {

using namespace tessa;

const FormatEntry kFormats[] = {
    {"Unix Mail", mbox::recognize, mbox::makeDrivers, DRV_QP | DRV_INTERNET},
};

// The corpus of N letters in its own directory (the service directory holds only it).
std::string corpus(std::size_t letters) {
    const std::string dir = bench::benchScratchDirectory() + "/mbox-" + std::to_string(letters);
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/mbox";
    if (!bench::writeMailboxCorpus(path, letters)) return {};
    return path;
}

// Heap bytes in use (the mapped mailbox is not counted).
long heapBytes() {
    return static_cast<long>(mallinfo2().uordblks);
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

void BM_FloorScanner(benchmark::State& state) {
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

// Options for a MailManager whose directories lie in the scratch directory.
struct BenchOptions {
    explicit BenchOptions(const std::string& mailbox) {
        const std::string base = bench::benchScratchDirectory() + "/mbox-dirs";
        for (const auto& [id, sub] : {std::pair{Opt::reply, "reply"},
                                      {Opt::inf, "inf"},
                                      {Opt::work, "work"},
                                      {Opt::downwork, "downwork"},
                                      {Opt::upwork, "upwork"},
                                      {Opt::infwork, "infwork"}}) {
            std::filesystem::create_directories(base + "/" + sub);
            store.set(id, (base + "/" + sub).c_str());
        }
        store.set(Opt::UserName, "Mail Reader");
        store.set(Opt::UnixMail, mailbox.c_str());
        previous = installOptions(&store);
    }
    ~BenchOptions() { installOptions(previous); }
    Options store;
    Options* previous = nullptr;
};

// Start to letter list through the MailManager, as the program opens a mailbox.
void BM_OpenToLetterList(benchmark::State& state) {
    const std::string path = corpus(static_cast<std::size_t>(state.range(0)));
    if (path.empty()) return state.SkipWithError("cannot write the corpus");
    BenchOptions options(path);
    const std::filesystem::path start = std::filesystem::current_path();
    int letters = 0;
    long grown = 0;
    for (auto _ : state) {
        const long before = heapBytes();
        MailManager mgr(kFormats);
        if (!mgr.openFile(path, true)) return state.SkipWithError(mgr.errorText().c_str());
        mgr.areaList()->setCurrent(1);
        std::unique_ptr<LetterList> list = mgr.areaList()->openLetters();
        letters = list->count();
        grown = heapBytes() - before;
        benchmark::DoNotOptimize(list.get());
        list.reset();
        mgr.close();
    }
    std::filesystem::current_path(start);
    state.counters["letters"] = letters;
    state.counters["heap_bytes_per_letter"] = letters ? static_cast<double>(grown) / letters : 0;
}

// The driver alone: split, then one header per letter.
void BM_DriverHeaders(benchmark::State& state) {
    const std::string path = corpus(static_cast<std::size_t>(state.range(0)));
    if (path.empty()) return state.SkipWithError("cannot write the corpus");
    BenchOptions options(path);
    const std::filesystem::path start = std::filesystem::current_path();
    std::size_t letters = 0;
    for (auto _ : state) {
        DirList listing(std::filesystem::path(path).parent_path().string());
        mbox::UnixMailDriver driver(nullptr, listing);
        if (driver.open()) return state.SkipWithError("cannot open the corpus");
        driver.selectArea(0);
        std::vector<std::unique_ptr<LetterHeader>> headers;
        headers.reserve(static_cast<std::size_t>(driver.letterCount()));
        while (auto h = driver.nextLetter()) headers.push_back(std::move(h));
        letters = headers.size();
        benchmark::DoNotOptimize(headers.data());
    }
    std::filesystem::current_path(start);
    state.counters["letters"] = static_cast<double>(letters);
}

// Hostile sizes: one letter of 100 MB (opened and its text built), 10^6 tiny letters (opened
// to their headers).
void BM_HugeSingleLetter(benchmark::State& state) {
    const std::string dir = bench::benchScratchDirectory() + "/mbox-huge";
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/mbox";
    if (!bench::writeSingleLetterMailbox(path, 100u << 20)) return state.SkipWithError("corpus");
    BenchOptions options(path);
    const std::filesystem::path start = std::filesystem::current_path();
    std::size_t length = 0;
    for (auto _ : state) {
        DirList listing(dir);
        mbox::UnixMailDriver driver(nullptr, listing);
        if (driver.open()) return state.SkipWithError("cannot open");
        driver.selectArea(0);
        auto h = driver.nextLetter();
        if (!h) return state.SkipWithError("no letter");
        length = driver.letterText(0, 0, *h).size();
    }
    std::filesystem::current_path(start);
    state.counters["text_bytes"] = static_cast<double>(length);
}

void BM_MillionTinyLetters(benchmark::State& state) {
    const std::string dir = bench::benchScratchDirectory() + "/mbox-tiny";
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/mbox";
    if (!bench::writeTinyLettersMailbox(path, 1000000)) return state.SkipWithError("corpus");
    BenchOptions options(path);
    const std::filesystem::path start = std::filesystem::current_path();
    int letters = 0;
    for (auto _ : state) {
        MailManager mgr(kFormats);
        if (!mgr.openFile(path, true)) return state.SkipWithError(mgr.errorText().c_str());
        mgr.areaList()->setCurrent(1);
        std::unique_ptr<LetterList> list = mgr.areaList()->openLetters();
        letters = list->count();
        list.reset();
        mgr.close();
    }
    std::filesystem::current_path(start);
    state.counters["letters"] = letters;
}

BENCHMARK(BM_FloorScanner)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenToLetterList)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DriverHeaders)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HugeSingleLetter)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MillionTinyLetters)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
