// The service of made letters: a format recognised by a marker file, its driver handing out
// the letters the benchmark makes and an empty reply driver.
#include "bench/support/bench_service.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <utility>

#include "core/area_list.h"
#include "core/packet_driver.h"
#include "core/reply_driver.h"

namespace tessa::bench {
namespace {

// Opens a service that is just a directory with a marker file, its letters made by the benchmark's
// callback. The BenchService constructor leaves the letter count and callback in gNext and calls
// openFile(); recognize() finds the marker and makeDrivers() hands both values to a new
// BenchDriver. The destructor takes things down from the letter list to the directory.
constexpr const char* kMarker = "bench.svc";

// What the next service's driver lists; set while a BenchService opens its service.
struct Listed {
    int letters = 0;
    MakeLetter make;
};
// One slot for the whole program, so services must be opened one after another, not from several
// threads at once.
Listed gNext;

class BenchDriver : public PacketDriverBase {
  public:
    BenchDriver(MailManager* mgr, Listed listed)
        : PacketDriverBase(mgr), listed_(std::move(listed)) {
        areaCount_ = 1;
    }
    Result<void> open() override { return {}; }
    std::unique_ptr<AreaHeader> nextArea() override {
        return std::make_unique<AreaHeader>(mgr_, areaIndex_++ + 1, "1", "BIG", "Big area", "Bench",
                                            AREA_ACTIVE, listed_.letters, 0, 35, 71);
    }
    int letterCount() override { return listed_.letters; }
    std::unique_ptr<LetterHeader> nextLetter() override {
        return listed_.make(mgr_, this, letterIndex_++);
    }
    const std::string& letterText(int, int, LetterHeader&) override { return textBuffer_; }
    void initStatuses(StatusTable&) override {}
    int readStatuses(StatusTable&) override { return 0xF07; }
    Result<std::string> writeStatuses(const StatusTable&) override { return Error{}; }
    std::string baseName() override { return "bench"; }
    bool isLatin1() override { return false; }
    bool hasOfflineConfig() override { return false; }

  private:
    Listed listed_;
};

// Offers one reply area without letters; adding and deleting do nothing, and writeReplies()
// answers false.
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
    // The name in the listing is enough, so the marker file can stay empty.
    return listing.entry(kMarker) != nullptr;
}

DriverPair makeDrivers(const DriverContext& context) {
    // gNext is copied, so the driver keeps its count and callback when the constructor clears the
    // slot.
    return {std::make_unique<BenchDriver>(context.mgr, gNext),
            std::make_unique<BenchReply>(context.mgr, context.options)};
}

const FormatEntry kFormats[] = {{"Bench", recognize, makeDrivers, 0}};

}  // namespace

BenchService::BenchService(int letters, MakeLetter make) {
    char name[] = "/tmp/tsbenchXXXXXX";
    // mkdtemp() writes the chosen name over the six X, so name has to be a writable array.
    if (!::mkdtemp(name)) std::abort();
    dir = name;
    std::FILE* marker = std::fopen((dir / kMarker).c_str(), "w");
    if (!marker) std::abort();
    std::fclose(marker);
    options.set(Opt::inf, dir.c_str());
    installOptions(&options);
    gNext = {letters, std::move(make)};
    mgr = std::make_unique<MailManager>(kFormats, options);
    const bool opened = mgr->openFile(dir.string(), false);
    // Cleared before the result is checked; this also drops the slot's copy of whatever the
    // callback captured.
    gNext = {};
    if (!opened) std::abort();
    mgr->areaList()->setCurrent(1);
    list = mgr->areaList()->openLetters();
}

BenchService::~BenchService() {
    // The list came from the manager's area list and goes first. The installed store is a member
    // of this object, so it is withdrawn before the object ends.
    list.reset();
    mgr.reset();
    installOptions(nullptr);
    std::filesystem::remove_all(dir);
}

}  // namespace tessa::bench
