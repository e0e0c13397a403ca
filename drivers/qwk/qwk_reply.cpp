// The reply driver of QWK and QWKE packets.
#include "drivers/qwk/qwk_reply.h"

#include <cstdio>
#include <ctime>
#include <sys/stat.h>

#include "app/files.h"
#include "app/options.h"
#include "app/paths.h"
#include "app/text_utils.h"

#include "text/charset.h"

#include "core/archiver.h"
#include "core/area_list.h"
#include "core/dir_list.h"
#include "core/mail_manager.h"
#include "core/net_address.h"

#include "drivers/file_bytes.h"
#include "drivers/qwk/qwk_control.h"
#include "drivers/qwk/qwk_driver.h"
#include "drivers/qwk/qwk_headers.h"
#include "drivers/qwk/qwk_message.h"
#include "drivers/qwk/qwk_records.h"
#include "drivers/qwk/qwk_reply_file.h"
#include "drivers/qwk/qwk_text.h"

namespace tessa::qwk {

namespace {

// Reply message files are made of letters of a few kilobytes; more is no reply file.
constexpr std::size_t REPLY_FILE_LIMIT = 256u << 20;

// Gives local time such as "01-31-24 09:05", the shape replyBlocks cuts into the date and time
// fields of the header block.
std::string nowText() {
    std::time_t now = std::time(nullptr);
    char text[32];
    std::strftime(text, sizeof text, "%m-%d-%y %H:%M", std::localtime(&now));
    return text;
}

bool sameNoCase(std::string_view a, std::string_view b) {
    return equalsNoCase(a, b);
}

std::optional<std::string> readTextFile(const std::string& path) {
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file) return std::nullopt;
    return readWhole(file.get(), REPLY_FILE_LIMIT);
}

// A short count is a failure; empty input succeeds, as 0 bytes written equals a size of 0.
bool writeAll(std::FILE* out, std::string_view bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
}

}  // namespace

// The base is built before main_, so it takes its options from the parameter. The driver keeps a
// reference, so main must outlive it.
QwkReplyDriver::QwkReplyDriver(MailManager* mgr, QwkDriver& main)
    : ReplyListDriver(mgr, main.context().options), main_(main) {}

// The cut comes before the case change: a base name "mybbsname" gives "MYBBSNAM". The packet and
// the message file inside it both take their names from here.
std::string QwkReplyDriver::fileBase() const {
    std::string base = main_.baseName().substr(0, 8);
    upperCase(base);
    return base;
}

// The packet name is set before anything is unpacked, and storeReplyPacket uses it again later. A
// service that is itself a ReplyInfo stores no further reply info. The list is rewound even when
// reading failed, and the error is returned afterwards.
Result<void> QwkReplyDriver::open() {
    replyPacketName_ = fileBase() + ".REP";
    if (main_.context().serviceKind != ServiceKind::ReplyInfo) storeReplyInfo();
    Result<void> read = readReplies();
    rewind();
    return read;
}

