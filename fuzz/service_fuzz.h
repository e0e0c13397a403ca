// Shared body of the whole-service fuzz targets: an input split into the files of a service
// directory (and of the reply directory), opened through the MailManager, every area and
// letter walked, statuses, marks and replies saved, the service and its stored reply
// information opened again and walked once more.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "app/options.h"

#include "core/area_list.h"
#include "core/letter_list.h"
#include "core/mail_manager.h"
#include "core/reply_packer.h"
#include "core/threading.h"

#include "drivers/formats.h"

namespace tessa::fuzz {

// Largest input taken; longer inputs are ignored so that one run stays cheap.
inline constexpr std::size_t SERVICE_INPUT_MAX = 256 * 1024;
// Most files one input makes.
inline constexpr std::size_t SERVICE_FILES_MAX = 48;
// Bit of a record's name-length byte that puts the file into the reply directory.
inline constexpr std::uint8_t IN_REPLY_DIRECTORY = 0x80;

// One file of the split input.
struct ServiceFile {
    std::string name;
    bool inReplyDirectory = false;
    std::string bytes;
};

// Splits INPUT into records: a name-length byte (bit 7: reply directory), the name, a 16-bit
// little-endian length and that many bytes (cut short at the end of the input). Names keep
// only letters, digits, '.', '_' and '-' and never start with '.', so every file stays inside
// its directory; a record whose name ends up empty is skipped.
inline std::vector<ServiceFile> splitServiceFiles(std::span<const std::uint8_t> input) {
    std::vector<ServiceFile> files;
    std::size_t at = 0;
    while (at < input.size() && files.size() < SERVICE_FILES_MAX) {
        const std::uint8_t lead = input[at++];
        const std::size_t nameLength = std::min<std::size_t>(lead & 0x3F, input.size() - at);
        std::string name;
        for (std::size_t i = 0; i < nameLength; ++i) {
            const char c = static_cast<char>(input[at + i]);
            const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                               (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
            if (plain && !(name.empty() && c == '.')) name += c;
        }
        at += nameLength;
        std::size_t length = 0;
        if (at + 2 <= input.size()) {
            length = input[at] | (static_cast<std::size_t>(input[at + 1]) << 8);
            at += 2;
        } else {
            at = input.size();
        }
        length = std::min(length, input.size() - at);
        ServiceFile file{std::move(name), (lead & IN_REPLY_DIRECTORY) != 0,
                         std::string(reinterpret_cast<const char*>(input.data() + at), length)};
        at += length;
        if (!file.name.empty()) files.push_back(std::move(file));
    }
    return files;
}

// The reverse of splitServiceFiles, for writing seeds: NAME at most 63 characters, BYTES at
// most 65535.
inline std::string joinServiceFile(const std::string& name, bool inReplyDirectory,
                                   std::string_view bytes) {
    std::string record;
    record += static_cast<char>((name.size() & 0x3F) | (inReplyDirectory ? 0x80 : 0));
    record += name.substr(0, 0x3F);
    const std::size_t length = std::min<std::size_t>(bytes.size(), 0xFFFF);
    record += static_cast<char>(length & 0xFF);
    record += static_cast<char>(length >> 8);
    record += bytes.substr(0, length);
    return record;
}

// Reply packets of packet formats in the split form above instead of an archive, so that the
// reply files reach their readers without running an archiver for every input.
class SplitReplyPacker : public ReplyPacker {
  public:
    // Packs the regular files of the current directory, in name order.
    bool packReplies(const std::string& path) override {
        std::vector<std::filesystem::path> names;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(".", ignored))
            if (entry.is_regular_file()) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        std::string packet;
        for (const auto& name : names) {
            std::string bytes;
            if (FILE* in = std::fopen(name.c_str(), "rb")) {
                char buffer[4096];
                std::size_t got;
                while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
                    bytes.append(buffer, got);
                std::fclose(in);
            }
            packet += joinServiceFile(name.string(), false, bytes);
        }
        FILE* out = std::fopen(path.c_str(), "wb");
        if (!out) return false;
        const bool written = std::fwrite(packet.data(), 1, packet.size(), out) == packet.size();
        return std::fclose(out) == 0 && written;
    }
    bool unpackReplies(const std::string& path, const std::string& directory) override {
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
        std::filesystem::create_directories(directory, ignored);
        std::string bytes;
        if (FILE* in = std::fopen(path.c_str(), "rb")) {
            char buffer[4096];
            std::size_t got;
            while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0 &&
                   bytes.size() < SERVICE_INPUT_MAX)
                bytes.append(buffer, got);
            std::fclose(in);
        }
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
        for (const ServiceFile& file : splitServiceFiles(std::span(data, bytes.size()))) {
            const auto target = std::filesystem::path(directory) / file.name;
            if (FILE* out = std::fopen(target.c_str(), "wb")) {
                std::fwrite(file.bytes.data(), 1, file.bytes.size(), out);
                std::fclose(out);
            }
        }
        return ::chdir(directory.c_str()) == 0;
    }
};

