// The reply driver of SOUP packets.
#include "drivers/soup/soup_reply.h"

#include <cstdio>
#include <unistd.h>
#include <unordered_set>
#include <vector>

#include "app/files.h"
#include "app/options.h"
#include "app/paths.h"

#include "text/internet_header.h"

#include "core/archiver.h"
#include "core/area_list.h"
#include "core/dir_list.h"
#include "core/mail_manager.h"
#include "core/net_address.h"

#include "drivers/reply_files.h"
#include "drivers/soup/soup_areas.h"
#include "drivers/soup/soup_driver.h"
#include "drivers/soup/soup_messages.h"
#include "drivers/soup/soup_records.h"
#include "drivers/soup/soup_reply_file.h"

namespace tessa::soup {

namespace {

// Reply texts and reply message files are made of letters of a few kilobytes; LIST files of
// every newsgroup run to a few megabytes.
constexpr std::size_t REPLY_FILE_LIMIT = 256u << 20;
constexpr std::size_t LIST_FILE_LIMIT = 64u << 20;

// Changes only the bytes A to Z, whatever the locale, so other bytes of a name stay as they are.
// loadList uses the result as the key for comparing names without regard to ASCII case.
std::string lowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// The entry of LISTING called NAME: the same spelling first, else the first one equal ignoring
// case; nothing for a name that is not a plain file name.
std::optional<std::string> listedName(const DirList& listing, std::string_view name) {
    // Names taken from a packet end up in paths that are read and removed, so a name that is not
    // plain is turned away before any comparison.
    if (!isPlainName(name)) return std::nullopt;
    std::optional<std::string> found;
    // An exact match returns at once, while a match ignoring case is only remembered, since the
    // exact spelling may still follow. With the entries "replies" and "REPLIES", looking up
    // "REPLIES" gives the second; with "replies" and "Replies" it gives the first.
    for (const DirList::Entry& entry : listing.entries()) {
        if (entry.name == name) return entry.name;
        if (!found && equalNoCase(entry.name, name)) found = entry.name;
    }
    return found;
}

// Writes BYTES as the new file NAME of the current directory; whatever had that name (a link
// included) is replaced, never written through.
bool writeNewFile(const std::string& name, std::string_view bytes) {
    ::unlink(name.c_str());
    // The exclusive creation fails if the name exists again by now. The result of the unlink is
    // not looked at, because having nothing to remove is the normal case and a failed removal
    // shows up here.
    return createFileExclusive(name, bytes);
}

}  // namespace

SoupReplyDriver::SoupReplyDriver(MailManager* mgr, SoupDriver& main)
    : ReplyListDriver(mgr, main.context().options), main_(main) {}

// Sets the reply packet's name, saves the reply information, then loads the replies already
// written. A null mgr_ is allowed and gives a name without extension.
Result<void> SoupReplyDriver::open() {
    const std::string extension = mgr_ ? mgr_->archiver().typeName() : "";
    // At most 8 characters of the base name are kept: "newsgroups" with the type name "zip"
    // becomes "newsgrou.zip".
    const std::string base = main_.baseName().substr(0, 8);
    // Linux keeps a trailing dot in a name, so a packet of no known archive type gets none.
    replyPacketName_ = extension.empty() ? base : base + "." + extension;
    // A service opened from the reply information is itself that stored copy, so it is not stored
    // again.
    if (main_.context().serviceKind != ServiceKind::ReplyInfo) storeReplyInfo();
    Result<void> read = readReplies();
    // Reading the replies must not leave the position behind them, so it goes back to the start,
    // also after a failure, before nextLetter is used.
    rewind();
    return read;
}

// Unpacks the reply packet and turns each line of REPLIES into the replies of one message file.
// Every file that was read is removed afterwards; others, such as COMMANDS, stay in the directory.
// No reply packet, or one without REPLIES, is a success without replies.
Result<void> SoupReplyDriver::readReplies() {
    std::unique_ptr<DirList> listing = unpackReplyPacket();
    if (!listing) return {};
    const std::string upwork = listing->path();
    // Empties the unpack directory on an error. A text already in errorText_ is kept, because it
    // was set nearer to the cause than the general one given here.
    auto fail = [&](const char* text) {
        removeDirectoryFiles(upwork);
        if (errorText_.empty()) errorText_ = text;
        return errorText_;
    };
    std::optional<std::string> repliesName = listedName(*listing, REPLIES_FILE);
    if (!repliesName) return {};
    std::optional<std::string> bytes =
        readFileBytes(joinPath(upwork, *repliesName), REPLY_FILE_LIMIT);
    if (!bytes) return failed(fail("Could not open reply file."));
    for (const RepliesLine& line : parseRepliesFile(*bytes)) {
        // The prefix comes from the packet: only a message file of upwork itself is read and
        // removed.
        std::optional<std::string> name =
            listedName(*listing, joinExtension(line.prefix, MESSAGE_EXTENSION));
        if (!name) return failed(fail("Could not get reply."));
        const std::string path = joinPath(upwork, *name);
        if (!readMessageFile(path, line.mail, line.messageType) || std::remove(path.c_str()) != 0)
            return failed(fail("Could not get reply."));
    }
    std::remove(joinPath(upwork, *repliesName).c_str());
    return {};
}

// Splits one message file and appends a reply for each message in it, with the text put into a
// file of its own. False means that a file could not be read or created; a message file without
// letters gives true.
bool SoupReplyDriver::readMessageFile(const std::string& path, bool mail, char messageType) {
    std::optional<std::string> bytes = readFileBytes(path, REPLY_FILE_LIMIT);
    if (!bytes) return false;
    // The locators are offsets into this view, and the view points into bytes, so bytes must stay
    // unchanged until the loop ends.
    const std::string_view data(*bytes);
    // The blank index type matches no index form, so an index-only message type yields no messages
    // here.
    for (const Locator& message : scanMessageFile(data, messageType, ' ')) {
        IncomingReply in =
            parseReplyMessage(data.substr(message.offset, message.length), mail, main_.isLatin1());
        // The text file comes first: if it cannot be made, no reply is appended that would name a
        // missing file.
        std::optional<std::string> textFile = newTextFile(mail, in.text);
        if (!textFile) return false;
        SoupReply reply;
        reply.from = std::move(in.from);
        reply.to = std::move(in.to);
        reply.subject = std::move(in.subject);
        reply.date = std::move(in.date);
        reply.references = std::move(in.references);
        reply.newsgroups = std::move(in.newsgroups);
        reply.address = std::move(in.address);
        // A mail reply is known by its address, so one read back without a To address keeps
        // an empty one.
        if (mail && !reply.address) reply.address = std::string();
        reply.latin1 = in.latin1;
        reply.utf8 = in.utf8;
        reply.textFile = std::move(*textFile);
        reply.length = static_cast<int>(std::min<std::size_t>(in.text.size(), INT32_MAX));
        appendReply(std::move(reply));
    }
    return true;
}

// Creates a new file for a reply text in the work directory, or in the current one when the option
// is unset, and returns its path. Names run from "mail.000" or "news.000" to ".999", with one
// counter shared by both kinds.
std::optional<std::string> SoupReplyDriver::newTextFile(bool mail, std::string_view text) {
    const char* work = main_.context().options.get(Opt::work);
    const std::string directory = work ? work : ".";
    // The counter goes on from the last call and wraps at 1000, so 1000 attempts try each number
    // once before giving up.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        char name[16];
        std::snprintf(name, sizeof name, "%s.%03d", mail ? "mail" : "news", fileCounter_++ % 1000);
        const std::string path = joinPath(directory, name);
        if (::access(path.c_str(), F_OK) == 0) continue;
        if (createFileExclusive(path, text)) return path;
        // Creation failed. If the name exists now, something else took it since the check above
        // and the next number is tried; if it does not, the directory cannot be written and
        // further numbers would not help.
        if (::access(path.c_str(), F_OK) != 0) return std::nullopt;
    }
    return std::nullopt;
}