// Turns the unpacked message file into replies, each with its text in a file of its own. A null
// listing counts as success with nothing added. Later failures go through fail, so the list is
// read whole or left empty.
Result<void> QwkReplyDriver::readReplies() {
    std::unique_ptr<DirList> listing = unpackReplyPacket();
    if (!listing) return {};
    const std::string upwork = listing->path();
    // Drops the replies appended so far as well as the unpacked files, so that a failure at the
    // third letter does not leave the first two in the list.
    auto fail = [&](const char* text) {
        clearReplies();
        removeDirectoryFiles(upwork);
        errorText_ = text;
        return errorText_;
    };
    const char* found = listing->find(".msg");
    std::string name = found ? found : "";
    FilePtr file = found ? listing->open(name, "rb") : nullptr;
    std::optional<std::string> data = file ? readWhole(file.get(), REPLY_FILE_LIMIT) : std::nullopt;
    // Closed here because both the error path and the normal end delete the file.
    file.reset();
    if (!data) return failed(fail("Could not open reply file."));
    std::optional<std::vector<ReplyRecord>> records = parseReplyFile(*data);
    if (!records) return failed(fail("Could not get reply."));
    // Some BBS tools give the full names and subjects only in HEADERS.DAT.
    const char* headersName = listing->find("headers.dat");
    const std::string headersFile = headersName ? headersName : "";
    FilePtr headersStream = headersName ? listing->open(headersFile, "rb") : nullptr;
    std::optional<std::string> headersData =
        headersStream ? readWhole(headersStream.get(), REPLY_FILE_LIMIT) : std::nullopt;
    headersStream.reset();
    const std::vector<ExtraHeader> extraHeaders =
        headersData ? parseHeadersDat(*headersData, true) : std::vector<ExtraHeader>();
    // One CR LF anywhere decides for the whole file; writeReply passes the flag on when it builds
    // sections. Without a HEADERS.DAT the flag is false.
    headersCrLf_ = headersData && headersData->find("\r\n") != std::string::npos;

    // Later sources override earlier ones: first the fields of the header block, then the
    // HEADERS.DAT section, then the lines at the top of the text.
    for (ReplyRecord& record : *records) {
        QwkReply reply;
        reply.from = record.from;
        reply.to = record.to;
        reply.subject = record.subject;
        reply.date = record.date;
        reply.replyTo = record.replyTo;
        reply.conference = record.conference;
        reply.isPrivate = record.isPrivate;
        // A section belongs to the letter whose header block starts at the offset it names, so
        // headerOffset must still be the position in the file just read.
        if (const ExtraHeader* extra = findExtraHeader(extraHeaders, record.headerOffset)) {
            if (extra->sender) reply.from = extra->sender->substr(0, EXT_NAME_MAX);
            if (extra->to) reply.to = extra->to->substr(0, EXT_NAME_MAX);
            if (extra->subject) reply.subject = extra->subject->substr(0, EXT_SUBJECT_MAX);
            reply.headerLines = extra->lines;
            reply.utf8 = extra->utf8;
        }
        std::string text = std::move(record.text);
        if (!main_.isQwke()) {
            // Plain QWK: only lines that continue the header block's cut fields are ours.
            HeaderView block(std::string_view(*data).substr(record.headerOffset, BLOCK_SIZE));
            ExtendedLines ext = readExtendedLines(text, &block);
            if (ext.to) reply.to = *ext.to;
            if (ext.from) reply.from = *ext.from;
            if (ext.subject) reply.subject = *ext.subject;
            // The lines are cut from the text because writeReply makes them again from the fields;
            // left in, they would be doubled with each save.
            text.erase(0, ext.consumed);
        } else {
            std::string to = reply.to;
            cleanText(to);
            // Tested before the lines of the text are read, because the answer decides whether a
            // "To:" line holds an e-mail address or just the full name.
            const bool internet = sameNoCase(to, "INTERNET");
            // The counterpart of writeReply, which puts '@' and the Fidonet address in the subject
            // field and the real subject in a "Subject:" line. That line, when present, replaces
            // the subject below.
            if (reply.subject.starts_with('@')) reply.addressText = reply.subject.substr(1);
            ExtendedLines ext = readExtendedLines(text, nullptr);
            if (ext.to) {
                if (internet) {
                    reply.addressText = *ext.to;
                    reply.to = "INTERNET";
                } else {
                    reply.to = *ext.to;
                }
            }
            if (ext.from) reply.from = *ext.from;
            if (ext.subject) reply.subject = *ext.subject;
            text.erase(0, ext.consumed);
        }
        std::optional<std::string> path = newTextFile(reply.conference, text);
        if (!path) return failed(fail("Could not get reply."));
        reply.textFile = *path;
        // Measured after the extended lines are cut, so it matches the bytes written to the text
        // file.
        reply.length = static_cast<int>(text.size());
        appendReply(std::move(reply));
    }
    std::remove(joinPath(upwork, name).c_str());
    // HEADERS.DAT describes the letters of the file just read by their offsets; the replies keep
    // their sections, and writeReplies places them at the offsets of the new file.
    if (!headersFile.empty()) std::remove(joinPath(upwork, headersFile).c_str());
    return {};
}

