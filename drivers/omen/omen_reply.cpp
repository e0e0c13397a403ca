// OMEN replies: reading an earlier reply packet, new replies, writing the header file, the
// message files and the selection file.
#include "drivers/omen/omen_reply.h"

#include <cstdio>
#include <cstdlib>

#include "app/byte_order.h"
#include "app/files.h"
#include "app/options.h"
#include "app/paths.h"

#include "core/archiver.h"
#include "core/area_list.h"
#include "core/dir_list.h"
#include "core/directory_guard.h"
#include "core/letter_header.h"
#include "core/mail_manager.h"

#include "drivers/fido_text.h"
#include "drivers/omen/omen_driver.h"
#include "drivers/reply_files.h"

namespace tessa::omen {
namespace {

// Reply files larger than this are read only this far.
constexpr std::size_t kFileLimit = std::size_t{1} << 26;

// Numbers the text files of replies read back, across every packet of the run.
int replyFileCounter = 0;

// Creates a new text file "AREA.NNN" in the work directory of OPTIONS with TEXT; its path, or
// nothing.
std::optional<std::string> createReplyText(const Options& options, int area,
                                           std::string_view text) {
    return createNumberedFile(std::string(options.text(Opt::work)), std::to_string(area),
                              replyFileCounter, text);
}

}  // namespace

// MAIN is kept as a reference and read by nearly every method, so it must outlive this driver.
OmenReplyDriver::OmenReplyDriver(MailManager* mgr, OmenDriver& main)
    : ReplyListDriver(mgr, main.context().options), main_(main) {}

Result<void> OmenReplyDriver::open() {
    // Without a manager the type is empty, and the packet name ends in its dot.
    const char* type = mgr_ ? mgr_->archiver().typeName() : "";
    replyPacketName_ = replyPacketFileName(main_.systemId(), type);
    // The packet name must be set before this call, because storeReplyInfo passes it on to the
    // archiver.
    if (main_.context().serviceKind != ServiceKind::ReplyInfo) storeReplyInfo();
    return readReplies();
}

Result<void> OmenReplyDriver::readReplies() {
    std::unique_ptr<DirList> listing = unpackReplyPacket();
    // No unpacked packet means that there are no earlier replies, which is a success.
    if (!listing) return {};
    const char* found = listing->find("header*");
    std::optional<std::string> header =
        found ? readFileBytes(joinPath(listing->path(), found), kFileLimit) : std::nullopt;
    // A missing and an unreadable header file end alike: the unpacked files are removed and the
    // open fails.
    if (!header) {
        removeDirectoryFiles(listing->path());
        return failed(errorText_ = "Could not open reply file.");
    }
    const std::string headerPath = joinPath(listing->path(), found);
    const std::string& id = main_.systemId();
    // A partial record at the end is ignored: 320 bytes hold 2 records.
    const std::size_t count = header->size() / REPLY_RECORD_SIZE;
    // This local hides the function failed(), hence the qualified call after the loop.
    bool failed = false;
    for (std::size_t i = 0; i < count && !failed; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "msg%.2s%02zu.txt", id.c_str(), i);
        const char* message = listing->find(name);
        std::optional<ReplyRecord> record = parseReplyRecord(
            asBytes(std::string_view(*header).substr(i * REPLY_RECORD_SIZE, REPLY_RECORD_SIZE)));
        std::string messagePath = message ? joinPath(listing->path(), message) : std::string();
        // A missing message file, a rejected record and a failed read all leave BYTES empty, so
        // the single test below handles them together.
        std::optional<std::string> bytes =
            message && record ? readFileBytes(messagePath, kFileLimit) : std::nullopt;
        std::string text = bytes ? replyTextOfMessage(*bytes) : std::string();
        // RECORD can be dereferenced because BYTES is set only when the record was parsed.
        std::optional<std::string> textFile =
            bytes ? createReplyText(main_.context().options, record->area, text) : std::nullopt;
        // The unpacked message is deleted once its text is stored in the work directory. If that
        // fails, the new text file is deleted too, because no list entry refers to it yet.
        if (!textFile || std::remove(messagePath.c_str()) != 0) {
            if (textFile) std::remove(textFile->c_str());
            failed = true;
            break;
        }
        // The length is that of the converted text without CRs, not of the message file.
        // writeReplies later asks for exactly this many bytes.
        appendReply({*record, *textFile, static_cast<int>(text.size())});
    }
    // The header file goes after success and failure alike; on failure the messages not yet
    // handled are removed as well.
    std::remove(headerPath.c_str());
    if (failed) {
        removeDirectoryFiles(listing->path());
        return tessa::failed(errorText_ = "Could not get reply.");
    }
    rewind();
    return {};
}

