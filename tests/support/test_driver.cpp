// The test format's drivers and the fake packer.
#include "tests/support/test_driver.h"

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/stat.h>

#include "app/files.h"
#include "app/options.h"
#include "app/paths.h"
#include "app/temp_names.h"
#include "app/text_utils.h"

#include "core/area_list.h"
#include "core/dir_list.h"
#include "core/mail_manager.h"

namespace tessa::test {

namespace {

// Implements a small mail format held in memory, with a main driver, a reply driver and a packer
// that joins files into one. makeTestDrivers gives the main driver a copy of testService(), and
// the reply driver reads its switches through that main driver, so a test must set up
// testService() before the drivers are made. Replies live in replies_ with their texts in
// temporary files; writeReplies turns them into one reply file, FakePacker bundles the files of
// the current directory, and open reads the reply file back. A file that is missing and one that
// is empty look the same to readWhole.
std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool writeWhole(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // Closing flushes the buffer, so a write that fails only then still shows in the stream state
    // returned below.
    out.close();
    return static_cast<bool>(out);
}

std::vector<std::string> regularFiles(const std::string& directory) {
    std::vector<std::string> names;
    DIR* d = opendir(directory.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d)) {
        struct stat st;
        std::string path = directory + "/" + e->d_name;
        // lstat does not follow links, so a symbolic link is left out, as are names that start
        // with a dot.
        if (e->d_name[0] != '.' && lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            names.push_back(e->d_name);
    }
    closedir(d);
    // readdir promises no order; sorting makes the packed bytes and lastPacked the same on each
    // run.
    std::sort(names.begin(), names.end());
    return names;
}

// Serves areas and letters from its own copy of the service, so later changes to testService() do
// not reach it. If the first area has AREA_PERSONAL, area 0 is a view: its entries are pairs of
// area and index that point at letters stored in other areas, and it has no status row of its own
// in the status file.
class TestMainDriver : public PacketDriverBase {
  public:
    explicit TestMainDriver(MailManager* mgr) : PacketDriverBase(mgr), service_(testService()) {
        areaCount_ = static_cast<int>(service_.areas.size());
        hasPersonalArea_ = !service_.areas.empty() && (service_.areas[0].flags & AREA_PERSONAL);
        bulletinList_ = service_.bulletins;
    }

    Result<void> open() override {
        if (service_.openFailure) return failed(*service_.openFailure);
        return {};
    }

    std::unique_ptr<AreaHeader> nextArea() override {
        if (areaIndex_ >= areaCount_) return nullptr;
        const int i = areaIndex_++;
        const TestArea& a = service_.areas[static_cast<std::size_t>(i)];
        // The header gets the number shifted by MAIN_FIRST_AREA, while countOf and letter use the
        // driver's own index from 0.
        return std::make_unique<AreaHeader>(mgr_, i + MAIN_FIRST_AREA, a.number, a.tag,
                                            a.description, "Test", a.flags, countOf(i), 0, 35, 71);
    }

    int letterCount() override { return countOf(currentArea_); }

    std::unique_ptr<LetterHeader> nextLetter() override {
        if (letterIndex_ >= letterCount()) return nullptr;
        int area = currentArea_;
        int index = letterIndex_++;
        // A personal entry is swapped for the letter it points at: the pair (2, 1) gives a header
        // with area 2 and index 1, so that letterText called with those values finds the text.
        if (isPersonal(area)) {
            const auto& source = service_.personalLetters[static_cast<std::size_t>(index)];
            area = source.first;
            index = source.second;
        }
        const TestLetter& l = letter(area, index);
        return std::make_unique<LetterHeader>(
            mgr_, index, l.from, l.to, l.subject, l.date, l.msgNumber, l.replyTo, area,
            l.attributes, service_.latin1, nullptr, std::nullopt, std::nullopt, l.references, this);
    }

    const std::string& letterText(int area, int index, LetterHeader&) override {
        // The returned reference is to a shared buffer, so the next call overwrites the text.
        textBuffer_ = letter(area, index).text;
        return textBuffer_;
    }

    void initStatuses(StatusTable& table) override {
        // The row of the personal area is passed over and keeps the values it came with.
        for (std::size_t a = hasPersonalArea_ ? 1 : 0; a < table.size(); ++a) {
            for (std::size_t i = 0; i < table[a].size(); ++i)
                table[a][i] =
                    letter(static_cast<int>(a), static_cast<int>(i)).personal ? STATUS_PERSONAL : 0;
        }
    }

