// Date order and thread order of a large mailbox-like area, beside the letter list's subject
// sort of the same letters as the floor, each the first sort of a freshly opened list: dates
// read from the header texts, then sorted or threaded.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/options.h"

#include "core/area_list.h"
#include "core/letter_date.h"
#include "core/letter_list.h"
#include "core/mail_manager.h"
#include "core/reply_driver.h"
#include "core/threading.h"

#include "bench/support/bench_main.h"

namespace tessa {
namespace {

constexpr int kLetters = 300000;  // the most letters a case lists
int gListed = kLetters;           // the letters the next service opened lists
constexpr const char* kMarker = "bench.svc";

// Conversations as a busy mailing list has them: a third of the letters start a thread, the
// others answer one of the last few thousand letters and list its ancestors (up to ten) as
// references. Dates run forward with jitter and come in several zones.
struct Corpus {
    std::vector<std::string> subjects, names, dates, ids, references;
    Corpus() {
        std::mt19937 random(11);
        static const char* words[] = {"Modem", "setup", "BBS",   "help",  "Fido",   "offline",
                                      "mail",  "QWK",   "reply", "files", "zmodem", "nodelist"};
        static const char* days[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
        static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        static const char* zones[] = {"+0000", "-0800", "+0100 (CET)", "-0500", "+0930", "GMT"};
        std::vector<std::vector<int>> chains(kLetters);
        std::vector<std::string> topics;
        long long when = 946684800;  // 2000-01-01
        for (int i = 0; i < kLetters; ++i) {
            std::string subject;
            if (i == 0 || random() % 3 == 0) {
                for (int w = 0; w < 3; ++w)
                    subject += std::string(words[random() % 12]) + (w < 2 ? " " : "");
                subject += " " + std::to_string(random() % 5000);
                topics.push_back(subject);
                references.emplace_back();
            } else {
                const int back = static_cast<int>(random() % std::min(i, 3000));
                const int parent = i - 1 - back;
                chains[static_cast<std::size_t>(i)] = chains[static_cast<std::size_t>(parent)];
                std::vector<int>& chain = chains[static_cast<std::size_t>(i)];
                chain.push_back(parent);
                if (chain.size() > 10) chain.erase(chain.begin());
                std::string refs;
                for (int a : chain) refs += ids[static_cast<std::size_t>(a)] + " ";
                references.push_back(refs);
                subject = "Re: " + skipReText(subjects[static_cast<std::size_t>(parent)]);
            }
            subjects.push_back(subject);
            names.push_back("User " + std::to_string(random() % 20000));
            ids.push_back("<" + std::to_string(i) + "." + std::to_string(random()) +
                          "@list.example.org>");
            when += static_cast<long long>(random() % 120);
            const long long shown = when - static_cast<long long>(random() % 3600);
            const std::time_t t = static_cast<std::time_t>(shown);
            std::tm tm{};
            gmtime_r(&t, &tm);
            char date[64];
            std::snprintf(date, sizeof date, "%s, %d %s %d %02d:%02d:%02d %s",
                          days[(shown / 86400) % 7], tm.tm_mday, months[tm.tm_mon],
                          tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec, zones[random() % 6]);
            dates.push_back(date);
        }
    }
    static std::string skipReText(const std::string& s) {
        return s.rfind("Re: ", 0) == 0 ? s.substr(4) : s;
    }
};

const Corpus& corpus() {
    static const Corpus c;
    return c;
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
        const Corpus& c = corpus();
        const auto at = static_cast<std::size_t>(i);
        // As the mailbox keeps them: the ancestors, then the letter's own identifier.
        return std::make_unique<LetterHeader>(
            mgr_, i, c.names[at], "All", c.subjects[at], c.dates[at], i + 1, 0, 0, 0, false,
            nullptr, std::nullopt, std::nullopt, c.references[at] + c.ids[at], this);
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

// ORDER of a freshly opened list, as the first sort after opening an area: headers in number
// order and their dates not read yet (date and thread order read them).
void sortFresh(benchmark::State& state, int order) {
    gListed = static_cast<int>(state.range(0));
    OpenService service;
    for (auto _ : state) {
        state.PauseTiming();
        service.list.reset();
        service.list = service.mgr->areaList()->openLetters();
        state.ResumeTiming();
        service.list->sort(order);
        benchmark::DoNotOptimize(service.list->header(0).index());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The floor: the letter list's own subject sort.
void sortBySubject(benchmark::State& state) {
    sortFresh(state, SORT_BY_SUBJECT);
}

// Date order: every header's date text read, then the letters sorted by time and index.
void sortByDate(benchmark::State& state) {
    sortFresh(state, SORT_BY_DATE);
}

// Thread order: dates read as above, identifiers and references taken from the headers.
void sortByThread(benchmark::State& state) {
    sortFresh(state, SORT_BY_THREAD);
}

// The threading alone, over letters whose dates are read already.
void threadOnly(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const Corpus& c = corpus();
    std::vector<ThreadLetter> letters(n);
    for (std::size_t i = 0; i < n; ++i) {
        letters[i].messageId = c.ids[i];
        letters[i].references = c.references[i];
        letters[i].subject = c.subjects[i];
        letters[i].msgNumber = static_cast<int>(i) + 1;
        letters[i].date = letterSortTime(c.dates[i]);
    }
    for (auto _ : state) {
        const std::vector<ThreadRow> rows = threadLetters(letters);
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void registerAll() {
    auto sized = [](benchmark::internal::Benchmark* b) {
        for (std::int64_t n : {10000, 100000, kLetters}) b->Arg(n);
        b->Unit(benchmark::kMillisecond);
    };
    sized(benchmark::RegisterBenchmark("order/floor", sortBySubject));
    sized(benchmark::RegisterBenchmark("order/date", sortByDate));
    sized(benchmark::RegisterBenchmark("order/thread", sortByThread));
    sized(benchmark::RegisterBenchmark("order/thread-links", threadOnly));
}

}  // namespace
}  // namespace tessa

int main(int argc, char** argv) {
    tessa::corpus();
    tessa::registerAll();
    return tessa::bench::runBenchmarks(argc, argv);
}