std::unique_ptr<LetterHeader> OmenReplyDriver::nextLetter() {
    const OmenReply* reply = nextReply();
    if (!reply) return nullptr;
    const ReplyRecord& r = reply->record;
    // One running number serves both as the letter's index and as its message number.
    int n = letterNumber_++;
    // Reverses the mapping of addReply from letter attributes to record bits.
    int attributes = ((r.flags & REPLY_FLAG_PRIVATE) ? ATTR_PRIVATE : 0) |
                     ((r.netFlags & REPLY_NET_KILL_SENT) ? ATTR_KILL_SENT : 0) |
                     ((r.netFlags & REPLY_NET_CRASH) ? ATTR_CRASH : 0);
    // The record has room for zone, net and node only, so the fourth number is 0.
    NetAddress address;
    address.setNumbers(static_cast<unsigned>(r.zone), static_cast<unsigned>(r.net),
                       static_cast<unsigned>(r.node), 0);
    // A record carries a sender only when the alias flag is set; otherwise the name stays empty.
    std::string from = (r.flags & REPLY_FLAG_ALIAS) ? r.alias : std::string();
    // The record holds the host's area number, which is translated into a position in the global
    // area list.
    return std::make_unique<LetterHeader>(
        mgr_, n, from, r.to, r.subject, "", n, static_cast<int>(r.replyTo),
        main_.globalAreaOfNumber(r.area), attributes, main_.isLatin1(), &address, std::nullopt,
        std::nullopt, std::nullopt, this);
}

bool OmenReplyDriver::isLatin1() {
    return main_.isLatin1();
}

void OmenReplyDriver::storeReplyInfo() {
    if (!mgr_) return;
    DirList& listing = main_.context().listing;
    const std::string infwork(main_.context().options.text(Opt::infwork));
    const std::string system = joinPath(listing.path(), main_.systemFileName());
    // Without the system file the rest is of no use, so nothing more is copied and the archiver is
    // not called.
    if (copyFile(system, joinPath(infwork, main_.systemFileName())) != 0) return;
    // The letters are not needed to write replies later: the newmsg file is there but empty.
    touchFile(infwork, main_.newmsgFileName());
    // Both files are optional: a pattern without a match is skipped.
    for (const char* pattern : {"bnames*", "info*"})
        if (const char* name = listing.find(pattern))
            copyFile(joinPath(listing.path(), name), joinPath(infwork, name));
    // Comes last, when the directory holds all the files.
    mgr_->archiver().storeReplyInfo(fileTime(system), main_.systemId(), mgr_->archiver().typeName(),
                                    replyPacketName_.c_str());
}

bool OmenReplyDriver::writeReplies() {
    // Indexes run from 00 to 99; a further reply would need a third digit in its file name.
    if (replies_.size() > static_cast<std::size_t>(OMEN_MAX_REPLIES)) return false;
    const std::string& id = main_.systemId();
    std::string header;
    for (std::size_t i = 0; i < replies_.size(); ++i) {
        const OmenReply& reply = replies_[i];
        // A negative length counts as 0, since the cast alone would turn it into a huge size.
        std::size_t length = static_cast<std::size_t>(std::max(reply.length, 0));
        std::optional<std::string> text = readFileBytes(reply.textFile, length);
        // A text file shorter than its recorded length stops the writing, so no reply goes out cut
        // off.
        if (!text || text->size() < length) return false;
        if (!writeReplacing(messageFileName(id, static_cast<int>(i)), messageFileBytes(*text)))
            return false;
        // Records are appended in the order of the message numbers, because readReplies pairs the
        // two by position alone.
        header += encodeReplyRecord(reply.record);
    }
    // Written after all message files, so a failure among them leaves no new header that refers to
    // missing messages.
    if (!writeReplacing(headerFileName(id), header)) return false;
    AreaList* areas = mgr_ ? mgr_->areaList() : nullptr;
    if (areas && areas->hasOfflineChanges()) return writeSelection();
    return true;
}