    int readStatuses(StatusTable& table) override {
        const std::string bytes = readWhole(statusFileName());
        std::size_t words = 0;
        for (std::size_t a = firstStatusArea(); a < table.size(); ++a) words += table[a].size();
        // The file counts only if it holds exactly two bytes for each status: rows of 5 and 2
        // letters need 14 bytes. Any other size, or no file, falls back to the initial statuses.
        if (!bytes.empty() && bytes.size() == 2 * words) {
            std::size_t pos = 0;
            for (std::size_t a = firstStatusArea(); a < table.size(); ++a) {
                for (int& w : table[a]) {
                    // Low byte first: 81 02 gives 0x0281. The casts to unsigned char keep a byte
                    // from 0x80 up from turning negative and setting the higher bits.
                    w = static_cast<unsigned char>(bytes[pos]) |
                        (static_cast<unsigned char>(bytes[pos + 1]) << 8);
                    pos += 2;
                }
            }
        } else {
            initStatuses(table);
        }
        // Gives the caller a table that no longer fits the areas: three extra entries in each row,
        // the old values overwritten, and one more row of five.
        if (service_.reshapeStatusRows) {
            for (auto& row : table) row.assign(row.size() + 3, STATUS_READ | STATUS_PERSONAL);
            table.emplace_back(5, STATUS_READ);
        }
        return service_.supported;
    }

    Result<std::string> writeStatuses(const StatusTable& table) override {
        if (service_.statusWriteFails) return Error{};
        // A preset answer skips the writing: one that starts with '!' becomes a refusal, any other
        // is returned as if it were the name of the written file.
        if (service_.statusAnswer) {
            if (service_.statusAnswer->starts_with('!')) return refused("");
            return *service_.statusAnswer;
        }
        std::string bytes;
        for (std::size_t a = firstStatusArea(); a < table.size(); ++a) {
            for (int w : table[a]) {
                // Only the low 16 bits of a status are stored, in the byte order readStatuses
                // expects.
                bytes += static_cast<char>(w & 0xFF);
                bytes += static_cast<char>((w >> 8) & 0xFF);
            }
        }
        if (!writeWhole(statusFileName(), bytes)) return Error{};
        return statusFileName();
    }

    std::string baseName() override { return service_.baseName; }
    bool isLatin1() override { return service_.latin1; }
    bool hasOfflineConfig() override { return service_.offlineConfig; }

    const TestService& service() const { return service_; }

  private:
    bool isPersonal(int area) const { return hasPersonalArea_ && area == 0; }
    std::size_t firstStatusArea() const { return hasPersonalArea_ ? 1 : 0; }
    std::string statusFileName() const { return service_.baseName + ".sts"; }

    int countOf(int area) const {
        if (area < 0 || area >= areaCount_) return 0;
        if (isPersonal(area)) return static_cast<int>(service_.personalLetters.size());
        return static_cast<int>(service_.areas[static_cast<std::size_t>(area)].letters.size());
    }

    const TestLetter& letter(int area, int index) const {
        // Stands in for a letter out of range; being static, it can be returned by reference and
        // callers need no null check.
        static const TestLetter none;
        if (area < 0 || area >= areaCount_) return none;
        const auto& letters = service_.areas[static_cast<std::size_t>(area)].letters;
        if (index < 0 || static_cast<std::size_t>(index) >= letters.size()) return none;
        return letters[static_cast<std::size_t>(index)];
    }

    TestService service_;
};

// Holds the replies and owns their text files: a file handed to addReply is removed by deleteReply
// or by the destructor. Replies are numbered from 1 in the order of replies_, and replyCount_ must
// be set again whenever that vector changes size.
class TestReplyDriver : public ReplyDriverBase {
  public:
    TestReplyDriver(const DriverContext& context, TestMainDriver& main)
        : ReplyDriverBase(context.mgr, context.options), main_(main) {}

    ~TestReplyDriver() override {
        for (const TestReply& r : replies_) std::remove(r.textFile.c_str());
    }