std::unique_ptr<AreaHeader> SoupReplyDriver::nextArea() {
    return makeReplyArea("SOUP Replies");
}

// Finds the main driver's area for a reply, as a driver-local number, or -1 when there is none.
int SoupReplyDriver::areaOf(const SoupReply& reply) const {
    if (reply.newsgroups) {
        // Only the first newsgroup counts: "comp.lang.c,comp.std.c" looks up "comp.lang.c".
        // Without a comma, find gives npos and substr keeps the whole string.
        std::string_view groups(*reply.newsgroups);
        int area = main_.findAreaByName(groups.substr(0, groups.find(',')));
        if (area >= 0) return area;
    }
    // Reached by mail replies and by news replies whose first group is not in the area table. A
    // present address, even an empty one, means mail.
    return main_.findAreaByKind(reply.address.has_value());
}

std::unique_ptr<LetterHeader> SoupReplyDriver::nextLetter() {
    const SoupReply* next = nextReply();
    if (!next) return nullptr;
    const SoupReply& reply = *next;
    const int n = letterNumber_++;
    const int local = areaOf(reply);
    // The main driver numbers its areas from 0, while headers carry numbers shifted by
    // MAIN_FIRST_AREA. A reply without a matching area is shown under the reply area itself.
    const int area = local >= 0 ? local + MAIN_FIRST_AREA : REPLY_AREA;
    NetAddress address;
    if (reply.address) address.set(std::string_view(*reply.address));
    auto header = std::make_unique<LetterHeader>(
        mgr_, n, reply.from, reply.to, reply.subject, reply.date, n, 0, area,
        reply.address ? ATTR_PRIVATE : 0, reply.latin1, reply.address ? &address : nullptr,
        std::nullopt, reply.newsgroups, reply.references, this);
    if (reply.utf8) header->setTextEncoding(TextEncoding::utf8(reply.latin1));
    return header;
}

