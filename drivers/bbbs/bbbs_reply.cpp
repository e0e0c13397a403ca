// The reply driver of a BBBS message base.
#include "drivers/bbbs/bbbs_reply.h"

#include <algorithm>
#include <cstdio>

#include "app/files.h"
#include "app/options.h"
#include "app/paths.h"
#include "app/text_utils.h"

#include "text/fidonet_text.h"
#include "text/mime.h"

#include "core/archiver.h"
#include "core/area_list.h"
#include "core/dir_list.h"
#include "core/letter_header.h"
#include "core/mail_manager.h"

#include "drivers/bbbs/bbbs_base.h"
#include "drivers/bbbs/bbbs_driver.h"
#include "drivers/bbbs/bbbs_records.h"
#include "drivers/fido_text.h"
#include "drivers/import_batch.h"
#include "drivers/reply_files.h"

namespace tessa::bbbs {
namespace {

// Keeps replies as a list and exchanges them with a batch file in which each line runs the host's
// import tool on one reply text. importLine() and readReplies() are two directions of one format:
// a change to how the destination address is packed into the subject or the addressee must be made
// in both. Areas are stored by name and looked up in the main driver, whose area table must be
// loaded before replies are read or written, since the area's flags decide where the address goes.
constexpr std::size_t kMaxReplyText = 64u << 20;
// These are the five attributes for which importLine() has a mark; addReply() keeps no others from
// the header of a netmail reply.
constexpr int kNetmailFlags =
    ATTR_CRASH | ATTR_FILE | ATTR_KILL_SENT | ATTR_HOLD | ATTR_FILE_REQUEST;

// The netmail bit alone does not suffice: 0x18 (with the Fido bit) and 0x8010 (with the Internet
// bit) are netmail, 0x10 is not.
bool isNetmail(unsigned flags) {
    return (flags & AREA_BIT_NETMAIL) && (flags & (AREA_BIT_FIDO_NETMAIL | AREA_BIT_INTERNET));
}
bool isInternet(unsigned flags) {
    return (flags & AREA_BIT_INTERNET) != 0;
}

}  // namespace

std::string importLine(const BbbsReply& r, unsigned flags) {
    std::string to = r.to;
    std::string subject = r.subject;
    if (isNetmail(flags) && r.destination) {
        if (isInternet(flags)) {
            std::string both = r.to + " <" + *r.destination + ">";
            // The name is dropped when both do not fit in 71 characters: a name of 40 and an
            // address of 30 make 73 with the blank and brackets, so the address goes alone.
            to = both.size() <= 71 ? both : *r.destination;
        } else {
            // The marks stand directly before the address, and a blank separates it from the real
            // subject. A crash letter with a file to 2:5/7 about "Hi" gets the subject "!>2:5/7
            // Hi".
            std::string prefix;
            if (r.attributes & ATTR_CRASH) prefix += '!';
            if (r.attributes & ATTR_HOLD) prefix += '-';
            if (r.attributes & ATTR_FILE) prefix += '>';
            if (r.attributes & ATTR_FILE_REQUEST) prefix += '<';
            if (r.attributes & ATTR_KILL_SENT) prefix += '/';
            subject = prefix + *r.destination + " " + r.subject;
        }
    }
    // The batch file runs at the base's host under DOS: variable references, the backslashes
    // and the line end are DOS ones.
    return "%BBBSDIR%\\bbbs btxt2bbs " + batchQuoted(r.areaName) + " %PWD%\\" +
           pathPart(r.textFile, true) + " /F " + batchQuoted(r.from) + " /T " + batchQuoted(to) +
           " /S " + batchQuoted(subject) + "\r\n";
}

BbbsReplyDriver::BbbsReplyDriver(MailManager* mgr, BbbsDriver& main)
    : ReplyListDriver(mgr, main.context().options), main_(main) {}

Result<void> BbbsReplyDriver::open() {
    replyPacketName_ = main_.baseName().substr(0, 8) + ".col";
    // In reply-info service this step is skipped. Otherwise the info is stored before the replies
    // are read, and a failure to store it does not stop the opening.
    if (main_.context().serviceKind != ServiceKind::ReplyInfo) storeReplyInfo();
    return readReplies();
}

Result<void> BbbsReplyDriver::readReplies() {
    std::unique_ptr<DirList> listing = unpackReplyPacket();
    // Having no reply packet is no error; the list simply stays empty.
    if (!listing) return {};
    ImportBatchReader batch(*listing, 4096);
    if (!batch.isOpen()) return failed(errorText_ = "Could not open reply file.");
    // A failure at any line drops the replies already taken, so a partly read list is never left
    // behind.
    auto fail = [&]() -> Error {
        clearReplies();
        return failed(errorText_ = "Could not get reply.");
    };

    std::string line;
    for (int n = 0; n < batch.lineCount(); ++n) {
        if (!batch.nextLine(line)) return fail();
        std::vector<std::string> words;
        std::string word;
        // Each call continues from the position the last one returned, and the loop ends when
        // there is no further word.
        for (std::optional<std::size_t> pos = 0; (pos = readBatchWord(line, *pos, word));)
            words.push_back(word);
        // The first four words are the command, its subcommand, the area name and the text file;
        // the options follow.
        if (words.size() < 4) return fail();
        BbbsReply r;
        r.areaName = words[2];
        // The batch names the file as a DOS path under %PWD%.
        std::string name = batchFileName(words[3]);
        // An option needs a word after it, so one at the very end is ignored. Stepping over the
        // value keeps a subject such as "/T" from being taken as an option.
        for (std::size_t w = 4; w + 1 < words.size(); ++w) {
            if (words[w] == "/F")
                r.from = words[++w];
            else if (words[w] == "/T")
                r.to = words[++w];
            else if (words[w] == "/S")
                r.subject = words[++w];
        }
        // An area that is no longer known gives flags of 0, and the addressee and subject then
        // stay as they were written.
        unsigned flags = main_.areaFlags(main_.findArea(r.areaName));
        if (isNetmail(flags) && !isInternet(flags)) {
            NetAddress destination;
            int attributes = 0;
            parseNetmailAddress(r.subject, 0, destination, attributes);
            // If no address can be made out, the subject is kept whole. Otherwise everything up to
            // the first blank is cut: "!>2:5/7 Hi" becomes "Hi", with the marks kept as
            // attributes.
            if (std::optional<std::string> text = destination.format(false)) {
                r.destination = *text;
                r.attributes |= attributes;
                std::size_t blank = r.subject.find(' ');
                r.subject =
                    blank == std::string::npos ? std::string() : r.subject.substr(blank + 1);
            }
        } else if (isNetmail(flags)) {
            AddressParts parts = splitAddress(r.to);
            if (parts.addressLength > 0) {
                // The address must be taken first, because the parts refer to the addressee string
                // that the next statement replaces.
                r.destination = std::string(parts.address(r.to));
                r.to = std::string(parts.name(r.to));
            }
        }
        std::optional<std::string> text = batch.replyFile(name, kMaxReplyText);
        if (!text || !appendWithText(std::move(r), main_.context().options, name, *text) ||
            !batch.removeReplyFile(name))
            return fail();
    }
    // The batch goes last, when every reply has been taken over.
    batch.remove();
    rewind();
    return {};
}

std::unique_ptr<LetterHeader> BbbsReplyDriver::nextLetter() {
    const BbbsReply* reply = nextReply();
    if (!reply) return nullptr;
    const BbbsReply& r = *reply;
    int n = letterNumber_++;
    int local = main_.findArea(r.areaName);
    int area = local >= 0 ? MAIN_FIRST_AREA + local : 0;
    NetAddress address;
    if (r.destination) address.set(std::string_view(*r.destination));
    // The import line has no mark for a private letter, so a reply read back is known as private
    // by having a destination.
    int attributes = r.attributes | (r.destination ? ATTR_PRIVATE : 0);
    return std::make_unique<LetterHeader>(mgr_, n, r.from, r.to, r.subject, "", n, 0, area,
                                          attributes, false, &address, std::nullopt, std::nullopt,
                                          std::nullopt, this);
}

const std::string& BbbsReplyDriver::letterText(int area, int index, LetterHeader& header) {
    ReplyListDriver::letterText(area, index, header);
    markUtf8Reply(textBuffer_, header);
    return textBuffer_;
}

bool BbbsReplyDriver::takesUtf8(int area) {
    return main_.hostTakesUtf8(area);
}

void BbbsReplyDriver::addReply(LetterHeader& header, const std::string& textFile, int length) {
    // A UTF-8 reply carries the kludge that tells the host's tosser so.
    if (header.textEncoding().kind == TextEncoding::Kind::Utf8)
        length = labelUtf8Reply(textFile, length);
    BbbsReply r;
    r.from = header.from();
    r.to = header.to();
    r.subject = header.subject();
    AreaList* areas = mgr_ ? mgr_->areaList() : nullptr;
    // The main driver gives its areas the record name as description, which is what findArea()
    // will look for later.
    r.areaName = areas ? areas->description() : std::string();
    r.attributes = header.isPrivate() ? ATTR_PRIVATE : 0;
    // A destination is set for netmail areas alone; without one, importLine() leaves the addressee
    // and subject unchanged.
    if (areas && areas->hasFlag(AREA_NETMAIL)) {
        r.attributes |= header.attributes() & kNetmailFlags;
        r.destination = header.address().format(areas->hasFlag(AREA_INTERNET));
    }
    r.textFile = textFile;
    r.length = length;
    appendReply(std::move(r));
}

// The batch is collected first and written at the end. An area that is no longer found, or a text
// that cannot be read, returns false before batch.write() is reached.
bool BbbsReplyDriver::writeReplies() {
    ImportBatchWriter batch;
    for (const BbbsReply& r : replies_) {
        int area = main_.findArea(r.areaName);
        if (area < 0) return false;
        std::optional<std::string> name = ImportBatchWriter::replyFileName(r.textFile);
        std::optional<std::string> text = name ? readReplyText(r.textFile, r.length) : std::nullopt;
        if (!text) return false;
        batch.add(importLine(r, main_.areaFlags(area)), *name, std::move(*text));
    }
    return batch.write();
}

void BbbsReplyDriver::storeReplyInfo() {
    if (!mgr_) return;
    const char* infwork = main_.context().options.get(Opt::infwork);
    std::optional<std::string> config = findFile(main_.directory(), "areacfg4.dat");
    if (!infwork || !config) return;
    std::string source = joinPath(main_.directory(), *config);
    // Stops on a failed copy, so that the archiver is not asked to store incomplete info.
    if (copyFile(source, joinPath(infwork, "areacfg4.dat")) != 0) return;
    // The main driver's open() fails without an index file for each configured area. With no
    // letters in them it asks for no text files, so touching the indexes is enough.
    for (int p = 0; p < main_.configuredAreas(); ++p)
        if (!touchFile(infwork, areaFileName(static_cast<unsigned>(p), "dat"))) return;
    mgr_->archiver().storeReplyInfo(fileTime(source), main_.baseName(), "col", nullptr);
}

}  // namespace tessa::bbbs
