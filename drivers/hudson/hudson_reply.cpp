// The reply driver of a Hudson message base.
#include "drivers/hudson/hudson_reply.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "app/byte_order.h"
#include "app/commands.h"
#include "app/files.h"
#include "app/options.h"
#include "app/paths.h"
#include "app/text_utils.h"

#include "text/charset.h"
#include "text/fidonet_text.h"

#include "core/archiver.h"
#include "core/area_list.h"
#include "core/dir_list.h"
#include "core/letter_header.h"
#include "core/mail_manager.h"

#include "drivers/hudson/hudson_driver.h"
#include "drivers/hudson/hudson_records.h"
#include "drivers/import_batch.h"
#include "drivers/reply_files.h"

namespace tessa::hudson {
namespace {

// A reply text larger than this is not read back from a collection.
constexpr std::size_t kMaxReplyText = 64u << 20;

unsigned wordAt(const std::string& header, std::size_t offset) {
    return readU16LE(header, offset);
}

// Stores the low 16 bits of the value, low byte first, as wordAt reads them: 0x1234 becomes the
// bytes 34 12. Higher bits are dropped, and the header must already reach past offset + 1.
void putWord(std::string& header, std::size_t offset, unsigned value) {
    header[offset] = static_cast<char>(value & 0xFF);
    header[offset + 1] = static_cast<char>((value >> 8) & 0xFF);
}

// Copies at most room - 1 bytes and writes no terminator itself: the header must be filled with
// NULs beforehand, so that the field's last byte stays NUL. A 40-byte name in a room of 36 keeps
// its first 35 bytes. As many bytes are replaced as are put in, so the header keeps its size.
void putText(std::string& header, std::size_t offset, std::size_t room, std::string_view text) {
    std::size_t n = std::min(text.size(), room - 1);
    header.replace(offset, n, text.substr(0, n));
}

// Stops at the first NUL, or after room - 1 bytes when the field has none, so a full field cannot
// run into the next one.
std::string textAt(const std::string& header, std::size_t offset, std::size_t room) {
    std::string_view field = std::string_view(header).substr(offset, room - 1);
    return std::string(field.substr(0, field.find('\0')));
}

NetAddress origin(const HudsonReply& reply) {
    NetAddress a;
    a.setNumbers(wordAt(reply.header, MSG_ORIG_ZONE), wordAt(reply.header, MSG_ORIG_NET),
                 wordAt(reply.header, MSG_ORIG_NODE), wordAt(reply.header, MSG_ORIG_POINT));
    return a;
}

NetAddress destination(const HudsonReply& reply) {
    NetAddress a;
    a.setNumbers(wordAt(reply.header, MSG_DEST_ZONE), wordAt(reply.header, MSG_DEST_NET),
                 wordAt(reply.header, MSG_DEST_NODE), wordAt(reply.header, MSG_DEST_POINT));
    return a;
}

// INTL carries addresses without their point; kludgeBlock puts the points into FMPT and TOPT
// instead. Thus 2:280/464.5 gives "2:280/464".
std::string pointless(const NetAddress& a) {
    char text[40];
    std::snprintf(text, sizeof text, "%u:%u/%u", a.zone(), a.net(), a.node());
    return text;
}

}  // namespace

std::string kludgeBlock(const HudsonReply& reply, long now, std::string_view version) {
    NetAddress from = origin(reply), to = destination(reply);
    char line[160];
    std::string block;
    // The mask keeps the serial to eight hex digits where long has 64 bits.
    std::snprintf(line, sizeof line, "\001MSGID: %s %08lx\r",
                  from.format(false).value_or("").c_str(),
                  static_cast<unsigned long>(now) & 0xFFFFFFFFul);
    block += line;
    block += reply.utf8 ? std::string(kChrsUtf8) + "\r" : std::string("\001CHRS: IBMPC 2\r");
    // A destination that can be formatted marks the reply as netmail: addReply fills the
    // destination words only in a netmail area and leaves them zero elsewhere. Other replies get
    // just MSGID and CHRS.
    if (to.format(false)) {
        block += "\001INTL " + pointless(to) + " " + pointless(from) + "\r";
        if (from.point() != 0) block += "\001FMPT " + std::to_string(from.point()) + "\r";
        if (to.point() != 0) block += "\001TOPT " + std::to_string(to.point()) + "\r";
        if (reply.direct) block += "\001FLAGS DIR\r";
        block += "\001PID: " + std::string(version) + "\r";
    }
    return block;
}

std::string messageFile(const HudsonReply& reply, std::string_view text, long now,
                        std::string_view version) {
    std::string kludges = kludgeBlock(reply, now, version);
    // The header must take exactly 190 bytes, since readReplies splits the file at that fixed
    // offset; a longer one is cut and a shorter one padded with NULs.
    std::string file = reply.header.substr(0, MSG_HEADER_SIZE);
    file.resize(MSG_HEADER_SIZE, '\0');
    file += kludges;
    std::string body(text);
    std::replace(body.begin(), body.end(), '\n', '\r');
    file += body;
    if (text.empty() && kludges.empty()) file += '\r';
    // The NUL ends the text; readReplies cuts what it reads back at the first one.
    file += '\0';
    return file;
}

std::string withOriginLine(std::string text, std::string_view origin, std::string_view address) {
    // A text that already has an origin line comes back unchanged, which addReply recognizes by
    // the equal size.
    if (text.find("\n * Origin: ") != std::string::npos) return text;
    // The origin must start a line of its own, so a line break goes first when the text does not
    // end in one: "Hi" becomes "Hi", a line break and " * Origin: ...".
    text += (!text.empty() && text.back() == '\n') ? " * Origin: " : "\n * Origin: ";
    text += std::string(origin) + " (" + std::string(address) + ")\n";
    return text;
}

HudsonReplyDriver::HudsonReplyDriver(MailManager* mgr, HudsonDriver& main)
    : ReplyListDriver(mgr, main.context().options), main_(main) {}

Result<void> HudsonReplyDriver::open() {
    replyPacketName_ = baseName8(main_.baseName()).substr(0, 8) + ".col";
    // A service that is itself a stored reply info is not stored again.
    if (main_.context().serviceKind != ServiceKind::ReplyInfo) storeReplyInfo();
    return readReplies();
}

Result<void> HudsonReplyDriver::readReplies() {
    std::unique_ptr<DirList> listing = unpackReplyPacket();
    // Having no reply packet is no error: the list just stays empty.
    if (!listing) return {};
    ImportBatchReader batch(*listing, 256);
    if (!batch.isOpen()) return failed(errorText_ = "Could not open reply file.");

    // One bad entry rejects the whole collection: the replies appended so far are dropped, so a
    // partly read list is not shown as if it were complete.
    auto fail = [&]() -> Error {
        clearReplies();
        return failed(errorText_ = "Could not get reply.");
    };
    const std::string_view pairs = main_.context().options.text(Opt::UpperLower);
    std::string line;
    // The count comes from the files beside the batch file, not from its lines, so each message
    // file needs its line: with three message files, a batch of two reply lines fails on the third
    // pass.
    for (int n = 0; n < batch.lineCount(); ++n) {
        if (!batch.nextLine(line)) return fail();
        std::string command, boardWord, fileWord;
        // The words are the command, the board number and the message file. The first one missing
        // empties pos, which skips the later reads and makes bytes empty, so the check below
        // fails.
        std::optional<std::size_t> pos = readQuotedWord(line, 0, command);
        if (pos) pos = readQuotedWord(line, *pos, boardWord);
        if (pos) pos = readQuotedWord(line, *pos, fileWord);
        std::string name = batchFileName(fileWord);
        std::optional<std::string> bytes =
            pos ? batch.replyFile(name, MSG_HEADER_SIZE + kMaxReplyText) : std::nullopt;
        // A file of 190 bytes or less is refused, because messageFile puts at least the kludges
        // and a NUL after the header.
        if (!bytes || bytes->size() <= MSG_HEADER_SIZE) return fail();

        HudsonReply reply;
        reply.header = bytes->substr(0, MSG_HEADER_SIZE);
        reply.board = std::atoi(boardWord.c_str());
        std::string text = bytes->substr(MSG_HEADER_SIZE);
        std::replace(text.begin(), text.end(), '\r', '\n');
        std::size_t start = 0;
        // The leading kludge lines are taken off the text, since messageFile builds them anew at
        // the next write; otherwise they would pile up. Only the direct flag and the UTF-8 label
        // are kept from them, as the addresses are also in the header.
        while (start < text.size() && text[start] == '\001') {
            std::size_t end = text.find('\n', start);
            std::string_view kludge = std::string_view(text).substr(
                start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
            if (kludge.size() == 9 && compareNoCase(kludge, "FLAGS DIR", 9, pairs) == 0 &&
                end != std::string::npos)
                reply.direct = true;
            if (labelledUtf8(text.substr(start, end == std::string::npos ? end : end - start)))
                reply.utf8 = true;
            start = end == std::string::npos ? text.size() : end + 1;
        }
        text = text.substr(start);
        // Without a NUL, find gives npos, and the minimum keeps the whole text.
        text.resize(std::min(text.find('\0'), text.size()));
        // The message file is removed only after its reply has been appended, and a failure of
        // either step fails the read.
        if (!appendWithText(std::move(reply), main_.context().options, name, text) ||
            !batch.removeReplyFile(name))
            return fail();
    }
    // The batch file goes last, once every reply it names has been taken over.
    batch.remove();
    rewind();
    return {};
}

std::unique_ptr<LetterHeader> HudsonReplyDriver::nextLetter() {
    const HudsonReply* reply = nextReply();
    if (!reply) return nullptr;
    const HudsonReply& r = *reply;
    int n = letterNumber_++;
    // Replies hold board numbers from 1, while areaOfBoard takes an index from 0: board 5 is
    // looked up as 4. An unlisted board gives -1, and its letter is put into area 0.
    int local = main_.areaOfBoard(r.board - 1);
    int area = local >= 0 ? MAIN_FIRST_AREA + local : 0;
    int attributes =
        static_cast<int>(wordAt(r.header, MSG_ATTRIBUTE)) & ~(0x400 | 0x1000 | 0x2000 | 0x4000);
    // The direct flag is kept apart from the stored attribute word, where addReply clears it, and
    // is joined in again here.
    if (r.direct) attributes |= ATTR_DIRECT;
    NetAddress address = destination(r);
    auto header = std::make_unique<LetterHeader>(
        mgr_, n, textAt(r.header, MSG_FROM, MSG_NAME_ROOM), textAt(r.header, MSG_TO, MSG_NAME_ROOM),
        textAt(r.header, MSG_SUBJECT, MSG_SUBJECT_ROOM), textAt(r.header, MSG_DATE, MSG_DATE_ROOM),
        n, static_cast<int>(wordAt(r.header, MSG_REPLY_TO)), area, attributes, false, &address,
        std::nullopt, std::nullopt, std::nullopt, this);
    if (r.utf8) header->setTextEncoding(TextEncoding::utf8(false));
    return header;
}

bool HudsonReplyDriver::takesUtf8(int area) {
    return main_.hostTakesUtf8(area);
}

void HudsonReplyDriver::addReply(LetterHeader& header, const std::string& textFile, int length) {
    HudsonReply r;
    // The NUL fill is what terminates the texts that putText stores, and it leaves the destination
    // words zero for a reply that is not netmail.
    r.header.assign(MSG_HEADER_SIZE, '\0');
    r.textFile = textFile;
    r.length = length;
    r.utf8 = header.textEncoding().kind == TextEncoding::Kind::Utf8;
    putText(r.header, MSG_FROM, MSG_NAME_ROOM, header.from());
    putText(r.header, MSG_TO, MSG_NAME_ROOM, header.to());
    putText(r.header, MSG_SUBJECT, MSG_SUBJECT_ROOM, header.subject());
    putText(r.header, MSG_DATE, MSG_DATE_ROOM, formatDate(std::time(nullptr)));
    putWord(r.header, MSG_REPLY_TO, static_cast<unsigned>(header.replyTo()));

    // The reply belongs to the area it was written in: descriptions need not be unique, and a
    // board may be listed more than once.
    AreaList* areas = mgr_ ? mgr_->areaList() : nullptr;
    int local = header.area() - MAIN_FIRST_AREA;
    bool netmail = areas && areas->hasFlag(AREA_NETMAIL);
    // This is 0 for the personal area or one outside the table; the reply is still listed, but
    // writeReplies then refuses the batch.
    r.board = main_.boardOfArea(local);
    NetAddress from;
    if (const char* text = main_.addressOfArea(local)) from.set(text);
    putWord(r.header, MSG_ORIG_ZONE, from.zone());
    putWord(r.header, MSG_ORIG_NET, from.net());
    putWord(r.header, MSG_ORIG_NODE, from.node());
    putWord(r.header, MSG_ORIG_POINT, from.point());

    if (netmail) {
        const NetAddress& to = header.address();
        putWord(r.header, MSG_DEST_ZONE, to.zone());
        putWord(r.header, MSG_DEST_NET, to.net());
        putWord(r.header, MSG_DEST_NODE, to.node());
        putWord(r.header, MSG_DEST_POINT, to.point());
        int attributes = header.attributes();
        // The direct flag leaves the attribute word and travels in r.direct, which kludgeBlock
        // writes as FLAGS DIR.
        putWord(r.header, MSG_ATTRIBUTE,
                static_cast<unsigned>((attributes & ~(0x400 | ATTR_DIRECT)) | ATTR_LOCAL));
        r.direct = (attributes & ATTR_DIRECT) != 0;
    } else {
        putWord(r.header, MSG_ATTRIBUTE, ATTR_LOCAL);
        // A negative length would turn into a huge limit when cast to size_t, so it is raised to 0
        // first.
        std::optional<std::string> text =
            readFileBytes(textFile, static_cast<std::size_t>(std::max(length, 0)));
        const char* originText = main_.context().options.get(Opt::Origin);
        if (text) {
            std::string withOrigin = withOriginLine(*text, originText ? originText : "",
                                                    from.format(false).value_or(""));
            // The sizes differ only when an origin line was added. The length changes only after
            // the file was rewritten, because writeReplies reads the text back by it.
            if (withOrigin.size() != text->size() && replaceFileContent(textFile, withOrigin))
                r.length = static_cast<int>(withOrigin.size());
        }
    }
    appendReply(std::move(r));
}

// All replies are checked and collected before batch.write creates the first file, so a reply
// without a board or a readable text stops the batch with nothing written.
bool HudsonReplyDriver::writeReplies() {
    ImportBatchWriter batch;
    long now = static_cast<long>(std::time(nullptr));
    std::string version = mgr_ ? mgr_->versionText() : std::string();
    for (const HudsonReply& r : replies_) {
        if (r.board == 0) return false;
        std::optional<std::string> name = ImportBatchWriter::replyFileName(r.textFile);
        std::optional<std::string> text = name ? readReplyText(r.textFile, r.length) : std::nullopt;
        if (!text) return false;
        // The batch file runs at the base's host under DOS: its variable reference and its line
        // ends are DOS ones.
        batch.add("%HMBWRITE% " + std::to_string(r.board) + " " + *name + "\r\n", *name,
                  messageFile(r, *text, now, version));
    }
    return batch.write();
}

void HudsonReplyDriver::storeReplyInfo() {
    if (!mgr_) return;
    const char* infwork = main_.context().options.get(Opt::infwork);
    if (!infwork) return;
    // Together with the three empty files below, this makes an empty base: a zero-filled
    // msginfo.bbs gives every board a count of 0.
    if (!createFileExclusive(joinPath(infwork, "msginfo.bbs"), std::string(INFO_SIZE, '\0')))
        return;
    for (const char* name : {"msgidx.bbs", "msghdr.bbs", "msgtxt.bbs"})
        if (!touchFile(infwork, name)) return;
    std::time_t time = 0;
    if (const char* areas = main_.context().options.get(Opt::AreasHMB)) {
        std::optional<std::string> config = readFileBytes(areas, 4u << 20);
        if (config) {
            // Without a final line break, the remark appended next would become part of the last
            // configuration line.
            if (!config->empty() && config->back() != '\n') *config += '\n';
            *config += "; Netmail:";
            // The indexes 0 to 199 are written as board numbers 1 to 200: netmail boards at
            // indexes 0 and 4 give "; Netmail: 1 5".
            for (int b = 0; b < BOARD_COUNT; ++b)
                if (main_.isNetmailBoard(b)) *config += " " + std::to_string(b + 1);
            *config += "\n";
            if (!createFileExclusive(joinPath(infwork, "areas.hmb"), *config)) return;
            time = fileTime(areas);
        }
    }
    // The time is that of the area configuration, or 0 when none was copied.
    mgr_->archiver().storeReplyInfo(time, main_.baseName(), "col", nullptr);
}

}  // namespace tessa::hudson