bool SoupReplyDriver::isLatin1() {
    return main_.isLatin1();
}

// Copies AREAS, COMMANDS and LIST into the infwork directory and hands them to the archiver, along
// with empty entries for the message and index files. Does nothing without a manager or that
// directory.
void SoupReplyDriver::storeReplyInfo() {
    const char* infwork = main_.context().options.get(Opt::infwork);
    if (!mgr_ || !infwork) return;
    const DirList& listing = main_.listing();
    std::time_t areasTime = 0;
    bool stored = false;
    bool ok = true;
    std::vector<CollectionEntry> emptyAreas;
    for (const DirList::Entry& entry : listing.entries()) {
        const std::string source = joinPath(listing.path(), entry.name);
        const std::string target = joinPath(infwork, entry.name);
        // Only the first entry that equals AREAS ignoring case is taken, and its time is the one
        // passed to the archiver. Once a copy has failed, ok stays false and the later copies are
        // skipped.
        if (!stored && equalNoCase(entry.name, AREAS_FILE)) {
            areasTime = entry.time;
            stored = true;
            ok = ok && copyFile(source, target) == 0;
        } else if (matchesPattern(entry.name, ".MSG") || matchesPattern(entry.name, ".IDX")) {
            // Opened from the reply information, every area is there, with no letters: an empty
            // entry each, with no file made for it.
            emptyAreas.push_back({entry.name, 0, std::string()});
        } else if (equalNoCase(entry.name, COMMANDS_FILE) || equalNoCase(entry.name, LIST_FILE)) {
            ok = ok && copyFile(source, target) == 0;
        }
    }
    // Without AREAS, or with a copy missing, the information would be incomplete, so the directory
    // is emptied and nothing is stored.
    if (!stored || !ok) {
        removeDirectoryFiles(infwork);
        return;
    }
    mgr_->archiver().storeReplyInfo(areasTime, main_.baseName(), mgr_->archiver().typeName(),
                                    nullptr, emptyAreas);
}

// Makes a reply from a header just composed. The date is the present time, not the header's.
void SoupReplyDriver::addReply(LetterHeader& header, const std::string& textFile, int length) {
    SoupReply reply;
    reply.from = header.from();
    reply.subject = header.subject();
    reply.references = header.references();
    reply.date = rfc822Date();
    reply.latin1 = true;
    reply.utf8 = header.textEncoding().kind == TextEncoding::Kind::Utf8;
    reply.textFile = textFile;
    reply.length = length;
    const AreaList* areas = mgr_ ? mgr_->areaList() : nullptr;
    // The kind decides which optional field is set, and that field is what later tells mail from
    // news in areaOf, nextLetter and writeReplies.
    const bool mail =
        areas ? areas->hasFlag(AREA_NETMAIL) : main_.areaIsMail(header.area() - MAIN_FIRST_AREA);
    if (mail) {
        reply.to = header.to();
        // The fallback to an empty string keeps the address present when it cannot be formatted;
        // without it the reply would be taken for news.
        reply.address = header.address().format(true).value_or("");
    } else {
        // In a news area the composition puts the newsgroups into the To field.
        reply.newsgroups = header.to();
    }
    appendReply(std::move(reply));
}