// The home of one fuzzing process: directories on tmpfs when there is one, an installed
// options store that names them, emptied again before every input.
class ServiceHome {
  public:
    ServiceHome() {
        const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(base) + "/tessa-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data())) std::abort();
        root_ = pattern;
        start_ = std::filesystem::current_path();
        for (const auto& [id, name] : kDirectories) options_.set(id, (root_ / name).c_str());
        options_.set(Opt::home, root_.c_str());
        options_.set(Opt::tessa, root_.c_str());
        options_.set(Opt::UserName, "Fuzz Reader");
        options_.set(Opt::EmailAddress, "Fuzz Reader <reader@example.org>");
        options_.set(Opt::BareEmailAddress, "reader@example.org");
        options_.set(Opt::AreasHMB, (root_ / "service" / "areas.hmb").c_str());
        vary(0);
        installOptions(&options_);
        // The path is set first, so that it outlives the handler that removes it.
        rootForExit() = root_;
        std::atexit([] { removeRoot(); });
    }

    Options& options() { return options_; }

    // Sets the options that change how drivers read, by the bits of VARIANT: 1 no personal
    // area; 2 index files ignored, soft carriage returns stripped, BBBS user record 1; 4 case
    // pairs of Latin-1 letters, 8-bit bodies, no personal address for SOUP.
    void vary(unsigned variant) {
        options_.set(Opt::PersonalArea, variant & 1 ? "No" : "Yes");
        const char* on = variant & 2 ? "Yes" : "No";
        options_.set(Opt::IgnoreNDX, on);
        options_.set(Opt::StripSoftCR, on);
        options_.set(Opt::BBBSUser1, on);
        options_.set(Opt::UpperLower, variant & 4 ? "\xC4\xE4\xD6\xF6" : "");
        options_.set(Opt::MIMEBody, variant & 4 ? "8BIT" : "QUOTED-PRINTABLE");
        options_.set(Opt::IsPersonal, variant & 4 ? "" : "reader@example.org");
    }

    std::filesystem::path service() const { return root_ / "service"; }
    std::filesystem::path inf() const { return root_ / "inf"; }

    // Empties every directory and writes FILES into the service or reply directory.
    void lay(const std::vector<ServiceFile>& files) {
        std::error_code ignored;
        std::filesystem::current_path(start_, ignored);
        for (const auto& [id, name] : kDirectories) {
            std::filesystem::remove_all(root_ / name, ignored);
            std::filesystem::create_directories(root_ / name, ignored);
        }
        std::filesystem::remove_all(service(), ignored);
        std::filesystem::create_directories(service(), ignored);
        for (const ServiceFile& file : files) {
            const auto path = (file.inReplyDirectory ? root_ / "reply" : service()) / file.name;
            if (FILE* out = std::fopen(path.c_str(), "wb")) {
                std::fwrite(file.bytes.data(), 1, file.bytes.size(), out);
                std::fclose(out);
            }
        }
    }

    // Leaves the service directory the manager made current.
    void leave() {
        std::error_code ignored;
        std::filesystem::current_path(start_, ignored);
    }

  private:
    static std::filesystem::path& rootForExit() {
        static std::filesystem::path root;
        return root;
    }
    static void removeRoot() {
        std::error_code ignored;
        if (!rootForExit().empty()) std::filesystem::remove_all(rootForExit(), ignored);
    }

    static constexpr std::pair<Opt, const char*> kDirectories[] = {
        {Opt::packet, "packet"},
        {Opt::reply, "reply"},
        {Opt::inf, "inf"},
        {Opt::save, "save"},
        {Opt::work, "work"},
        {Opt::downwork, "work/downwork"},
        {Opt::upwork, "work/upwork"},
        {Opt::infwork, "work/infwork"},
    };

    std::filesystem::path root_;
    std::filesystem::path start_;
    Options options_;
};

// Bytes of names and texts the walks have read; kept so that no read is dropped as unused.
inline std::size_t walkedBytes = 0;

// What a user does with replies in one run: the text file of the first stored reply is looked
// up for editing and, when there are several, the last is deleted; a new reply goes to the
// last area, which is marked for adding; the reply packet is stored.
inline void writeReplies(AreaList& areas) {
    const int stored = areas.letterCount(0);
    if (stored > 0) walkedBytes += areas.replyTextFile(1, -1).size();
    if (stored > 1) areas.deleteReply(stored);
    const char* work = options().get(Opt::work);
    if (work && areas.count() > 1) {
        const std::string text = "A new reply\nwith two lines\n";
        const std::string file = std::string(work) + "/fuzz-reply";
        if (FILE* out = std::fopen(file.c_str(), "wb")) {
            std::fwrite(text.data(), 1, text.size(), out);
            std::fclose(out);
            areas.addReply(areas.count() - 1, "Fuzz Reader", "Sam Sysop", "Re: fuzzing", 0, 0,
                           nullptr, std::nullopt, std::nullopt, file,
                           static_cast<int>(text.size()));
        }
        areas.setCurrent(areas.count() - 1);
        areas.toggleAdd(false);
    }
    (void)areas.storeReplyPacket();
}

