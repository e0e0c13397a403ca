// The Unix mailbox's reply driver.
#include "drivers/mbox/mbox_reply.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

#include "app/files.h"
#include "app/options.h"
#include "app/paths.h"

#include "text/internet_header.h"
#include "text/quoted_printable.h"

#include "core/archiver.h"
#include "core/area_header.h"
#include "core/dir_list.h"
#include "core/letter_header.h"
#include "core/mail_manager.h"

#include "drivers/mbox/mbox_driver.h"
#include "drivers/reply_files.h"

namespace tessa::mbox {
namespace {

constexpr const char* kGetFailed = "Could not get reply.";

// Numbers the text files read back from mail.col, for the whole run.
int replyFileCounter = 0;

// The letters of mail.col are read whole, whatever their size.
constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

}  // namespace

// The driver keeps a reference to `main`, not a copy, so the mailbox driver must outlive it.
// Options, mailbox path and character set are asked of `main` whenever they are needed.
UnixMailReplyDriver::UnixMailReplyDriver(MailManager* mgr, UnixMailDriver& main)
    : ReplyListDriver(mgr, main.context().options), main_(main) {}

bool UnixMailReplyDriver::isLatin1() {
    return main_.isLatin1();
}

Result<void> UnixMailReplyDriver::open() {
    // Only the first eight characters of the base name count: "mail" gives "mail.col", "mailboxes"
    // gives "mailboxe.col".
    replyPacketName_ = main_.baseName().substr(0, 8) + ".col";
    if (main_.context().serviceKind != ServiceKind::ReplyInfo) storeReplyInfo();
    return readReplies();
}

// Having no packet to unpack is a success with no replies. The first message that fails sets
// `failed`; from then on the loop only deletes the remaining unpacked files. Replies appended
// before the failure stay in the list, and the error is returned after the loop.
Result<void> UnixMailReplyDriver::readReplies() {
    std::unique_ptr<DirList> listing = unpackReplyPacket();
    if (!listing) return {};
    const char* work = main_.context().options.get(Opt::work);
    const std::string workDir = work ? work : ".";
    listing->sort(SORT_BY_NAME);
    bool failed = false;
    for (const DirList::Entry& entry : listing->entries()) {
        const std::string message = listing->path() + "/" + entry.name;
        std::optional<std::string> bytes = failed ? std::nullopt : readFileBytes(message, kNoLimit);
        if (!bytes) {
            failed = true;
            std::remove(message.c_str());
            continue;
        }
        bool latin1 = isLatin1();
        const InternetHeader h = parseInternetHeader(*bytes, latin1);
        // `substr` throws when its start lies past the end, so the header length is capped at the
        // file size; a message without a body gives an empty text.
        std::string text = bytes->substr(std::min(h.length, bytes->size()));
        // Decoding comes before the text file is written, so both the file and `reply.length` hold
        // the decoded text.
        if (h.quotedPrintable) decodeQuotedPrintable(text);
        std::optional<std::string> textFile =
            createNumberedFile(workDir, "mbox", replyFileCounter, text);
        // The text must be in its own file before the unpacked message is deleted. If that
        // deletion fails, the new text file goes too, since no reply will refer to it.
        if (!textFile || std::remove(message.c_str()) != 0) {
            if (textFile) std::remove(textFile->c_str());
            failed = true;
            std::remove(message.c_str());
            continue;
        }
        MailboxReply reply;
        const std::string name = h.fromName.value_or("");
        // A name N with address A becomes "N <A>"; an address alone becomes "<A>".
        reply.from = name;
        if (!name.empty()) reply.from += ' ';
        if (h.fromAddress) reply.from += "<" + *h.fromAddress + ">";
        reply.to = h.toName.value_or("");
        reply.subject = h.subject.value_or("");
        reply.date = h.date.value_or("");
        // In-Reply-To stands in only when the message has no References.
        reply.references = h.references ? h.references : h.inReplyTo;
        reply.address = h.toAddress.value_or("");
        reply.latin1 = latin1;
        // Only the header's bytes are searched, so a charset mentioned in the body has no effect.
        reply.utf8 = headerDeclaresUtf8(std::string_view(*bytes).substr(0, h.length));
        reply.textFile = *textFile;
        reply.length = static_cast<int>(text.size());
        appendReply(std::move(reply));
    }
    if (failed) return tessa::failed(errorText_ = kGetFailed);
    return {};
}

std::unique_ptr<LetterHeader> UnixMailReplyDriver::nextLetter() {
    const MailboxReply* next = nextReply();
    if (!next) return nullptr;
    const MailboxReply& reply = *next;
    const int n = letterNumber_++;
    NetAddress address;
    address.set(std::string_view(reply.address));
    auto header = std::make_unique<LetterHeader>(
        mgr_, n, reply.from, reply.to, reply.subject, reply.date, n, 0, MAIN_FIRST_AREA,
        ATTR_PRIVATE, reply.latin1, &address, std::nullopt, std::nullopt, reply.references, this);
    if (reply.utf8) header->setTextEncoding(TextEncoding::utf8(reply.latin1));
    return header;
}

void UnixMailReplyDriver::storeReplyInfo() {
    if (!mgr_ || main_.mailboxPath().empty()) return;
    const char* infwork = main_.context().options.get(Opt::infwork);
    // The archiver is called only after the touch succeeded.
    if (!infwork || !touchFile(infwork, pathPart(main_.mailboxPath(), true))) return;
    mgr_->archiver().storeReplyInfo(main_.mailboxTime(), main_.baseName(), "col", nullptr);
}

// Stops at the first reply that fails and returns false; files already written for earlier replies
// stay in the current directory.
bool UnixMailReplyDriver::writeReplies() {
    const char* body = main_.context().options.get(Opt::MIMEBody);
    // Only the option's first letter decides, in either case.
    const bool quoted = body && (body[0] == 'Q' || body[0] == 'q');
    for (std::size_t i = 0; i < replies_.size(); ++i) {
        const MailboxReply& reply = replies_[i];
        std::optional<std::string> text = readReplyText(reply.textFile, reply.length);
        if (!text) return false;
        const bool eightBit = std::any_of(text->begin(), text->end(), [](char c) {
            // Where `char` is signed, byte 0xE9 is -23 and would never reach 0x80 without the
            // cast.
            return static_cast<unsigned char>(c) >= 0x80;
        });
        const std::string name = pathPart(reply.textFile, true);
        // An existing file of this name is emptied and reused, but a symbolic link in its place
        // makes the open fail.
        const int fd =
            ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        // `fdopen` takes over the descriptor only on success, so the failure branch has to close
        // it.
        FilePtr file(::fdopen(fd, "wb"));
        if (!file) {
            ::close(fd);
            return false;
        }
        bool ok = writeInternetHeader(
            file.get(), main_.context().options, true, static_cast<int>(i), reply.from, reply.to,
            reply.subject, reply.date, reply.references ? reply.references->c_str() : nullptr,
            reply.address, eightBit,
            replyCharset(reply.utf8, *text, {reply.from, reply.to, reply.subject}));
        // Pure ASCII text is written as it is even when quoted-printable is chosen.
        if (ok && eightBit && quoted) {
            ok = writeQuotedPrintable(file.get(), *text);
        } else if (ok) {
            ok = std::fwrite(text->data(), 1, text->size(), file.get()) == text->size();
        }
        // `fclose` writes out the buffered bytes, so a full disk may show only here. It stands
        // first in the condition so that the file is closed even after a failed write, and
        // `release` keeps `FilePtr` from closing it again.
        if (std::fclose(file.release()) != 0 || !ok) return false;
    }
    return true;
}

// Only the path and length of the text are recorded; `writeReplies` reads the file later, so it
// must stay in place until then. The date is the moment of this call, not one taken from `header`.
void UnixMailReplyDriver::addReply(LetterHeader& header, const std::string& textFile, int length) {
    MailboxReply reply;
    reply.from = header.from();
    reply.to = header.to();
    reply.subject = header.subject();
    reply.references = header.references();
    reply.date = rfc822Date();
    reply.address = header.address().format(true).value_or("");
    reply.latin1 = true;
    reply.utf8 = header.textEncoding().kind == TextEncoding::Kind::Utf8;
    reply.textFile = textFile;
    reply.length = length;
    appendReply(std::move(reply));
}

}  // namespace tessa::mbox