// Writes one message file per reply, then REPLIES, then COMMANDS if the area list has offline
// changes. All go into the current directory, so the caller must have changed to the right one.
bool SoupReplyDriver::writeReplies() {
    const char* body = main_.context().options.get(Opt::MIMEBody);
    const bool qp = body && (body[0] == 'Q' || body[0] == 'q');
    std::string repliesFile;
    for (std::size_t i = 0; i < replies_.size(); ++i) {
        const SoupReply& reply = replies_[i];
        std::optional<std::string> text = readFileBytes(reply.textFile, REPLY_FILE_LIMIT);
        if (!text) return false;
        // The position in the list numbers both the message file and its REPLIES line, which keeps
        // the two together: reply 0 gets the prefix "R0000000".
        const int n = static_cast<int>(i);
        OutgoingReply out;
        out.mail = reply.address.has_value();
        out.from = reply.from;
        out.to = out.mail ? reply.to : reply.newsgroups.value_or("");
        out.subject = reply.subject;
        out.date = reply.date;
        out.references = reply.references;
        out.address = reply.address.value_or("");
        out.utf8 = reply.utf8;
        std::optional<std::string> message =
            replyMessageFile(main_.context().options, out, n, *text, qp);
        if (!message || !writeNewFile(joinExtension(replyPrefix(n), MESSAGE_EXTENSION), *message))
            return false;
        repliesFile += repliesLine(n, out.mail);
    }
    // REPLIES is written after all message files, so it names only files that exist. Without
    // replies there is no such file.
    if (!replies_.empty() && !writeNewFile(REPLIES_FILE, repliesFile)) return false;
    const AreaList* areas = mgr_ ? mgr_->areaList() : nullptr;
    return !(areas && areas->hasOfflineChanges()) || writeCommands();
}

// Writes the subscription changes as lines of COMMANDS. It uses mgr_ and its area list unchecked;
// writeReplies calls it only when both are there.
bool SoupReplyDriver::writeCommands() {
    const AreaList& areas = *mgr_->areaList();
    std::string lines;
    for (int g = main_.firstArea() + MAIN_FIRST_AREA; g < areas.count(); ++g) {
        // The pseudo-area only records that the typed-in list changed.
        if (main_.isSubscriptionArea(g - MAIN_FIRST_AREA)) continue;
        const AreaHeader& area = areas.header(g);
        // Only a real change gives a line: an inactive area that was added, or an active one that
        // was dropped.
        if (!area.isActive() && area.isAdded())
            lines += "subscribe " + area.description() + "\n";
        else if (area.isActive() && area.isDropped())
            lines += "unsubscribe " + area.description() + "\n";
    }
    for (const Subscription& entry : manual_)
        if (entry.selected) lines += "subscribe " + entry.name + "\n";
    for (const Subscription& entry : list_)
        if (entry.selected) lines += "subscribe " + entry.name + "\n";
    if (writeNewFile(COMMANDS_FILE, lines)) return true;
    // Leaves no partly written COMMANDS behind to be packed as if it were whole.
    std::remove(COMMANDS_FILE);
    return false;
}