// The conference is the stem and the counter the suffix: conference 12 with the counter at 1 gives
// "12.001". The counter is passed by reference and moves on with each name tried. Without a work
// option the file goes to the current directory.
std::optional<std::string> QwkReplyDriver::newTextFile(long conference, const std::string& text) {
    const char* work = main_.context().options.get(Opt::work);
    return createNumberedFile(work ? work : ".", std::to_string(conference), fileCounter_, text);
}

std::unique_ptr<AreaHeader> QwkReplyDriver::nextArea() {
    return makeReplyArea(main_.isQwke() ? "QWKE Replies" : "QWK Replies");
}

// The main driver counts its areas from 0, while the area list puts them from MAIN_FIRST_AREA on;
// addReply and writeControlLetters subtract the same constant to go back.
int QwkReplyDriver::globalArea(long conference) const {
    std::optional<int> area = main_.areaOfConference(conference);
    return area ? *area + MAIN_FIRST_AREA : REPLY_AREA;
}

// Builds the header of the next reply, or returns null when the list is at its end. The letter
// keeps the area number of its conference, not that of the reply area, unless the conference is
// unknown.
std::unique_ptr<LetterHeader> QwkReplyDriver::nextLetter() {
    const QwkReply* next = nextReply();
    if (!next) return nullptr;
    const QwkReply& reply = *next;
    const int n = letterNumber_++;
    const int area = globalArea(reply.conference);
    // REPLY_AREA stands for an unknown conference and has no counterpart in the main driver, so
    // the flags are looked up only for a conference that was found.
    const bool latin1 =
        area != REPLY_AREA && (main_.areaFlags(area - MAIN_FIRST_AREA) & AREA_LATIN1) != 0;
    NetAddress address;
    if (reply.addressText) address.set(std::string_view(*reply.addressText));
    auto header = std::make_unique<LetterHeader>(
        mgr_, n, reply.from, reply.to, reply.subject, reply.date, n, reply.replyTo, area,
        reply.isPrivate ? ATTR_PRIVATE : 0, latin1, reply.addressText ? &address : nullptr,
        std::nullopt, std::nullopt, std::nullopt, this);
    if (reply.utf8) header->setTextEncoding(TextEncoding::utf8(latin1));
    return header;
}

// The base call comes first because the later steps work on textBuffer_. Control lines are marked
// before the charset search, which is given \x01 as their mark. The flag goes in with the header's
// value, and what the search leaves in it is stored back.
const std::string& QwkReplyDriver::letterText(int area, int index, LetterHeader& header) {
    ReplyListDriver::letterText(area, index, header);
    markControlLines(textBuffer_);
    bool latin1 = header.latin1();
    findCharsetKludge(textBuffer_, '\x01', latin1);
    header.setLatin1(latin1);
    return textBuffer_;
}

// The area is ignored: the answer holds for the host as a whole.
bool QwkReplyDriver::takesUtf8(int) {
    return main_.hostTakesUtf8();
}

bool QwkReplyDriver::isLatin1() {
    return main_.isLatin1();
}

// Collects in the infwork directory the control files of the current packet and hands them to the
// archiver as reply info. Without a manager or that directory it does nothing.
void QwkReplyDriver::storeReplyInfo() {
    const char* infwork = main_.context().options.get(Opt::infwork);
    if (!mgr_ || !infwork) return;
    const DirList& listing = main_.listing();
    std::time_t controlTime = 0;
    bool copied = true;
    // Copies the first entry that matches and stops there. The flag copied never returns to true
    // once false, so later copies are skipped after a failure. A missing file counts as a failure
    // only when it is required.
    auto copy = [&](std::string_view pattern, bool required) {
        for (const DirList::Entry& entry : listing.entries()) {
            if (!matchesPattern(entry.name, pattern)) continue;
            if (pattern == "control.dat") controlTime = entry.time;
            copied = copied && copyFile(joinPath(listing.path(), entry.name),
                                        joinPath(infwork, entry.name)) == 0;
            return;
        }
        copied = copied && !required;
    };
    copy("control.dat", true);
    if (main_.isQwke()) copy("toreader.ext", true);
    // door.id says whether the door takes control letters, so it travels in both modes.
    copy("door.id", false);
    // The messages.dat here is merely touched, with no letters copied into it. If any step failed,
    // the directory is emptied and the archiver is not called, so an incomplete set is not stored.
    if (!copied || !touchFile(infwork, "messages.dat")) {
        removeDirectoryFiles(infwork);
        return;
    }
    mgr_->archiver().storeReplyInfo(controlTime, main_.baseName(), "REP", nullptr);
}