    Result<void> open() override {
        // Set before the early returns, so the name is there even when opening fails or finds no
        // packet.
        replyPacketName_ = main_.baseName() + ".rpk";
        if (main_.service().replyOpenFailure) return failed(*main_.service().replyOpenFailure);
        std::unique_ptr<DirList> listing = unpackReplyPacket();
        // No reply packet is not an error; the driver starts with no replies.
        if (!listing) return {};
        FilePtr file = listing->open(TEST_REPLY_FILE, "rb");
        if (!file) return failed(std::string("Could not open reply file."));
        std::string header;
        // Each record is a line of six fields divided by tabs, then the text, then a line end.
        // With "Ann, Bob, Hi, 2, 0, 5" as the fields, the next 5 bytes are the text. The length
        // marks its end, so a text may hold line ends itself.
        while (readLine(file.get(), header, 1024) > 0) {
            cutLineEnd(header);
            TestReply r;
            std::istringstream fields(header);
            std::getline(fields, r.from, '\t');
            std::getline(fields, r.to, '\t');
            std::getline(fields, r.subject, '\t');
            std::string area, replyTo, length;
            std::getline(fields, area, '\t');
            std::getline(fields, replyTo, '\t');
            std::getline(fields, length, '\t');
            r.area = std::atoi(area.c_str());
            r.replyTo = std::atoi(replyTo.c_str());
            r.length = std::atoi(length.c_str());
            // A negative length becomes 0, as the cast would otherwise turn it into a huge size.
            std::string text(static_cast<std::size_t>(std::max(r.length, 0)), '\0');
            if (std::fread(text.data(), 1, text.size(), file.get()) != text.size())
                return failed(std::string("Could not get reply."));
            // Without this the next readLine would take that line end for an empty header.
            std::fgetc(file.get());  // the line end after the text
            r.textFile = makeTempFile(options().get(Opt::work));
            writeWhole(r.textFile, text);
            replies_.push_back(r);
        }
        file.reset();
        // If the file is missing this is empty and no area is marked later.
        std::string offline = readWhole(TEST_OFFLINE_FILE);
        std::istringstream lines(offline);
        for (std::string line; std::getline(lines, line);) pendingAdds_.push_back(line);
        // The contents now live in the temporary files and pendingAdds_. A stale offline file
        // would otherwise go into a later pack of the same directory, since writeReplies does not
        // replace it when no area is marked.
        std::remove(TEST_REPLY_FILE);
        std::remove(TEST_OFFLINE_FILE);
        replyCount_ = static_cast<int>(replies_.size());
        return {};
    }

    std::unique_ptr<AreaHeader> nextArea() override { return makeReplyArea("Test Replies"); }

    std::unique_ptr<LetterHeader> nextLetter() override {
        if (cursor_ >= replies_.size()) return nullptr;
        const TestReply& r = replies_[cursor_++];
        // Taken after the step, so the first reply gets number 1, as letterText, deleteReply and
        // replyTextFile expect.
        const int n = static_cast<int>(cursor_);
        auto header = std::make_unique<LetterHeader>(
            mgr_, n, r.from, r.to, r.subject, "", n, r.replyTo, r.area, r.attributes,
            main_.isLatin1(), nullptr, std::nullopt, std::nullopt, std::nullopt, this);
        if (takesUtf8(0)) header->setTextEncoding(TextEncoding::utf8(main_.isLatin1()));
        return header;
    }
    bool takesUtf8(int) override { return main_.service().utf8Replies; }

    const std::string& letterText(int, int n, LetterHeader&) override {
        textBuffer_.clear();
        if (n >= 1 && static_cast<std::size_t>(n) <= replies_.size())
            textBuffer_ = readWhole(replies_[static_cast<std::size_t>(n - 1)].textFile);
        return textBuffer_;
    }

    void rewind() override {
        cursor_ = 0;
        letterNumber_ = 1;
    }
    bool isLatin1() override { return main_.isLatin1(); }

    void storeReplyInfo() override {}

    bool writeReplies() override {
        std::string bytes;
        for (const TestReply& r : replies_) {
            // The length written is that of the file as it is now, not r.length, so the record
            // stays readable even if the text has changed since the reply was added.
            std::string text = readWhole(r.textFile);
            bytes += r.from + '\t' + r.to + '\t' + r.subject + '\t' + std::to_string(r.area) +
                     '\t' + std::to_string(r.replyTo) + '\t' + std::to_string(text.size()) + '\n' +
                     text + '\n';
        }
        if (main_.service().writeRepliesFails) {
            // Leaves half of the bytes behind, like a write that broke off, and reports the
            // failure.
            writeWhole(TEST_REPLY_FILE, bytes.substr(0, bytes.size() / 2));
            return false;
        }
        std::string offline;
        if (AreaList* areas = mgr_->areaList()) {
            // Index 0 is skipped here and in loadOfflineConfig. Areas are stored by description,
            // one to a line, which is what that method compares.
            for (int i = 1; i < areas->count(); ++i) {
                if (areas->hasFlag(AREA_ADD, i)) offline += areas->description(i) + '\n';
            }
        }
        if (!offline.empty() && !writeWhole(TEST_OFFLINE_FILE, offline)) return false;
        return writeWhole(TEST_REPLY_FILE, bytes);
    }

    void addReply(LetterHeader& header, const std::string& textFile, int length) override {
        replies_.push_back({header.from(), header.to(), header.subject(), header.area(),
                            header.replyTo(), textFile, length, header.attributes()});
        replyCount_ = static_cast<int>(replies_.size());
    }

