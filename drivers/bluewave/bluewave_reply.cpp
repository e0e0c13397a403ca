// Blue Wave replies: reading an earlier reply packet, new replies, writing the reply files and
// the offline configuration.
#include "drivers/bluewave/bluewave_reply.h"

#include <cstdio>
#include <ctime>
#include <set>
#include <unistd.h>

#include "app/files.h"
#include "app/options.h"
#include "app/paths.h"
#include "app/text_utils.h"

#include "text/charset.h"
#include "text/fidonet_text.h"

#include "core/archiver.h"
#include "core/area_list.h"
#include "core/dir_list.h"
#include "core/directory_guard.h"
#include "core/letter_header.h"
#include "core/mail_manager.h"

#include "drivers/bluewave/bluewave_driver.h"
#include "drivers/bluewave/bluewave_records.h"
#include "drivers/fido_text.h"
#include "drivers/file_bytes.h"
#include "drivers/reply_files.h"

namespace tessa::bluewave {
namespace {

// A short write, as on a full disk, shows up as a smaller count and gives false. Empty BYTES count
// as written.
bool put(std::FILE* file, std::string_view bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

// The pointer gives up the file first, so it cannot be closed a second time. Buffered bytes may
// reach the disk only in fclose, so its result decides whether the file is complete. FILE must
// hold an open file.
bool closeChecked(FilePtr& file) {
    return std::fclose(file.release()) == 0;
}

// NAME in capitals: doors written for DOS look for the reply files under such names.
std::string doorName(std::string name) {
    upperCase(name);
    return name;
}

// Removes every file of LISTING that matches PATTERN.
void removeMatching(const DirList& listing, std::string_view pattern) {
    // The names are gathered before the first deletion, so the listing is not searched while its
    // files disappear.
    std::vector<std::string> names;
    listing.collect(names, pattern);
    for (const std::string& name : names) std::remove(joinPath(listing.path(), name).c_str());
}

}  // namespace

// MAIN is kept as a reference and must outlive this driver; base name, INF header and area lookups
// are all fetched from it later.
BlueWaveReplyDriver::BlueWaveReplyDriver(MailManager* mgr, BlueWaveDriver& main)
    : ReplyListDriver(mgr, main.context().options), main_(main) {}

Result<void> BlueWaveReplyDriver::open() {
    // For a base name "mybbs" this gives "MYBBS.NEW", the name storeReplyPacket later gives the
    // stored packet.
    replyPacketName_ = doorName(main_.baseName() + ".new");
    if (main_.context().serviceKind != ServiceKind::ReplyInfo) storeReplyInfo();
    return readReplies();
}

// Loads the unpacked indexes into memory, decodes them with readReplyIndex and moves each reply
// text into the work directory through takeReplyText. Having no reply packet is a success with no
// replies, while a packet without a usable index is an error.
Result<void> BlueWaveReplyDriver::readReplies() {
    std::unique_ptr<DirList> listing = unpackReplyPacket();
    if (!listing) return {};
    auto load = [&](const char* pattern) -> std::optional<std::string> {
        // An index that is absent and one that cannot be read both come back as nullopt, so
        // readReplyIndex treats them alike.
        FilePtr file = listing->open(pattern, "rb");
        return file ? readWhole(file.get()) : std::nullopt;
    };
    // These strings own the bytes that the views passed to readReplyIndex point into, so they must
    // live until it returns.
    std::optional<std::string> files[3] = {load(".upl"), load(".upi"), load(".net")};
    auto view = [](const std::optional<std::string>& f) {
        return f ? std::optional(bytesOf(*f)) : std::nullopt;
    };
    std::optional<std::vector<ReplyRecord>> records =
        readReplyIndex(view(files[0]), view(files[1]), view(files[2]));

    bool failed = !records;
    errorText_ = failed ? "Could not open reply file." : "";
    if (records) {
        for (const ReplyRecord& record : *records) {
            BlueWaveReply reply{record, std::string(), 0};
            // One text that cannot be taken over fails the whole packet; the replies after it are
            // not read.
            if (!takeReplyText(*listing, reply)) {
                errorText_ = "Could not get reply.";
                failed = true;
                break;
            }
            appendReply(std::move(reply));
        }
    }
    // The indexes are now held in memory and go on success as well as on failure. On success an
    // .olc or .pdq file stays in place for loadOfflineConfig.
    for (const char* pattern : {".upl", ".upi", ".net"}) removeMatching(*listing, pattern);
    if (failed) {
        removeDirectoryFiles(listing->path());
        // The namespace is spelled out because the local flag of the same name hides the function.
        return tessa::failed(errorText_);
    }
    // Appending is finished, so reading starts again at the first reply for nextLetter.
    rewind();
    return {};
}

// Moves one text from the unpacked packet into the work directory and records its path and length
// in REPLY. Any false return leaves REPLY without a text file, and readReplies then gives up on
// the packet.
bool BlueWaveReplyDriver::takeReplyText(DirList& listing, BlueWaveReply& reply) {
    // The name comes from the reply packet: only a plain name of a file in upwork is used.
    const std::string& name = reply.record.fileName;
    if (!isPlainReplyName(name)) return false;
    const char* found = listing.find(name);
    FilePtr in = found ? listing.open(name, "rb") : nullptr;
    std::optional<std::string> bytes = in ? readWhole(in.get()) : std::nullopt;
    // The packet's copy is closed here because it is deleted further down.
    in.reset();
    if (!bytes) return false;
    std::string text;
    text.reserve(bytes->size());
    // Line ends become single newlines: "A\r\nB" turns into "A\nB". The carriage return makes the
    // break and the line feed is dropped; writeReplies does the reverse.
    for (char c : *bytes) {
        if (c == '\r')
            text += '\n';
        else if (c != '\n')
            text += c;
    }
    std::string target = joinPath(main_.context().options.text(Opt::work), name);
    // Exclusive creation makes an existing work file of that name a failure instead of overwriting
    // it.
    if (!createFileExclusive(target, text)) return false;
    // The file is deleted under the name the listing found, not the one in the record. If that
    // fails, the new copy is taken back, so the text does not stay in both directories.
    if (std::remove(joinPath(listing.path(), found).c_str()) != 0) {
        std::remove(target.c_str());
        return false;
    }
    reply.textFile = target;
    // The length is that of the converted text, not of the packet's file, since writeReplies reads
    // the work file back with it.
    reply.length = static_cast<int>(text.size());
    return true;
}

// Turns the next stored record into a letter header, or returns null when the replies are used up.
// The running number serves both as the letter's number and as its index.
std::unique_ptr<LetterHeader> BlueWaveReplyDriver::nextLetter() {
    const BlueWaveReply* reply = nextReply();
    if (!reply) return nullptr;
    const ReplyRecord& r = reply->record;
    int n = letterNumber_++;
    // The private mark travels in the message flags, apart from the net attributes, and is joined
    // to them again here.
    int attributes = r.netAttributes | ((r.flags & UPL_PRIVATE) ? ATTR_PRIVATE : 0);
    NetAddress address;
    // A textual destination, which addReply stores for Internet netmail, takes precedence; the
    // four numbers count only when it is empty.
    if (r.netDest.empty())
        address.setNumbers(r.destZone, r.destNet, r.destNode, r.destPoint);
    else
        address.set(std::string_view(r.netDest));
    // The address is handed on only for netmail; for an echo reply the header gets a null pointer.
    bool netmail = (r.flags & UPL_IS_NETMAIL) != 0;
    return std::make_unique<LetterHeader>(
        mgr_, n, r.from, r.to, r.subject, formatDate(static_cast<std::time_t>(r.time)), n,
        static_cast<int>(r.replyTo), main_.globalAreaOfTag(r.echoTag), attributes,
        r.network == INF_NET_INTERNET, netmail ? &address : nullptr, std::nullopt, std::nullopt,
        std::nullopt, this);
}

const std::string& BlueWaveReplyDriver::letterText(int area, int index, LetterHeader& header) {
    // The base class has to fill textBuffer_ first, because the charset checks below work on that
    // buffer. The flag starts from the header's present value, so a text without a kludge can keep
    // it.
    ReplyListDriver::letterText(area, index, header);
    bool latin1 = header.latin1();
    findCharsetKludge(textBuffer_, '\x02', latin1);
    header.setLatin1(latin1);
    markUtf8Reply(textBuffer_, header);
    return textBuffer_;
}

bool BlueWaveReplyDriver::isLatin1() {
    return main_.isLatin1();
}

void BlueWaveReplyDriver::storeReplyInfo() {
    if (!mgr_) return;
    const std::string infwork(main_.context().options.text(Opt::infwork));
    const std::string base = main_.baseName();
    const std::string source = joinPath(main_.context().listing.path(), main_.infFileName());
    // A result other than 0 means the copy failed; nothing is then handed to the archiver.
    if (copyFile(source, joinPath(infwork, base + ".inf")) != 0) return;
    // The reply information needs only the INF; the other packet files are there but empty.
    for (const char* extension : {".mix", ".fti", ".dat"}) touchFile(infwork, base + extension);
    mgr_->archiver().storeReplyInfo(fileTime(source), base, "NEW", nullptr);
}

bool BlueWaveReplyDriver::storeReplyPacket() {
    // The path is taken before the base class stores the packet, so that it still names the
    // earlier packet, if there was one.
    const std::string found = replyPacketPath();
    if (!ReplyDriverBase::storeReplyPacket()) return false;
    // An earlier packet found under another letter case was written in place; it takes the
    // name the doors look for.
    const std::string wanted = joinPath(pathPart(found, false), replyPacketName_);
    // A packet found as "mybbs.new" is renamed to "MYBBS.NEW" in the same directory. Nothing is
    // done when the names already agree or no file is left under the old one.
    if (found != wanted && ::access(found.c_str(), F_OK) == 0)
        std::rename(found.c_str(), wanted.c_str());
    return true;
}

// Writes each reply to the UPL and again to one older index, NET for netmail or UPI for the rest,
// with one text file per reply. All names are relative, so the files land in the current
// directory. A false result means the set is incomplete.
bool BlueWaveReplyDriver::writeReplies() {
    const std::string base = doorName(main_.baseName());
    FilePtr upl(std::fopen((base + ".UPL").c_str(), "wb"));
    FilePtr upi(std::fopen((base + ".UPI").c_str(), "wb"));
    FilePtr net(std::fopen((base + ".NET").c_str(), "wb"));
    if (!upl || !upi || !net) return false;
    bool ok = put(upl.get(), uplHeader(main_.context().options.text(Opt::LoginName),
                                       main_.context().options.text(Opt::AliasName)));
    ok = ok && put(upi.get(), upiHeader());
    bool anyNetmail = false;
    std::set<std::string> used;
    for (std::size_t k = 0; ok && k < replies_.size(); ++k) {
        BlueWaveReply& reply = replies_[k];
        // A work file that cannot be read back stops the loop, but the three indexes are still
        // closed below.
        std::optional<std::string> bytes = readReplyText(reply.textFile, reply.length);
        if (!bytes) {
            ok = false;
            break;
        }
        std::string text;
        for (char c : *bytes) {
            if (c == '\n') text += '\r';
            text += c;
        }
        // Two work files whose names differ only in letter case would meet in one packet file.
        std::string name = doorName(pathPart(reply.textFile, true));
        // A name that does not fit the rules or is already taken is replaced by one built from the
        // position: the first reply gets "R001.TXT", the twelfth "R012.TXT".
        if (!isPlainReplyName(name) || !used.insert(name).second) {
            char fallback[32];
            std::snprintf(fallback, sizeof fallback, "R%03zu.TXT", k + 1);
            name = fallback;
        }
        // The final name must be in the record before encoding, because the UPL, UPI and NET
        // records all carry it.
        reply.record.fileName = name;
        ok = writeReplacing(name, text) && put(upl.get(), encodeUplRecord(reply.record));
        if (reply.record.flags & UPL_IS_NETMAIL) {
            anyNetmail = true;
            // The sender's net and node come from the packet's INF header, as the reply record has
            // no fields for them.
            const InfHeader& h = main_.infHeader();
            ok = ok && put(net.get(), encodeNetRecord(
                                          reply.record, h.userNet, h.userNode,
                                          formatDate(static_cast<std::time_t>(reply.record.time))));
        } else {
            ok = ok && put(upi.get(), encodeUpiRecord(reply.record));
        }
    }
    // The close stands to the left of && so that it runs even after an earlier failure.
    ok = closeChecked(upl) && ok;
    ok = closeChecked(upi) && ok;
    ok = closeChecked(net) && ok;
    // The NET file was created before it was known whether there is any netmail; without netmail
    // it is removed again.
    if (!anyNetmail) std::remove((base + ".NET").c_str());
    AreaList* areas = mgr_ ? mgr_->areaList() : nullptr;
    if (ok && areas && areas->hasOfflineChanges()) ok = writeOfflineConfig();
    return ok;
}

// Writes the complete list of subscribed areas, not just the changes, once as OLC and once as PDQ.
// It uses the manager without a check, so the caller must have made sure there is an area list, as
// writeReplies does.
bool BlueWaveReplyDriver::writeOfflineConfig() {
    const std::string base = doorName(main_.baseName());
    const std::string olcName = base + ".OLC", pdqName = base + ".PDQ";
    FilePtr olc(std::fopen(olcName.c_str(), "wb"));
    FilePtr pdq(std::fopen(pdqName.c_str(), "wb"));
    bool ok = olc && pdq && put(olc.get(), olcGlobalSection()) &&
              put(pdq.get(), pdqHeader(main_.infHeader().raw));
    AreaList& areas = *mgr_->areaList();
    for (int g = MAIN_FIRST_AREA; ok && g < areas.count(); ++g) {
        const AreaHeader& area = areas.header(g);
        if (area.isPersonal()) continue;
        // An area counts when it was newly added, or when it is active and not marked as dropped.
        bool subscribed = area.isAdded() || (area.isActive() && !area.isDropped());
        if (subscribed)
            ok =
                put(olc.get(), olcAreaSection(area.tag())) && put(pdq.get(), pdqRecord(area.tag()));
    }
    if (olc) ok = closeChecked(olc) && ok;
    if (pdq) ok = closeChecked(pdq) && ok;
    // After any error both files go, so that no half-written subscription list remains.
    if (!ok) {
        std::remove(olcName.c_str());
        std::remove(pdqName.c_str());
    }
    return ok;
}

// Brings back area changes from an earlier reply packet: active areas are first switched to
// dropped, then the areas listed in the request are switched on.
void BlueWaveReplyDriver::loadOfflineConfig() {
    AreaList* areas = mgr_ ? mgr_->areaList() : nullptr;
    const std::string upwork(main_.context().options.text(Opt::upwork));
    if (!areas || upwork.empty()) return;
    DirectoryGuard back;
    DirList listing(upwork);
    OfflineRequest request;
    // The OLC comes first; the PDQ is looked at only when no OLC can be opened.
    if (FilePtr olc = listing.open(".olc", "rb")) {
        if (std::optional<std::string> text = readWhole(olc.get())) request = parseOlc(*text);
    } else if (FilePtr pdq = listing.open(".pdq", "rb")) {
        std::optional<std::string> bytes = readWhole(pdq.get());
        std::optional<OfflineRequest> parsed = bytes ? parsePdq(bytesOf(*bytes)) : std::nullopt;
        if (parsed) request = std::move(*parsed);
    }
    // Both files are removed before the request is judged, so they go even when it asks for no
    // changes.
    removeMatching(listing, ".olc");
    removeMatching(listing, ".pdq");
    if (!request.areaChanges) return;
    for (int g = MAIN_FIRST_AREA; g < areas->count(); ++g) {
        AreaHeader& area = areas->header(g);
        if (!area.isPersonal() && area.isActive()) area.toggleDrop(false);
    }
    for (const std::string& tag : request.tags)
        if (int g = main_.globalAreaOfTag(tag); g > 0) areas->header(g).toggleAdd(false);
}

bool BlueWaveReplyDriver::takesUtf8(int area) {
    return main_.hostTakesUtf8(area);
}

// Builds the record for a newly written reply and appends it to the list; writeReplies later
// chooses the file name stored in the record.
void BlueWaveReplyDriver::addReply(LetterHeader& header, const std::string& textFile, int length) {
    // A UTF-8 reply carries the kludge that tells the host's tosser so.
    if (header.textEncoding().kind == TextEncoding::Kind::Utf8)
        length = labelUtf8Reply(textFile, length);
    BlueWaveReply reply;
    ReplyRecord& r = reply.record;
    // The cuts leave room for the closing NUL: 35 characters in a 36-byte name field, 71 in the
    // 72-byte subject.
    r.from = header.from().substr(0, 35);
    r.to = header.to().substr(0, 35);
    r.subject = header.subject().substr(0, 71);
    r.time = static_cast<std::uint32_t>(std::time(nullptr));
    r.replyTo = static_cast<std::uint32_t>(header.replyTo());
    if (r.replyTo != 0) r.flags |= UPL_IS_REPLY;
    AreaList* areas = mgr_ ? mgr_->areaList() : nullptr;
    // Without a valid area above 0 the reply keeps an empty echo tag and is not marked as netmail.
    if (areas && header.area() > 0 && header.area() < areas->count()) {
        const AreaHeader& area = areas->header(header.area());
        r.echoTag = area.tag().substr(0, UPL_ECHO_TAG_SIZE - 1);
        if (area.isNetmail()) {
            r.flags |= UPL_IS_NETMAIL;
            const NetAddress& a = header.address();
            if (area.isInternet()) {
                std::optional<std::string> text = a.format(true);
                // The second form of the address is tried when the first yields nothing; if both
                // fail, the destination text stays empty.
                if (!text) text = a.format(false);
                r.netDest = text.value_or("").substr(0, UPL_NET_DEST_SIZE - 1);
            } else {
                r.destZone = static_cast<std::uint16_t>(a.zone());
                r.destNet = static_cast<std::uint16_t>(a.net());
                r.destNode = static_cast<std::uint16_t>(a.node());
                r.destPoint = static_cast<std::uint16_t>(a.point());
                // The mask lacks bit 0x1, the private bit, which is carried by UPL_PRIVATE
                // instead.
                r.netAttributes =
                    static_cast<std::uint16_t>(header.attributes() & UPL_ATTRIBUTE_MASK);
            }
        }
        if (area.isInternet()) r.network = INF_NET_INTERNET;
    }
    if (header.isPrivate()) r.flags |= UPL_PRIVATE;
    reply.textFile = textFile;
    reply.length = length;
    appendReply(std::move(reply));
}

}  // namespace tessa::bluewave