// The reverse of writeCommands: reads COMMANDS from the upwork directory and sets the same marks
// again in the area list and in manual_.
void SoupReplyDriver::loadOfflineConfig() {
    AreaList* areas = mgr_ ? mgr_->areaList() : nullptr;
    const char* upwork = main_.context().options.get(Opt::upwork);
    if (!areas || !upwork) return;
    DirList listing(upwork);
    std::optional<std::string> name = listedName(listing, COMMANDS_FILE);
    if (!name) return;
    const std::string path = joinPath(upwork, *name);
    std::optional<std::string> bytes = readFileBytes(path, REPLY_FILE_LIMIT);
    // The file is removed even if it could not be read; its contents are already in memory when
    // they are parsed.
    std::remove(path.c_str());
    if (!bytes) return;
    // The toggles take no area number and work on the current area, so that is moved for each
    // command and put back at the end.
    const int saved = areas->current();
    for (const SubscriptionCommand& command : parseSubscriptionCommands(*bytes)) {
        const int area = main_.findAreaByName(command.name);
        if (area >= 0) {
            areas->setCurrent(area + MAIN_FIRST_AREA);
            if (equalNoCase(command.command, "subscribe"))
                areas->toggleAdd(true);
            else if (equalNoCase(command.command, "unsubscribe"))
                areas->toggleDrop(true);
        } else if (equalNoCase(command.command, "subscribe")) {
            // A group without an area becomes a typed-in subscription; the index 0 is ignored
            // because a name is given. An "unsubscribe" for an unknown group has nothing to act on
            // and is passed over.
            setExtraSubscription(0, true, command.name.c_str());
        }
    }
    areas->setCurrent(saved);
}

void SoupReplyDriver::loadList() {
    // Set before anything can fail, so a missing or unreadable LIST is not looked for again at
    // each request for the count.
    listLoaded_ = true;
    std::optional<std::string> name = listedName(main_.listing(), LIST_FILE);
    if (!name) return;
    std::optional<std::string> bytes =
        readFileBytes(joinPath(main_.listing().path(), *name), LIST_FILE_LIMIT);
    if (!bytes) return;
    std::unordered_set<std::string> areaNames;
    for (int a = main_.firstArea(); a < main_.areaTableSize(); ++a)
        areaNames.insert(lowerAscii(main_.areaName(a)));
    std::unordered_set<std::string> manualNames;
    for (const Subscription& entry : manual_) manualNames.insert(entry.name);
    for (std::string& group : parseList(*bytes)) {
        // Leaves out groups that have an area already, ignoring ASCII case, and those typed in
        // with exactly the same spelling, so that they are not offered twice.
        if (areaNames.count(lowerAscii(group)) || manualNames.count(group)) continue;
        list_.push_back({std::move(group), false});
    }
}

// Uses inOut both ways. Given -1 it returns no name and sets the number of entries; given an index
// it returns the name and sets 1 or 0 for selected. Any other value gives 0 and no name. LIST is
// loaded only by the -1 call, so the count has to be asked for first.
std::optional<std::string> SoupReplyDriver::extraSubscription(int& inOut) {
    if (inOut == -1) {
        if (!listLoaded_) loadList();
        inOut = static_cast<int>(manual_.size() + list_.size());
        return std::nullopt;
    }
    if (inOut < 0) {
        inOut = 0;
        return std::nullopt;
    }
    const auto n = static_cast<std::size_t>(inOut);
    if (n < manual_.size()) {
        inOut = manual_[n].selected ? 1 : 0;
        return manual_[n].name;
    }
    // The indexes of list_ follow those of manual_: with 2 typed-in names, index 3 is list_[1].
    // The subtraction cannot wrap, since n is at least manual_.size() here.
    if (n - manual_.size() < list_.size()) {
        const Subscription& entry = list_[n - manual_.size()];
        inOut = entry.selected ? 1 : 0;
        return entry.name;
    }
    inOut = 0;
    return std::nullopt;
}

// With a name, appends a typed-in subscription and ignores n; without one, sets the selection of
// entry n, numbered as in extraSubscription. An index out of range changes no entry.
void SoupReplyDriver::setExtraSubscription(int n, bool selected, const char* name) {
    AreaList* areas = mgr_ ? mgr_->areaList() : nullptr;
    const int pseudo = main_.firstArea();
    // Marks the pseudo-area, when the packet has one, to record the change. The current area is
    // restored, which loadOfflineConfig relies on while it walks through its own commands.
    if (areas && main_.isSubscriptionArea(pseudo)) {
        const int saved = areas->current();
        areas->setCurrent(pseudo + MAIN_FIRST_AREA);
        areas->toggleDrop(true);
        areas->setCurrent(saved);
    }
    if (name) {
        manual_.push_back({name, selected});
        return;
    }
    if (n < 0) return;
    const auto index = static_cast<std::size_t>(n);
    if (index < manual_.size())
        manual_[index].selected = selected;
    else if (index - manual_.size() < list_.size())
        list_[index - manual_.size()].selected = selected;
}

}  // namespace tessa::soup
