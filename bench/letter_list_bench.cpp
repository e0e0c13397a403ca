// Sorting a large area's letter list by subject, by sender and by number, beside a floor that
// sorts the same subjects as plain byte strings; searching it as a byte and a UTF-8 terminal do.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>
#include <vector>

#include "app/options.h"

#include "core/area_list.h"
#include "core/letter_list.h"
#include "core/mail_manager.h"
#include "core/reply_driver.h"

#include "bench/support/bench_lists.h"
#include "bench/support/bench_main.h"

namespace tessa {
namespace {

constexpr int kLetters = 300000;  // the most letters a case lists
int gListed = kLetters;           // the letters the next service opened lists
bool gUtf8 = false;               // the next service's subjects hold Cyrillic words
constexpr const char* kMarker = "bench.svc";

// Subjects and names with many repeats and "Re: " prefixes, as real echo areas have.
struct Letters {
    std::vector<std::string> subjects, names;
    // The same subjects with two of the words in Cyrillic (UTF-8).
    std::vector<std::string> utf8Subjects;
    Letters() {
        std::mt19937 random(7);
        static const char* words[] = {"Modem", "setup", "BBS",   "help",  "Fido",   "offline",
                                      "mail",  "QWK",   "reply", "files", "zmodem", "nodelist"};
        for (int i = 0; i < kLetters; ++i) {
            std::string s;
            if (random() % 3 == 0) s = (random() % 2) ? "Re: " : "RE: re: ";
            for (int w = 0; w < 3; ++w) s += std::string(words[random() % 12]) + (w < 2 ? " " : "");
            s += " " + std::to_string(random() % 5000);
            subjects.push_back(s);
            std::string u = s;
            for (const auto& [word, cyrillic] :
                 {std::pair<std::string, std::string>{"Modem",
                                                      "\xd0\x9c\xd0\xbe\xd0\xb4\xd0\xb5\xd0\xbc"},
                  {"help", "\xd0\xbf\xd0\xbe\xd0\xbc\xd0\xbe\xd1\x89\xd1\x8c"}})
                for (std::size_t at = u.find(word); at != std::string::npos; at = u.find(word))
                    u.replace(at, word.size(), cyrillic);
            utf8Subjects.push_back(u);
            names.push_back("User " + std::to_string(random() % 20000) + " Name" +
                            std::to_string(random() % 300));
        }
    }
};

const Letters& letters() {
    static const Letters l;
    return l;
}

class BenchDriver : public PacketDriverBase {
  public:
    explicit BenchDriver(MailManager* mgr) : PacketDriverBase(mgr) { areaCount_ = 1; }
    Result<void> open() override { return {}; }
    std::unique_ptr<AreaHeader> nextArea() override {
        return std::make_unique<AreaHeader>(mgr_, areaIndex_++ + 1, "1", "BIG", "Big area", "Bench",
                                            AREA_ACTIVE, gListed, 0, 35, 71);
    }
    int letterCount() override { return gListed; }
    std::unique_ptr<LetterHeader> nextLetter() override {
        const int i = letterIndex_++;
        return std::make_unique<LetterHeader>(
            mgr_, i, letters().names[i], "All",
            gUtf8 ? letters().utf8Subjects[i] : letters().subjects[i], "", i + 1, 0, 0, 0, false,
            nullptr, std::nullopt, std::nullopt, std::nullopt, this);
    }
    const std::string& letterText(int, int, LetterHeader&) override { return textBuffer_; }
    void initStatuses(StatusTable&) override {}
    int readStatuses(StatusTable&) override { return 0xF07; }
    Result<std::string> writeStatuses(const StatusTable&) override { return Error{}; }
    std::string baseName() override { return "bench"; }
    bool isLatin1() override { return false; }
    bool hasOfflineConfig() override { return false; }
};

class BenchReply : public ReplyDriverBase {
  public:
    using ReplyDriverBase::ReplyDriverBase;
    Result<void> open() override { return {}; }
    std::unique_ptr<AreaHeader> nextArea() override { return makeReplyArea("Bench Replies"); }
    std::unique_ptr<LetterHeader> nextLetter() override { return nullptr; }
    const std::string& letterText(int, int, LetterHeader&) override { return textBuffer_; }
    void rewind() override {}
    bool isLatin1() override { return false; }
    void storeReplyInfo() override {}
    bool writeReplies() override { return false; }
    void addReply(LetterHeader&, const std::string&, int) override {}
    void deleteReply(int) override {}
    std::string replyTextFile(int, int) override { return std::string(); }
};

bool recognize(const DirList& listing, const Options&) {
    return listing.entry(kMarker) != nullptr;
}
DriverPair makeDrivers(const DriverContext& context) {
    return {std::make_unique<BenchDriver>(context.mgr),
            std::make_unique<BenchReply>(context.mgr, context.options)};
}
const FormatEntry kFormats[] = {{"Bench", recognize, makeDrivers, 0}};

// An open service with the big area's letter list.
struct OpenService {
    std::filesystem::path dir;
    Options options;
    std::unique_ptr<MailManager> mgr;
    std::unique_ptr<LetterList> list;

