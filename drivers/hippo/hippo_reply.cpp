// Hippo replies: reading an earlier reply packet, new replies, writing the reply file with its
// Join and Resign blocks, and the reply information's data file.
#include "drivers/hippo/hippo_reply.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/files.h"
#include "app/options.h"
#include "app/paths.h"

#include "core/archiver.h"
#include "core/area_list.h"
#include "core/dir_list.h"
#include "core/letter_header.h"
#include "core/mail_manager.h"

#include "drivers/fido_text.h"
#include "drivers/hippo/hippo_driver.h"
#include "drivers/hippo/hippo_packet.h"
#include "drivers/reply_files.h"

namespace tessa::hippo {
namespace {

// Reply files larger than this are read only this far.
constexpr std::size_t kFileLimit = std::size_t{1} << 26;

// Numbers the text files of replies read back, across every packet of the run.
int replyFileCounter = 0;

// Creates a new text file "reply.NNN" in the work directory of OPTIONS with TEXT; its path, or
// nothing.
std::optional<std::string> createReplyText(const Options& options, std::string_view text) {
    return createNumberedFile(std::string(options.text(Opt::work)), "reply", replyFileCounter,
                              text);
}

// The reply file is read by DOS programs: its lines end in CR LF.
void appendLine(std::string& out, std::string_view line) {
    // LINE comes without its own line end, because CR LF is added here. writeReplies() strips a CR
    // left at the end of a text line first, or that line would end in CR CR LF.
    out.append(line);
    out += "\r\n";
}

// A header value on one line: a line end inside it would start a line of its own.
std::string oneLine(std::string_view text) {
    // Each CR or LF becomes one blank, so the length stays the same: a value holding CR LF gets
    // two blanks there.
    std::string line(text);
    for (char& c : line)
        if (c == '\r' || c == '\n') c = ' ';
    return line;
}

}  // namespace

HippoReplyDriver::HippoReplyDriver(MailManager* mgr, HippoDriver& main)
    : ReplyListDriver(mgr, main.context().options), main_(main) {}

Result<void> HippoReplyDriver::open() {
    // At most eight characters of the base name are used: "longpacket" gives "longpack.hra".
    // writeReplies() cuts the name in the same way for the ".hr" file.
    replyPacketName_ = main_.baseName().substr(0, 8) + ".hra";
    // The information is stored before the replies are read, so a reply packet that cannot be read
    // does not prevent it. A service that is itself reply information does not store it again.
    if (main_.context().serviceKind != ServiceKind::ReplyInfo) storeReplyInfo();
    return readReplies();
}

// Takes the posts and subscription changes from each ".hr" file of the unpacked packet. Posts go
// into the reply list with their texts in files of their own; subscription changes wait in
// pending_ until loadOfflineConfig() applies them.
Result<void> HippoReplyDriver::readReplies() {
    // No listing counts as success with no replies, not as an error.
    std::unique_ptr<DirList> listing = unpackReplyPacket();
    if (!listing) return {};
    // A negative area count would turn into a huge limit when cast to an unsigned type, so it is
    // raised to 0 first.
    const std::size_t slots = static_cast<std::size_t>(std::max(main_.areaCount(), 0));
    bool failed = false;
    std::vector<std::string> names;
    listing->collect(names, ".hr");
    for (const std::string& name : names) {
        const std::string path = joinPath(listing->path(), name);
        std::optional<std::string> bytes = readFileBytes(path, kFileLimit);
        // A file that cannot be read and one that cannot be parsed both leave this empty and end
        // the loop in the same failure.
        std::optional<HippoReplyFile> file = bytes ? parseReplyFile(*bytes) : std::nullopt;
        if (!file) {
            failed = true;
            break;
        }
        for (HippoPost& post : file->posts) {
            std::optional<std::string> textFile =
                createReplyText(main_.context().options, post.text);
            if (!textFile) {
                failed = true;
                break;
            }
            // The values fill HippoReply by position, so their order must match its fields. The
            // text itself is not moved from, which keeps its size valid for the last field.
            appendReply({std::move(post.to), std::move(post.subject), post.replyTo,
                         std::move(post.area), post.isPrivate, std::move(post.destination),
                         *textFile, static_cast<int>(post.text.size())});
        }
        for (const HippoSubscription& s : file->subscriptions) {
            // The result 0 means that no area has this name; the change is then dropped without
            // failing the whole packet.
            int g = main_.globalAreaOfName(s.area);
            if (g == 0) continue;
            // The sign carries the direction: for area 7, a join is stored as 7 and a resignation
            // as -7. This works because 0 was ruled out above.
            int slot = s.join ? g : -g;
            // A later block about the same area replaces the earlier one.
            auto same = std::find_if(pending_.begin(), pending_.end(),
                                     [g](int p) { return std::abs(p) == g; });
            if (same != pending_.end())
                *same = slot;
            else if (pending_.size() < slots)
                pending_.push_back(slot);
        }
        // A file is deleted once its contents are taken over, and a failed deletion counts as a
        // failed read. After an earlier failure the deletion is not tried here; the cleanup below
        // deals with the directory.
        if (failed || std::remove(path.c_str()) != 0) {
            failed = true;
            break;
        }
    }
    if (failed) {
        // Changes gathered before the failure are discarded, so loadOfflineConfig() cannot apply
        // part of a packet.
        pending_.clear();
        removeDirectoryFiles(listing->path());
        return tessa::failed(errorText_ = "Could not get reply.");
    }
    rewind();
    return {};
}

std::unique_ptr<LetterHeader> HippoReplyDriver::nextLetter() {
    const HippoReply* reply = nextReply();
    if (!reply) return nullptr;
    const HippoReply& r = *reply;
    // The running number serves both as the letter's index and as its message number.
    int n = letterNumber_++;
    NetAddress address;
    // The address stays out of the header when the reply has no destination; the null pointer
    // below tells the two cases apart.
    if (r.destination) address.set(std::string_view(*r.destination));
    return std::make_unique<LetterHeader>(
        mgr_, n, "", r.to, r.subject, "", n, r.replyTo, main_.globalAreaOfName(r.areaName),
        r.isPrivate ? ATTR_PRIVATE : 0, main_.isLatin1(), r.destination ? &address : nullptr,
        std::nullopt, std::nullopt, std::nullopt, this);
}

bool HippoReplyDriver::isLatin1() {
    return main_.isLatin1();
}

// Writes the areas and their flags as an Info block in the same keyword syntax as the packet's
// data, then hands the archiver the file to store. Without a mail manager there is no archiver to
// call, so nothing is written.
void HippoReplyDriver::storeReplyInfo() {
    if (!mgr_) return;
    const HippoIndex& index = main_.index();
    std::string info =
        "Command: Info\nSystem: " + index.systemName + "\nSysOp: " + index.sysopName + "\n";
    for (std::size_t i = 0; i < index.areas.size(); ++i) {
        const int flags = main_.areaFlags(i);
        info += "Area: " + index.areas[i].name + "\n";
        std::vector<std::string> words;
        if (flags & AREA_FIXED) words.push_back("Must");
        if (flags & AREA_INTERNET) words.push_back("inet");
        // "inet" takes the place of "Net": an area with both flags gets the first word alone.
        if ((flags & AREA_NETMAIL) && !(flags & AREA_INTERNET)) words.push_back("Net");
        // The word for private mail depends on the kind of area: a netmail or Internet area says
        // "Mail", another one "Private". A private netmail area without the Internet flag thus
        // reads "Status: Net,Mail".
        if (flags & AREA_PRIVATE)
            words.push_back(flags & (AREA_NETMAIL | AREA_INTERNET) ? "Mail" : "Private");
        // An area without any of these flags gets no Status line, rather than an empty one.
        if (!words.empty()) {
            info += "Status: ";
            for (std::size_t w = 0; w < words.size(); ++w) info += (w ? "," : "") + words[w];
            info += "\n";
        }
        info += "Access: Read";
        if (!(flags & AREA_READONLY)) info += ",Write";
        if (flags & AREA_ACTIVE) info += ",Member";
        info += "\n";
    }
    info += "Lines: 0\n";
    const std::string_view infwork = main_.context().options.text(Opt::infwork);
    if (!writeReplacing(joinPath(infwork, main_.dataFileName()), info)) return;
    // The time passed on is that of the packet's own data file, not that of the copy just written
    // to the infwork directory.
    const std::string data = joinPath(main_.context().listing.path(), main_.dataFileName());
    mgr_->archiver().storeReplyInfo(fileTime(data), main_.baseName(), "hra", nullptr);
}

// Writes the Join and Resign blocks first and the Post blocks after them. All is gathered in
// memory, so a reply text that cannot be read returns false before the reply file is touched.
bool HippoReplyDriver::writeReplies() {
    std::string out;
    AreaList* areas = mgr_ ? mgr_->areaList() : nullptr;
    if (areas && areas->hasOfflineChanges()) {
        for (int g = MAIN_FIRST_AREA + main_.firstArea(); g < areas->count(); ++g) {
            // Only a change against the present state is written: Join for an inactive area marked
            // as added, Resign for an active one marked as dropped. Other combinations give no
            // block.
            const AreaHeader& area = areas->header(g);
            const char* command = !area.isActive() && area.isAdded()    ? "Join"
                                  : area.isActive() && area.isDropped() ? "Resign"
                                                                        : nullptr;
            if (!command) continue;
            appendLine(out, std::string("Command: ") + command);
            appendLine(out, "Area: " + oneLine(area.description()));
            appendLine(out, "Lines: 0");
        }
    }
    for (const HippoReply& reply : replies_) {
        std::size_t length = static_cast<std::size_t>(std::max(reply.length, 0));
        std::optional<std::string> text = readFileBytes(reply.textFile, length);
        // A text shorter than the recorded length means that the file has lost part of the reply,
        // so writing stops instead of sending a cut text.
        if (!text || text->size() < length) return false;
        // A closing line feed makes the number of line feeds equal the number of lines: "a\nb"
        // becomes "a\nb\n" and counts 2. An empty text becomes one empty line.
        if (text->empty() || text->back() != '\n') text->push_back('\n');
        appendLine(out, "Command: Post");
        appendLine(out, "Area: " + oneLine(reply.areaName));
        if (reply.isPrivate) appendLine(out, "Status: Private");
        if (reply.replyTo != 0) appendLine(out, "Reply: " + std::to_string(reply.replyTo));
        appendLine(out, "Subject: " + oneLine(reply.subject));
        appendLine(out, "To: " + oneLine(reply.to));
        if (reply.destination) appendLine(out, "Destination: " + oneLine(*reply.destination));
        std::size_t lines = static_cast<std::size_t>(std::count(text->begin(), text->end(), '\n'));
        appendLine(out, "Lines: " + std::to_string(lines));
        std::size_t start = 0;
        while (start < text->size()) {
            // The search cannot fail, because the text was made to end in a line feed; each pass
            // writes one of the lines counted above.
            std::size_t end = text->find('\n', start);
            std::string_view line(text->data() + start, end - start);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            appendLine(out, line);
            start = end + 1;
        }
    }
    return writeReplacing(main_.baseName().substr(0, 8) + ".hr", out);
}

void HippoReplyDriver::loadOfflineConfig() {
    AreaList* areas = mgr_ ? mgr_->areaList() : nullptr;
    if (!areas) return;
    // The toggles work on the current area, so the selection is moved for each change and put back
    // afterwards.
    const int saved = areas->current();
    for (int slot : pending_) {
        int g = std::abs(slot);
        // A number beyond the area list is skipped, as it cannot be selected.
        if (g >= areas->count()) continue;
        areas->setCurrent(g);
        if (slot < 0)
            areas->toggleDrop(true);
        else
            areas->toggleAdd(true);
    }
    areas->setCurrent(saved);
    // Emptying the list keeps a second call from toggling the same areas again.
    pending_.clear();
}

const std::string& HippoReplyDriver::letterText(int area, int index, LetterHeader& header) {
    // The base class fills textBuffer_ first; the encoding label is then looked for in that text.
    ReplyListDriver::letterText(area, index, header);
    markUtf8Reply(textBuffer_, header);
    return textBuffer_;
}

bool HippoReplyDriver::takesUtf8(int area) {
    return main_.hostTakesUtf8(area);
}

void HippoReplyDriver::addReply(LetterHeader& header, const std::string& textFile, int length) {
    // A UTF-8 reply carries the kludge that tells the host's tosser so.
    if (header.textEncoding().kind == TextEncoding::Kind::Utf8)
        length = labelUtf8Reply(textFile, length);
    HippoReply reply;
    reply.to = header.to();
    reply.subject = header.subject();
    reply.replyTo = header.replyTo();
    reply.isPrivate = header.isPrivate();
    AreaList* areas = mgr_ ? mgr_->areaList() : nullptr;
    if (areas) {
        // The reply's area is the one selected in the area list at the time of the call, so the
        // caller must have it selected.
        const AreaHeader& area = areas->header();
        reply.areaName = area.description();
        if (area.isNetmail()) {
            const NetAddress& a = header.address();
            std::optional<std::string> text = a.format(area.isInternet());
            // An Internet area first asks for the Internet form of the address and falls back to
            // the Fidonet form when there is none.
            if (area.isInternet() && !text) text = a.format(false);
            if (text && !text->empty()) reply.destination = *text;
        }
    }
    reply.textFile = textFile;
    reply.length = length;
    appendReply(std::move(reply));
}

}  // namespace tessa::hippo