bool QwkReplyDriver::storeReplyPacket() {
    // A packet an earlier version wrote in lower case is replaced under the name hosts expect.
    const char* directory = main_.context().options.get(Opt::reply);
    if (directory && isPlainName(replyPacketName_)) {
        const std::string wanted = joinPath(directory, replyPacketName_);
        const std::string found = replyPacketPath();
        struct stat st;
        // lstat looks at the entry itself, so a symbolic link is not renamed. The result of the
        // rename is not checked; the base store runs either way.
        if (found != wanted && ::lstat(found.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            std::rename(found.c_str(), wanted.c_str());
    }
    return ReplyListDriver::storeReplyPacket();
}

// Makes a reply from a letter just written. Only the path of the text is kept; the file is read
// when writeReply runs, so it must stay in place until then.
void QwkReplyDriver::addReply(LetterHeader& header, const std::string& textFile, int length) {
    QwkReply reply;
    reply.from = header.from().substr(0, EXT_NAME_MAX);
    reply.to = header.to().substr(0, EXT_NAME_MAX);
    reply.subject = header.subject().substr(0, EXT_SUBJECT_MAX);
    reply.date = nowText();
    reply.replyTo = header.replyTo();
    const int local = header.area() - MAIN_FIRST_AREA;
    // A negative number from the main driver becomes conference 0, as the header block holds
    // unsigned values.
    reply.conference = std::max(0L, main_.conferenceNumber(local));
    reply.length = length;
    reply.isPrivate = header.isPrivate();
    const int flags = main_.areaFlags(local);
    // An address is kept for netmail areas alone. Its presence later makes writeReply use the
    // Fidonet or e-mail form of the header.
    if (flags & AREA_NETMAIL) {
        if (std::optional<std::string> address =
                header.address().format((flags & AREA_INTERNET) != 0))
            reply.addressText = *address;
    }
    reply.textFile = textFile;
    reply.utf8 = header.textEncoding().kind == TextEncoding::Kind::Utf8;
    appendReply(std::move(reply));
}

// Writes the message file and, if any reply has a section, HEADERS.DAT. Both names are relative,
// so the files go to the current directory. The offline configuration comes first because in plain
// QWK it changes replies_, which the loop then writes.
bool QwkReplyDriver::writeReplies() {
    if (!writeOfflineConfig()) return false;
    const std::string name = fileBase() + ".MSG";
    FilePtr out(std::fopen(name.c_str(), "wb"));
    if (!out) return false;
    bool ok = writeAll(out.get(), replyBanner(main_.baseName().substr(0, 8)));
    // The banner fills block 0, so the first letter starts at 128. If it takes two blocks, the
    // next one starts at 384.
    std::uint64_t offset = BLOCK_SIZE;
    std::string headers;
    for (QwkReply& reply : replies_) {
        if (!ok) break;
        ok = writeReply(out.get(), reply, offset, headers);
    }
    // fclose stands before ok so that the file is closed after a failed write too, and its own
    // result counts because buffered bytes may fail only now. release keeps FilePtr from closing
    // it again.
    ok = std::fclose(out.release()) == 0 && ok;
    if (!ok || headers.empty()) return ok;
    FilePtr headersOut(std::fopen("HEADERS.DAT", "wb"));
    ok = headersOut && writeAll(headersOut.get(), headers);
    return headersOut && std::fclose(headersOut.release()) == 0 && ok;
}

// Writes one letter and returns false if its text file cannot be read or the output fails, which
// ends the whole save. A reply without a text file is written with an empty text.
bool QwkReplyDriver::writeReply(std::FILE* out, QwkReply& reply, std::uint64_t& offset,
                                std::string& headers) {
    std::string text;
    if (!reply.textFile.empty()) {
        std::optional<std::string> body = readTextFile(reply.textFile);
        if (!body) return false;
        text = std::move(*body);
    }
    // The recipient exists twice: this one is for the "To:" line and the HEADERS.DAT section,
    // toField for the header block. They differ for e-mail, where the block says INTERNET and the
    // line carries the address.
    std::string recipient = reply.to;
    std::string subjectField = reply.subject;
    std::string toField = reply.to;
    bool toEmail = false;
    bool toFidonet = false;
    if (reply.addressText) {
        NetAddress address;
        address.set(std::string_view(*reply.addressText));
        // A numeric address is Fidonet and takes over the subject field; any other is treated as
        // e-mail and takes over the recipient field.
        toFidonet = address.isNumeric();
        toEmail = !toFidonet;
        if (toEmail) recipient = reply.addressText->substr(0, EXT_NAME_MAX);
        if (toFidonet)
            subjectField = "@" + *address.format(false);
        else
            toField = "INTERNET";
    }
    // Fields that do not fit the header block travel in full in lines at the top of the text,
    // in plain QWK too: hosts that do not know the lines show them as text.
    std::string lines;
    // An e-mail address needs this line even when short, because the block holds only INTERNET.
    // Likewise the subject line is forced for Fidonet, whose address occupies the subject field.
    if (recipient.size() > HDR_NAME_SIZE || toEmail) lines += "To: " + recipient + "\n";
    if (reply.from.size() > HDR_NAME_SIZE) lines += "From: " + reply.from + "\n";
    if (reply.subject.size() > HDR_NAME_SIZE || toFidonet)
        lines += "Subject: " + reply.subject + "\n";
    if (!lines.empty()) text = lines + "\n" + text;
    // The fields are views into the strings above and into reply, so these must stay unchanged
    // until replyBlocks has returned.
    ReplyFields fields;
    fields.isPrivate = reply.isPrivate;
    fields.conference = static_cast<unsigned>(reply.conference);
    fields.date = reply.date;
    fields.to = toField;
    fields.from = reply.from;
    fields.subject = subjectField;
    fields.replyTo = reply.replyTo;
    const std::string blocks = replyBlocks(fields, text);
    if (!writeAll(out, blocks)) return false;
    // Lines kept from a packet made elsewhere take precedence; new ones are made only for a UTF-8
    // reply that has none.
    std::vector<std::string> headerLines = reply.headerLines;
    if (reply.utf8 && headerLines.empty()) {
        // The host learns from HEADERS.DAT that the text and the fields are UTF-8; the fields
        // go there whole, as the header block may cut a character.
        headerLines = {"Utf8: true", "Sender: " + reply.from, "To: " + recipient,
                       "Subject: " + reply.subject};
    }
    // Uses the offset before it is moved on, as the section must name the start of this letter's
    // header block.
    if (!headerLines.empty()) headers += headersSection(offset, headerLines, headersCrLf_);
    offset += blocks.size();
    // Leaves the reply in memory as readReplies would give it back: INTERNET as the name, the
    // address in addressText.
    if (toEmail) reply.to = "INTERNET";
    return true;
}

// Plain QWK reports success even when there are no control letters to make. QWKE writes its file
// only if the area list has changes, and having none is success too.
bool QwkReplyDriver::writeOfflineConfig() {
    if (!main_.isQwke()) {
        writeControlLetters();
        return true;
    }
    const AreaList* areas = mgr_ ? mgr_->areaList() : nullptr;
    return !(areas && areas->hasOfflineChanges()) || writeDoorFile();
}

// Needs a manager with an area list, which writeOfflineConfig has checked. Marks that would change
// nothing, such as add on an active area, are left out. Dropping area 12 gives "AREA 12 D";
// loadOfflineConfig tells the two kinds apart by the upper-case D.
bool QwkReplyDriver::writeDoorFile() {
    const AreaList& areas = *mgr_->areaList();
    std::string lines;
    for (int g = MAIN_FIRST_AREA; g < areas.count(); ++g) {
        const AreaHeader& area = areas.header(g);
        if (area.isPersonal()) continue;
        if (area.isAdded() && !area.isActive())
            lines += "AREA " + area.areaNumberText() + " a\r\n";
        else if (area.isDropped() && area.isActive())
            lines += "AREA " + area.areaNumberText() + " D\r\n";
    }
    FilePtr out(std::fopen("TODOOR.EXT", "wb"));
    bool ok = out && writeAll(out.get(), lines);
    ok = out && std::fclose(out.release()) == 0 && ok;
    // A partly written file is deleted so that it cannot be packed as if it were complete.
    if (!ok) std::remove("TODOOR.EXT");
    return ok;
}

void QwkReplyDriver::writeControlLetters() {
    AreaList* areas = mgr_ ? mgr_->areaList() : nullptr;
    const std::string user(main_.context().options.text(Opt::LoginName));
    const std::string& door = main_.controlName();
    if (!areas || door.empty()) return;
    // Control letters are made afresh from the area marks each time, so saving twice does
    // not send them twice.
    for (std::size_t i = replies_.size(); i-- > 0;) {
        const QwkReply& reply = replies_[i];
        if (sameNoCase(reply.from, user) && sameNoCase(reply.to, door) &&
            (sameNoCase(reply.subject, "ADD") || sameNoCase(reply.subject, "DROP")))
            deleteReply(static_cast<int>(i) + 1);
    }
    for (int g = MAIN_FIRST_AREA; g < areas->count(); ++g) {
        const AreaHeader& area = areas->header(g);
        if (area.isPersonal()) continue;
        const bool add = area.isAdded() && !area.isActive();
        const bool drop = area.isDropped() && area.isActive();
        if (!add && !drop) continue;
        QwkReply reply;
        reply.from = user.substr(0, EXT_NAME_MAX);
        reply.to = door;
        reply.subject = add ? "ADD" : "DROP";
        // The letter is filed in the conference it is about, which is how loadOfflineConfig knows
        // the area again. Its date and text file stay empty.
        reply.conference = std::max(0L, main_.conferenceNumber(g - MAIN_FIRST_AREA));
        appendReply(std::move(reply));
    }
    areas->refreshReplyArea();
}

void QwkReplyDriver::loadOfflineConfig() {
    AreaList* areas = mgr_ ? mgr_->areaList() : nullptr;
    if (!areas) return;
    const int saved = areas->current();
    // The toggles act on the current area, so it is moved to each one in turn and put back at the
    // end. Conferences missing from the packet are passed over.
    auto toggle = [&](long conference, bool drop) {
        std::optional<int> area = main_.areaOfConference(conference);
        if (!area) return;
        areas->setCurrent(*area + MAIN_FIRST_AREA);
        if (drop)
            areas->toggleDrop(true);
        else
            areas->toggleAdd(true);
    };
    if (main_.isQwke()) {
        const char* upwork = main_.context().options.get(Opt::upwork);
        if (!upwork) return;
        DirList listing(upwork);
        const char* name = listing.find("todoor.ext");
        FilePtr file = name ? listing.open(name, "rb") : nullptr;
        std::optional<std::string> data =
            file ? readWhole(file.get(), REPLY_FILE_LIMIT) : std::nullopt;
        file.reset();
        if (data) {
            for (std::string_view line : controlLines(*data)) {
                if (!line.starts_with("AREA ")) continue;
                std::string_view number = trimBlanks(line.substr(5));
                // leadingNumber gives 0 for text without digits, so without this check a malformed
                // line would mark conference 0.
                if (number.empty() || number.front() < '0' || number.front() > '9') continue;
                // The search starts behind the first digit, which is at index 5: in "AREA 12 D"
                // the D is found at index 8. A line without it is an add.
                toggle(leadingNumber(number), line.find('D', 6) != std::string_view::npos);
            }
            // The marks now live in the area list, from which writeDoorFile makes the file afresh.
            std::remove(joinPath(listing.path(), name).c_str());
        }
    } else {
        const std::string& door = main_.controlName();
        for (const QwkReply& reply : replies_) {
            if (door.empty() || !sameNoCase(reply.to, door)) continue;
            if (sameNoCase(reply.subject, "ADD"))
                toggle(reply.conference, false);
            else if (sameNoCase(reply.subject, "DROP"))
                toggle(reply.conference, true);
        }
    }
    areas->setCurrent(saved);
}

}  // namespace tessa::qwk