bool OmenReplyDriver::writeSelection() {
    // Takes the manager and its area list for granted: writeReplies has tested both before it
    // calls this.
    AreaList& areas = *mgr_->areaList();
    std::vector<std::string> numbers;
    // Starts at the packet's own first area and passes over the entries before it.
    for (int g = MAIN_FIRST_AREA + main_.firstArea(); g < areas.count(); ++g) {
        const AreaHeader& area = areas.header(g);
        // The file lists the complete selection, not the changes: newly added areas, and active
        // ones unless they were dropped. An area left out of it is thereby deselected.
        if (area.isAdded() || (area.isActive() && !area.isDropped()))
            numbers.push_back(area.areaNumberText());
    }
    return writeReplacing(selectionFileName(main_.systemId()), selectionFileBytes(numbers));
}

void OmenReplyDriver::loadOfflineConfig() {
    AreaList* areas = mgr_ ? mgr_->areaList() : nullptr;
    const std::string upwork(main_.context().options.text(Opt::upwork));
    if (!areas || upwork.empty()) return;
    DirectoryGuard back;
    DirList listing(upwork);
    const char* found = listing.find(".cnf");
    if (!found) return;
    const std::string path = joinPath(upwork, found);
    std::optional<std::string> bytes = readFileBytes(path, kFileLimit);
    // The file is removed even when it could not be read, so a selection is taken over at most
    // once.
    std::remove(path.c_str());
    if (!bytes) return;
    const int first = MAIN_FIRST_AREA + main_.firstArea();
    // The file holds the whole selection, so the active areas are toggled to dropped first and the
    // listed ones are added afterwards. In the reverse order the drops would hit the areas just
    // added.
    for (int g = first; g < areas->count(); ++g)
        if (areas->header(g).isActive()) areas->header(g).toggleDrop(false);
    // Numbers that do not lead to one of this packet's areas are ignored.
    for (int number : parseSelectionFile(*bytes))
        if (int g = main_.globalAreaOfNumber(number); g >= first && g < areas->count())
            areas->header(g).toggleAdd(false);
}

const std::string& OmenReplyDriver::letterText(int area, int index, LetterHeader& header) {
    // The base class fills textBuffer_, so it must run before the buffer is searched for the
    // kludge.
    ReplyListDriver::letterText(area, index, header);
    markUtf8Reply(textBuffer_, header);
    return textBuffer_;
}

bool OmenReplyDriver::takesUtf8(int area) {
    return main_.hostTakesUtf8(area);
}

void OmenReplyDriver::addReply(LetterHeader& header, const std::string& textFile, int length) {
    // A UTF-8 reply carries the kludge that tells the host's tosser so.
    if (header.textEncoding().kind == TextEncoding::Kind::Utf8)
        length = labelUtf8Reply(textFile, length);
    OmenReply reply;
    ReplyRecord& r = reply.record;
    r.flags = REPLY_FLAG_VALID;
    AreaList* areas = mgr_ ? mgr_->areaList() : nullptr;
    // The call without an index gives the list's current area, so the reply goes to the area that
    // is current when it is added.
    const AreaHeader* area = areas ? &areas->header() : nullptr;
    if (area && area->isAlias()) {
        r.alias = header.from().substr(0, OMEN_ALIAS_MAX);
        r.flags |= REPLY_FLAG_ALIAS;
    }
    // Cut to the field sizes of the record, so the reply kept in memory equals the one that is
    // written and read back.
    r.to = header.to().substr(0, OMEN_NAME_MAX);
    r.subject = header.subject().substr(0, OMEN_SUBJECT_MAX);
    r.replyTo = static_cast<std::uint32_t>(header.replyTo());
    // Without an area, or with an area text that does not start with a number, the area is 0.
    r.area = area ? std::atoi(area->areaNumberText().c_str()) : 0;
    if (header.isPrivate()) r.flags |= REPLY_FLAG_PRIVATE;
    if (header.attributes() & ATTR_CRASH) r.netFlags |= REPLY_NET_CRASH;
    if (header.attributes() & ATTR_KILL_SENT) r.netFlags |= REPLY_NET_KILL_SENT;
    // Only netmail carries an address; in other areas the three numbers keep their defaults.
    if (area && area->isNetmail()) {
        const NetAddress& a = header.address();
        r.zone = static_cast<int>(a.zone());
        r.net = static_cast<int>(a.net());
        r.node = static_cast<int>(a.node());
    }
    reply.textFile = textFile;
    // Includes whatever labelUtf8Reply added to the file. With the old length writeReplies would
    // cut off the end of the text.
    reply.length = length;
    appendReply(std::move(reply));
}

}  // namespace tessa::omen
