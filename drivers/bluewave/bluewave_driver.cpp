// Reading a Blue Wave packet: open, areas, letter headers and texts, statuses.
#include "drivers/bluewave/bluewave_driver.h"

#include <sys/stat.h>

#include "app/byte_order.h"
#include "app/options.h"

#include "text/charset.h"
#include "text/service_files.h"

#include "core/area_header.h"
#include "core/dir_list.h"
#include "core/letter_header.h"
#include "core/mail_manager.h"
#include "core/net_address.h"

#include "drivers/bluewave/bluewave_records.h"
#include "drivers/fido_text.h"
#include "drivers/file_bytes.h"

namespace tessa::bluewave {
namespace {

// The packet file of BASE with EXTENSION, found in LISTING ignoring case.
FilePtr openPacketFile(const DirList& listing, const std::string& base, const char* extension) {
    return listing.open(base + "." + extension, "rb");
}

}  // namespace

BlueWaveDriver::BlueWaveDriver(const DriverContext& context)
    : PacketDriverBase(context.mgr), context_(context) {
    // The personal area, when wanted, takes driver-local number 0 and moves the packet areas up by
    // one: index_.areas[i] is local area i + firstArea_. The methods below subtract firstArea_
    // again before they use the index.
    hasPersonalArea_ = context.personalArea();
    firstArea_ = hasPersonalArea_ ? 1 : 0;
}

// INF, FTI and MIX are read whole and checked by readPacketIndex before the header's names are
// published as options. Only the DAT file stays open, because letter texts are read from it on
// demand. A failure leaves its message in errorText_ as well as in the result.
Result<void> BlueWaveDriver::open() {
    DirList& listing = context_.listing;
    const char* infName = listing.find(".inf");
    if (!infName) return failed(errorText_ = "Could not open inf file.");
    infFile_ = infName;
    // The name was found by its four-character ending, so cutting four characters leaves the base:
    // "PACKET.INF" gives "PACKET".
    const std::string fileBase = infFile_.substr(0, infFile_.size() - 4);

    FilePtr inf = listing.open(infFile_, "rb");
    if (!inf) return failed(errorText_ = "Could not open inf file.");
    std::optional<std::string> infBytes = readWhole(inf.get());
    if (!infBytes) return failed(errorText_ = "Could not read inf file.");

    // The other files carry the INF file's base name; a door that names them by the packet
    // identifier instead is served too.
    std::optional<std::string> fileBytes[2];
    // The order counts further down: fileBytes[0] is the FTI file and fileBytes[1] the MIX file,
    // while readPacketIndex takes MIX before FTI.
    const char* extensions[2] = {"fti", "mix"};
    for (int i = 0; i < 2; ++i) {
        FilePtr file = openPacketFile(listing, fileBase, extensions[i]);
        if (!file) {
            // There is no index yet, so the header is parsed here just for its packet identifier.
            // An INF too short for a header skips the second try and ends in the error below.
            if (std::optional<InfHeader> h = parseInfHeader(bytesOf(*infBytes)))
                file = openPacketFile(listing, packetBaseName(*h, fileBase), extensions[i]);
        }
        if (!file)
            return failed(errorText_ = std::string("Could not open ") + extensions[i] + " file.");
        fileBytes[i] = readWhole(file.get());
        if (!fileBytes[i])
            return failed(errorText_ = std::string("Could not read ") + extensions[i] + " file.");
    }

    IndexResult result =
        readPacketIndex(bytesOf(*infBytes), bytesOf(*fileBytes[1]), bytesOf(*fileBytes[0]),
                        context_.options.text(Opt::UpperLower));
    if (!result.index) return failed(errorText_ = result.error);
    index_ = std::move(*result.index);
    // The index keeps only offsets into the FTI bytes, so the bytes must stay with the driver for
    // ftiRecord to parse letters from.
    fti_ = std::move(*fileBytes[0]);
    packetBase_ = packetBaseName(index_.header, fileBase);
    // The personal area is counted too: three packet areas behind it give 4, and nextArea() then
    // runs through local numbers 0 to 3.
    areaCount_ = static_cast<int>(index_.areas.size()) + firstArea_;

    const InfHeader& h = index_.header;
    Options& opts = context_.options;
    opts.set(Opt::LoginName, h.loginName.c_str());
    opts.set(Opt::AliasName, h.aliasName.c_str());
    opts.set(Opt::SysopName, h.sysopName.c_str());
    opts.set(Opt::SystemName, h.systemName.c_str());
    opts.set(Opt::FixedCharset, "Y");
    bulletinList_ = bulletinFiles(listing, h.readerFiles, 1);

    dat_ = openPacketFile(listing, fileBase, "dat");
    if (!dat_) dat_ = openPacketFile(listing, packetBase_, "dat");
    struct stat st;
    if (!dat_ || ::fstat(fileno(dat_.get()), &st) != 0)
        return failed(errorText_ = "Could not open dat file.");
    // This size bounds the later text reads: readStored refuses offsets at or beyond it, and
    // textRange clamps lengths to it.
    datSize_ = static_cast<std::uint64_t>(st.st_size);
    return {};
}

// Each call hands out one area, the personal one first if there is one, and nullptr after the
// last.
std::unique_ptr<AreaHeader> BlueWaveDriver::nextArea() {
    int area = areaIndex_++;
    if (area >= areaCount_) return nullptr;
    int global = area + MAIN_FIRST_AREA;
    const InfHeader& h = index_.header;
    int personal = static_cast<int>(index_.personal.size());
    if (isPersonalArea(area))
        return std::make_unique<AreaHeader>(
            mgr_, global, "PERS", "PERSONAL", "Letters addressed to you", "Blue Wave Personal",
            AREA_PERSONAL_FLAGS, personal, personal, h.nameLength, h.subjectLength);
    int i = area - firstArea_;
    const InfArea& a = index_.areas[static_cast<std::size_t>(i)];
    // An area without a MIX record (-1) is still listed, with no letters. The personal count used
    // below is the one readPacketIndex counted itself, not the one stored in the file.
    int mix = index_.mixIndex[static_cast<std::size_t>(i)];
    int letters = mix < 0 ? 0 : index_.mixRecords[static_cast<std::size_t>(mix)].total;
    int mine = mix < 0 ? 0 : index_.mixRecords[static_cast<std::size_t>(mix)].personal;
    return std::make_unique<AreaHeader>(mgr_, global, a.number, a.tag, a.title, "Blue Wave",
                                        areaFlags(a), letters, mine, h.nameLength, h.subjectLength,
                                        AreaTexts::MaybeUtf8);
}

int BlueWaveDriver::letterCount() {
    if (isPersonalArea(currentArea_)) return static_cast<int>(index_.personal.size());
    int i = currentArea_ - firstArea_;
    if (i < 0 || i >= packetAreaCount()) return 0;
    return index_.letterCount(i);
}

std::optional<FtiRecord> BlueWaveDriver::ftiRecord(int area, int letter) const {
    // These checks must come before ftiOffset, which needs an area with a MIX record. Without one
    // letterCount is 0, so any letter number is refused here.
    int i = area - firstArea_;
    if (i < 0 || i >= packetAreaCount() || letter < 0 || letter >= index_.letterCount(i))
        return std::nullopt;
    // The record lies inside fti_ because readPacketIndex checked each counted record against the
    // file's size.
    std::uint64_t at = index_.ftiOffset(i, letter);
    return parseFtiRecord(bytesOf(fti_).subspan(static_cast<std::size_t>(at), FTI_SIZE));
}

std::unique_ptr<LetterHeader> BlueWaveDriver::nextLetter() {
    int area = currentArea_;
    int letter = letterIndex_;
    if (isPersonalArea(currentArea_)) {
        if (letterIndex_ >= static_cast<int>(index_.personal.size())) return nullptr;
        // In the personal area letterIndex_ walks the personal list, and the header is made with
        // the letter's home area and its number there. Behind a personal area, the entry {2, 5}
        // becomes local area 3, letter 5.
        const LetterRef& ref = index_.personal[static_cast<std::size_t>(letterIndex_)];
        area = ref.area + firstArea_;
        letter = ref.letter;
    }
    std::optional<FtiRecord> f = ftiRecord(area, letter);
    if (!f) return nullptr;
    // The position moves only once a record was found, so calls after the last letter keep
    // returning nullptr.
    ++letterIndex_;
    NetAddress address;
    // Zone 0 counts as no address, and the header is then given a null pointer instead.
    if (f->zone != 0) address.setNumbers(f->zone, f->net, f->node, 0);
    bool internet =
        index_.areas[static_cast<std::size_t>(area - firstArea_)].network == INF_NET_INTERNET;
    return std::make_unique<LetterHeader>(mgr_, letter, f->from, f->to, f->subject, f->date,
                                          f->msgNumber, f->replyTo, area, f->attributes, internet,
                                          f->zone != 0 ? &address : nullptr, std::nullopt,
                                          std::nullopt, std::nullopt, this);
}

std::string BlueWaveDriver::readStored(const FtiRecord& record) {
    std::string stored;
    if (!dat_ || record.textOffset >= datSize_) return stored;
    if (fseeko(dat_.get(), static_cast<off_t>(record.textOffset), SEEK_SET) != 0) return stored;
    // textRange has to know whether the text begins with a blank, which some doors store without
    // counting it. Reading that byte moves the file position, hence the second seek.
    int first = std::fgetc(dat_.get());
    TextRange range = textRange(record, datSize_, index_.textStarts, first == ' ');
    if (fseeko(dat_.get(), static_cast<off_t>(range.offset), SEEK_SET) != 0) return stored;
    stored.resize(range.length);
    // A file that shrank since open gives what is still there.
    stored.resize(std::fread(stored.data(), 1, stored.size(), dat_.get()));
    return stored;
}

// The result refers to textBuffer_, so the next call overwrites it. AREA is driver-local here,
// unlike in hostTakesUtf8, and a letter without a record gives an empty text.
const std::string& BlueWaveDriver::letterText(int area, int index, LetterHeader& header) {
    textBuffer_.clear();
    std::optional<FtiRecord> f = ftiRecord(area, index);
    if (!f) return textBuffer_;
    textBuffer_ = convertLetterText(readStored(*f), context_.options.getBool(Opt::StripSoftCR));

    // Blue Wave reads the FMPT number only on the kludge's own line.
    correctSenderAddress(textBuffer_, bluewave::fmptPoint(textBuffer_), header);
    const bool internet =
        index_.areas[static_cast<std::size_t>(area - firstArea_)].network == INF_NET_INTERNET;
    // Handing over utf8Areas_ lets hostTakesUtf8 draw on the letters read so far.
    setLetterTextEncoding(textBuffer_, header, internet, &utf8Areas_);
    return textBuffer_;
}

bool BlueWaveDriver::hostTakesUtf8(int area) {
    const int local = area - MAIN_FIRST_AREA;
    const int i = local - firstArea_;
    if (i < 0 || i >= packetAreaCount()) return false;
    const InfArea& inf = index_.areas[static_cast<std::size_t>(i)];
    // The 7-bit flag is tested first so that it wins even in an Internet area. Letters are
    // consulted only when neither the flag nor the network type settles the question.
    if (inf.flags & INF_NO_HIGHBIT) return false;
    if (inf.network == INF_NET_INTERNET) return true;
    return utf8Areas_.takes(area, [&]() -> std::optional<std::string> {
        std::optional<FtiRecord> f = ftiRecord(local, 0);
        if (!f) return std::nullopt;
        // The 0x8D bytes are kept here whatever the StripSoftCR option says.
        return convertLetterText(readStored(*f), false);
    });
}

void BlueWaveDriver::initStatuses(StatusTable& table) {
    std::vector<AreaLetter> personal;
    personal.reserve(index_.personal.size());
    // The personal list numbers packet areas from 0, while the table works with driver-local
    // areas, so firstArea_ is added.
    for (const LetterRef& ref : index_.personal)
        personal.push_back({ref.area + firstArea_, ref.letter});
    initStatusesFromList(table, firstArea_, personal);
}

int BlueWaveDriver::readStatuses(StatusTable& table) {
    // When the status file cannot be read, the table starts from the packet's personal letters
    // instead; the return value is the same either way.
    if (!readStatusFile(table, firstArea_, context_.listing, ".xti")) initStatuses(table);
    return STATUS_ALL;
}

Result<std::string> BlueWaveDriver::writeStatuses(const StatusTable& table) {
    // baseName() cuts packetBase_ to 8 characters, which matters when it fell back to a longer INF
    // file name.
    return writeStatusFile(table, firstArea_, baseName(), true);
}

bool BlueWaveDriver::hasOfflineConfig() {
    return !(index_.header.controlFlags & INF_NO_CONFIG);
}

int BlueWaveDriver::globalAreaOfTag(std::string_view tag) const {
    const std::string_view pairs = context_.options.text(Opt::UpperLower);
    for (std::size_t i = 0; i < index_.areas.size(); ++i) {
        const std::string& t = index_.areas[i].tag;
        // The limit lies one past the longer tag, so a tag does not match another that merely
        // begins with it.
        if (compareNoCase(t, tag, std::max(t.size(), tag.size()) + 1, pairs) == 0)
            return static_cast<int>(i) + firstArea_ + MAIN_FIRST_AREA;
    }
    return 0;
}

}  // namespace tessa::bluewave