    void deleteReply(int n) override {
        if (n < 1 || static_cast<std::size_t>(n) > replies_.size()) return;
        std::remove(replies_[static_cast<std::size_t>(n - 1)].textFile.c_str());
        // Later replies move down by one: after reply 2 of 3 is deleted, the old number 3 is
        // number 2. Numbers held from before are stale, and the rewind makes the next listing
        // start from the first reply.
        replies_.erase(replies_.begin() + (n - 1));
        replyCount_ = static_cast<int>(replies_.size());
        rewind();
    }

    std::string replyTextFile(int n, int length) override {
        if (n < 1 || static_cast<std::size_t>(n) > replies_.size()) return std::string();
        TestReply& r = replies_[static_cast<std::size_t>(n - 1)];
        // A negative LENGTH asks for the file name only and leaves the stored length alone.
        if (length >= 0) r.length = length;
        return r.textFile;
    }

    // Works on what open put into pendingAdds_, so it must run after open and once the area list
    // exists. All areas whose description matches get the flag, added to the flags they have.
    void loadOfflineConfig() override {
        AreaList* areas = mgr_->areaList();
        if (!areas) return;
        for (int i = 1; i < areas->count(); ++i) {
            for (const std::string& add : pendingAdds_) {
                if (areas->description(i) == add)
                    areas->header(i).setFlags(areas->flags(i) | AREA_ADD);
            }
        }
    }

  private:
    // Without a dot, as SOUP's REPLIES: packing must take every file, not only "*.*" matches.
    static constexpr const char* TEST_OFFLINE_FILE = "OFFLINE";

    TestMainDriver& main_;
    std::vector<TestReply> replies_;
    std::vector<std::string> pendingAdds_;
    // Index from 0 of the reply that nextLetter returns next.
    std::size_t cursor_ = 0;
};

}  // namespace

TestService& testService() {
    // One object for the whole process, so what a test changes stays for the next one until it is
    // set again.
    static TestService service;
    return service;
}

bool recognizeTest(const DirList& listing, const Options&) {
    return listing.entry(TEST_MARKER) != nullptr;
}

DriverPair makeTestDrivers(const DriverContext& context) {
    DriverPair pair;
    auto main = std::make_unique<TestMainDriver>(context.mgr);
    // The reply driver keeps a reference to the main driver. Moving the pointer into the pair
    // afterwards does not move the object, so the reference stays good.
    pair.reply = std::make_unique<TestReplyDriver>(context, *main);
    pair.main = std::move(main);
    return pair;
}

// The call is counted before the switches are looked at. lieAboutPack comes first and reports
// success with no file written; failPack may leave a short partial file. In both cases lastPacked
// stays empty.
bool FakePacker::packReplies(const std::string& path) {
    ++packCalls;
    lastPacked.clear();
    if (lieAboutPack) return true;
    if (failPack) {
        if (leavePartial) writeWhole(path, "partial");
        return false;
    }
    std::string bytes;
    for (const std::string& name : regularFiles(".")) {
        std::string content = readWhole(name);
        // Each file is stored as name, size and bytes, with nothing after the bytes: a file A
        // holding "xyz" becomes "A", "3" and "xyz", 7 bytes with the two line ends.
        bytes += name + '\n' + std::to_string(content.size()) + '\n' + content;
        lastPacked.push_back(name);
    }
    return writeWhole(path, bytes);
}

bool FakePacker::unpackReplies(const std::string& path, const std::string& directory) {
    ++unpackCalls;
    // Emptied first, so files of an earlier unpacking do not mix with these. A PATH that cannot be
    // read counts as an empty archive and succeeds.
    removeDirectoryFiles(directory);
    const std::string bytes = readWhole(path);
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t nameEnd = bytes.find('\n', pos);
        if (nameEnd == std::string::npos) return false;
        std::size_t sizeEnd = bytes.find('\n', nameEnd + 1);
        if (sizeEnd == std::string::npos) return false;
        const std::string name = bytes.substr(pos, nameEnd - pos);
        const std::size_t size = std::stoul(bytes.substr(nameEnd + 1, sizeEnd - nameEnd - 1));
        // Checked before the file is written, so a record cut short creates nothing, though files
        // from the records before it remain. Content may end exactly at the end: for the 7 bytes
        // of "A", "3", "xyz", sizeEnd is 3 and 3 + 1 + 3 is 7.
        if (!isPlainName(name) || sizeEnd + 1 + size > bytes.size()) return false;
        writeWhole(joinPath(directory, name), bytes.substr(sizeEnd + 1, size));
        pos = sizeEnd + 1 + size;
    }
    return true;
}

}  // namespace tessa::test