    OpenService() {
        char name[] = "/tmp/tsbenchXXXXXX";
        dir = ::mkdtemp(name);
        std::FILE* marker = std::fopen((dir / kMarker).c_str(), "w");
        std::fclose(marker);
        options.set(Opt::inf, dir.c_str());
        installOptions(&options);
        mgr = std::make_unique<MailManager>(kFormats, options);
        if (!mgr->openFile(dir.string(), false)) std::abort();
        mgr->areaList()->setCurrent(1);
        list = mgr->areaList()->openLetters();
    }
    ~OpenService() {
        list.reset();
        mgr.reset();
        installOptions(nullptr);
        std::filesystem::remove_all(dir);
    }
};

// PAIRS: the UpperLower option while sorting (empty: ASCII case only); UTF8: subjects with
// Cyrillic words.
void sortBy(benchmark::State& state, int order, const char* pairs = "", bool utf8 = false) {
    gListed = static_cast<int>(state.range(0));
    gUtf8 = utf8;
    OpenService service;
    gUtf8 = false;
    service.options.set(Opt::UpperLower, pairs);
    for (auto _ : state) {
        state.PauseTiming();
        service.list->sort(order == SORT_BY_NUMBER ? SORT_BY_SUBJECT : SORT_BY_NUMBER);
        state.ResumeTiming();
        service.list->sort(order);
        benchmark::DoNotOptimize(service.list->header(0).index());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// A search for a pattern no letter holds over the ASCII names and subjects, as a byte terminal
// (UTF8 false) or a UTF-8 terminal runs it.
void searchList(benchmark::State& state, bool utf8) {
    gListed = static_cast<int>(state.range(0));
    OpenService service;
    int matched = 0;
    for (auto _ : state) {
        matched = bench::searchLetters(*service.list, "zyxwvut", utf8).matched;
        benchmark::DoNotOptimize(matched);
    }
    if (matched != 0) state.SkipWithError("the search pattern matched");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The floor: the same subjects sorted as byte strings, from the order they were written in.
void sortFloor(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::vector<std::string>& subjects = letters().subjects;
    std::vector<std::string_view> keys(subjects.begin(),
                                       subjects.begin() + static_cast<std::ptrdiff_t>(n));
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::string_view> sorted = keys;
        state.ResumeTiming();
        std::sort(sorted.begin(), sorted.end());
        benchmark::DoNotOptimize(sorted.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void registerAll() {
    auto sized = [](benchmark::internal::Benchmark* b) {
        for (std::int64_t n : {10000, 100000, kLetters}) b->Arg(n);
        b->Unit(benchmark::kMillisecond);
    };
    sized(benchmark::RegisterBenchmark("sort/floor", sortFloor));
    sized(benchmark::RegisterBenchmark(
        "sort/subject", [](benchmark::State& state) { sortBy(state, SORT_BY_SUBJECT); }));
    sized(benchmark::RegisterBenchmark(
        "sort/lastname", [](benchmark::State& state) { sortBy(state, SORT_BY_LASTNAME); }));
    sized(benchmark::RegisterBenchmark(
        "sort/number", [](benchmark::State& state) { sortBy(state, SORT_BY_NUMBER); }));
    // The IBM PC umlaut pairs: keys are folded through a table.
    sized(benchmark::RegisterBenchmark("sort/subject-pairs", [](benchmark::State& state) {
        sortBy(state, SORT_BY_SUBJECT, "\x8E\x84\x99\x94\x9A\x81");
    }));
    sized(benchmark::RegisterBenchmark("sort/lastname-pairs", [](benchmark::State& state) {
        sortBy(state, SORT_BY_LASTNAME, "\x8E\x84\x99\x94\x9A\x81");
    }));
    // UTF-8 subjects beyond ASCII: the keys are folded in Unicode first.
    sized(benchmark::RegisterBenchmark("sort/subject-utf8", [](benchmark::State& state) {
        sortBy(state, SORT_BY_SUBJECT, "", true);
    }));
    sized(benchmark::RegisterBenchmark("search/ascii",
                                       [](benchmark::State& state) { searchList(state, false); }));
    sized(benchmark::RegisterBenchmark("search/ascii-utf8",
                                       [](benchmark::State& state) { searchList(state, true); }));
}

}  // namespace
}  // namespace tessa

int main(int argc, char** argv) {
    tessa::registerAll();
    return tessa::bench::runBenchmarks(argc, argv);
}