// Reads everything a user can reach in the open service: area texts, every letter's header
// fields and text, marked read and its status word changed; with SAVE the statuses, area marks
// and replies are stored.
inline void walkService(MailManager& mgr, bool save) {
    AreaList* areas = mgr.areaList();
    if (!areas) return;
    // TESSA_FUZZ_VERBOSE shows what an input opened, to check that seeds reach the drivers.
    static const bool verbose = std::getenv("TESSA_FUZZ_VERBOSE") != nullptr;
    int total = 0;
    int unread = 0;
    (void)mgr.packetCounts(total, unread);
    (void)mgr.bulletins();
    (void)mgr.isLatin1();
    std::size_t sink = 0;
    for (int area = 0; area < areas->count(); ++area) {
        areas->setCurrent(area);
        sink += areas->areaNumberText().size() + areas->tag().size() + areas->description().size() +
                areas->infoText().size();
        (void)areas->supportedStatus();
        if (area % 2 == 1) areas->setMarked(true);
        std::unique_ptr<LetterList> letters = areas->openLetters();
        if (!letters) continue;
        letters->sort(SORT_BY_SUBJECT);
        letters->sort(SORT_BY_DATE);
        letters->sort(SORT_BY_THREAD);
        const std::vector<ThreadRow>& rows = letters->threadRows();
        for (std::size_t r = 0; r < rows.size(); ++r)
            sink += treePrefix(rows, r, TreeStyle::Ascii, 8).size();
        letters->sort(SORT_BY_LASTNAME);
        for (int i = 0; i < letters->count(); ++i) {
            letters->setCurrent(i);
            const LetterHeader& header = letters->header();
            sink += header.from().size() + header.to().size() + header.subject().size() +
                    header.date().size();
            sink += letters->text().size();
            const int word = letters->statusWord();
            if (!letters->isRead()) letters->markRead();
            letters->setStatusWord(word ^ (i % 3 == 0 ? 0 : 1));
        }
        letters->sort(SORT_BY_NUMBER);
        if (verbose)
            std::fprintf(stderr, "area %d %s: %d letters\n", area, areas->tag().c_str(),
                         letters->count());
    }
    areas->syncPersonalStatus();
    if (save) {
        (void)mgr.saveReadStatus();
        (void)mgr.saveAreaMarks();
        writeReplies(*areas);
    }
    walkedBytes += sink;
}

// Opens the service twice through OPEN (a call on the manager), walking it each time; the
// first walk saves, so the second reads back what was stored. Then every reply information
// (".inf") file the opens left in the inf directory is opened and walked, as when a user goes back
// to the replies of a packet. With SPLITREPLIES reply packets are read through a SplitReplyPacker;
// otherwise through the manager's archiver (collections of message bases need no outside program).
template <typename Open>
void openAndWalk(ServiceHome& home, bool splitReplies, Open open) {
    SplitReplyPacker packer;
    for (int pass = 0; pass < 2; ++pass) {
        MailManager mgr(formatTable(), options());
        if (splitReplies) mgr.setReplyPacker(&packer);
        if (open(mgr))
            walkService(mgr, pass == 0);
        else if (std::getenv("TESSA_FUZZ_VERBOSE"))
            std::fprintf(stderr, "not opened: %s\n", mgr.errorText().c_str());
        mgr.close();
        home.leave();
    }
    std::vector<std::string> infs;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(home.inf(), ignored))
        if (entry.is_regular_file() && entry.path().extension() == ".inf")
            infs.push_back(entry.path().filename().string());
    for (const std::string& name : infs) {
        MailManager mgr(formatTable(), options());
        if (splitReplies) mgr.setReplyPacker(&packer);
        if (mgr.openReplyInfo(name))
            walkService(mgr, false);
        else if (std::getenv("TESSA_FUZZ_VERBOSE"))
            std::fprintf(stderr, "reply information %s not opened: %s\n", name.c_str(),
                         mgr.errorText().c_str());
        mgr.close();
        home.leave();
    }
}

// Lays INPUT out as a service directory (see splitServiceFiles), with the options its length
// picks, and opens and walks it (see openAndWalk).
template <typename Open>
void fuzzService(ServiceHome& home, std::span<const std::uint8_t> input, bool splitReplies,
                 Open open) {
    if (input.size() > SERVICE_INPUT_MAX) return;
    // The input's length picks the options, so a mutation that changes it reaches them all.
    home.vary(static_cast<unsigned>(input.size() % 8));
    home.lay(splitServiceFiles(input));
    openAndWalk(home, splitReplies, open);
}

}  // namespace tessa::fuzz
