// The demo's reply file: reading it back, writing it, and the replies in between.
#include "drivers/demo/demo_reply.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#include "app/files.h"
#include "app/options.h"
#include "app/paths.h"

#include "core/archiver.h"
#include "core/dir_list.h"
#include "core/letter_header.h"
#include "core/mail_manager.h"

#include "drivers/demo/demo_driver.h"
#include "drivers/file_bytes.h"
#include "drivers/reply_files.h"

namespace tessa::demo {
namespace {

// Keeps the user's replies in one file: a five-character count, then for each reply a 168-byte
// record followed by its text and a NUL. open settles which file name applies and reads an
// existing file back, putting each text into a numbered file in the work directory and each record
// into the reply list. nextLetter and writeReplies then work from that list, to which addReply
// appends new replies. Texts stay on disk in between, so writeReplies needs those text files to be
// still there.
constexpr std::size_t kFromField = 0, kToField = 36, kSubjectField = 72, kDateField = 144;
// Sizes count the closing NUL, so a name holds 35 characters. The last field ends at 144 + 24 =
// 168, which has to stay equal to DEMO_RECORD_SIZE.
constexpr std::size_t kNameField = 36, kSubjectSize = 72, kDateSize = 24;

// The counter of the reply text files "1.%03d" of this run.
int textFileCounter = 1;

std::string fieldOf(std::string_view record, std::size_t offset, std::size_t size) {
    // OFFSET must lie within the record, since substr throws beyond its end. Without a NUL the
    // whole field is taken.
    std::string_view field = record.substr(offset, size);
    return std::string(field.substr(0, field.find('\0')));
}

void putField(std::string& record, std::size_t offset, std::size_t size, std::string_view text) {
    // Leaves at least one byte of the field alone. The record starts out all zero, so that byte is
    // the terminator; replacing N bytes by N bytes keeps the later fields in place.
    std::size_t n = std::min(text.size(), size - 1);
    record.replace(offset, n, text.substr(0, n));
}

// "%b %d, %Y   %H:%M:%S" of the local time, with English month names whatever the locale.
std::string replyDate(std::time_t now) {
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm tm{};
    localtime_r(&now, &tm);
    char text[40];
    // A four-digit year gives 23 characters, as in "Apr 01, 2001   12:34:56", which just fills the
    // date field beside its NUL.
    std::snprintf(text, sizeof text, "%s %02d, %04d   %02d:%02d:%02d", months[tm.tm_mon % 12],
                  tm.tm_mday, tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

// Creates the next free text file of the run in the work directory of OPTIONS and writes BYTES
// into it. An existing file is never reused. The path, or nothing when it cannot be written.
std::optional<std::string> writeNewTextFile(const Options& options, std::string_view bytes) {
    const char* work = options.get(Opt::work);
    return createNumberedFile(work ? work : ".", "1", textFileCounter, bytes);
}

// The count at the start of the reply file, read as "%05d" reads it; nothing when there is no
// number there or it is negative.
std::optional<int> replyCount(std::string_view bytes) {
    // Looking at five characters at most keeps the value at 99999 or below, so the int cannot
    // overflow. "00012" gives 12 and "+7" gives 7, while "-1" stops at the sign and gives nothing.
    std::string_view digits = bytes.substr(0, 5);
    std::size_t pos = 0;
    while (pos < digits.size() && (digits[pos] == ' ' || digits[pos] == '\t')) ++pos;
    if (pos < digits.size() && digits[pos] == '+') ++pos;
    int value = 0;
    std::size_t start = pos;
    while (pos < digits.size() && digits[pos] >= '0' && digits[pos] <= '9')
        value = value * 10 + (digits[pos++] - '0');
    if (pos == start) return std::nullopt;
    return value;
}

}  // namespace

std::string encodeDemoRecord(const DemoReply& reply) {
    std::string record(DEMO_RECORD_SIZE, '\0');
    putField(record, kFromField, kNameField, reply.from);
    putField(record, kToField, kNameField, reply.to);
    putField(record, kSubjectField, kSubjectSize, reply.subject);
    putField(record, kDateField, kDateSize, reply.date);
    return record;
}

DemoReply parseDemoRecord(std::string_view record) {
    DemoReply reply;
    // Passing one less than the field size leaves out the last byte, so a record without
    // terminators still yields texts within the limits of DemoReply.
    reply.from = fieldOf(record, kFromField, kNameField - 1);
    reply.to = fieldOf(record, kToField, kNameField - 1);
    reply.subject = fieldOf(record, kSubjectField, kSubjectSize - 1);
    reply.date = fieldOf(record, kDateField, kDateSize - 1);
    return reply;
}

DemoReplyDriver::DemoReplyDriver(MailManager* mgr, DemoDriver& main)
    : ReplyListDriver(mgr, main.context().options), main_(main) {}

Result<void> DemoReplyDriver::open() {
    // Has to be set first: both storeReplyInfo and readReplyFile choose their course by it.
    isDemoService_ = main_.context().serviceKind == ServiceKind::Demo;
    replyPacketName_ = isDemoService_ ? "demo.drs" : "demo.drp";
    if (main_.context().serviceKind != ServiceKind::ReplyInfo) storeReplyInfo();
    return readReplyFile();
}

Result<void> DemoReplyDriver::readReplyFile() {
    std::unique_ptr<DirList> listing = unpackReplyPacket();
    // Having no reply packet is the normal case of a user without replies, not an error.
    if (!listing) return {};
    const char* name = listing->find(isDemoService_ ? ".drs" : ".drp");
    FilePtr file = name ? listing->open(name, "rb") : nullptr;
    std::optional<std::string> bytes = file ? readWhole(file.get()) : std::nullopt;
    // Closes the file before it is removed at the end of this method.
    file.reset();
    std::optional<int> count = bytes ? replyCount(*bytes) : std::nullopt;
    if (!count) return failed(errorText_ = "Could not open reply file.");

    // The count may come from fewer than five bytes, such as a file holding just "3"; the min
    // keeps substr from throwing then.
    std::string_view rest =
        std::string_view(*bytes).substr(std::min<std::size_t>(5, bytes->size()));
    for (int n = 0; n < *count; ++n) {
        if (rest.size() < DEMO_RECORD_SIZE) return failed(errorText_ = "Could not get reply.");
        DemoReply reply = parseDemoRecord(rest.substr(0, DEMO_RECORD_SIZE));
        rest.remove_prefix(DEMO_RECORD_SIZE);
        // When no NUL is left, find gives npos, the largest value, and the min turns it into the
        // rest of the file, so an unterminated last text is still accepted.
        std::size_t end = std::min(rest.find('\0'), rest.size());
        std::optional<std::string> path =
            writeNewTextFile(main_.context().options, rest.substr(0, end));
        if (!path) return failed(errorText_ = "Could not get reply.");
        reply.textFile = *path;
        reply.length = static_cast<int>(end);
        // Steps over the text and its NUL: for "Hi" end is 2 and three bytes go. The min covers a
        // last text that has no NUL to skip.
        rest.remove_prefix(std::min(end + 1, rest.size()));
        appendReply(std::move(reply));
    }
    // Removed only after every reply has its own text file; the error returns above leave the
    // unpacked reply file where it is.
    std::remove(joinPath(listing->path(), name).c_str());
    rewind();
    return {};
}

std::unique_ptr<LetterHeader> DemoReplyDriver::nextLetter() {
    const DemoReply* reply = nextReply();
    if (!reply) return nullptr;
    int n = letterNumber_++;
    // Every demo reply belongs to the test area, behind the personal area when there is one.
    return std::make_unique<LetterHeader>(mgr_, n, reply->from, reply->to, reply->subject,
                                          reply->date, n, 0, MAIN_FIRST_AREA + main_.testArea(), 0,
                                          main_.isLatin1(), nullptr, std::nullopt, std::nullopt,
                                          std::nullopt, this);
}

bool DemoReplyDriver::isLatin1() {
    return main_.isLatin1();
}

void DemoReplyDriver::storeReplyInfo() {
    // The demo service itself needs no stored info, and without a manager there is no archiver to
    // store it with.
    if (isDemoService_ || !mgr_) return;
    const char* infwork = main_.context().options.get(Opt::infwork);
    // The name is the marker that recognize looks for; when it cannot be made, nothing is stored.
    if (!infwork || !touchFile(infwork, "demo.pkt")) return;
    mgr_->archiver().storeReplyInfo(mgr_->packetTime(), "demo", "drp", nullptr);
}

bool DemoReplyDriver::writeReplies() {
    FilePtr out(std::fopen(replyPacketName_.c_str(), "wb"));
    if (!out) return false;
    char count[16];
    int n = std::snprintf(count, sizeof count, "%05d", replyCount_);
    // A count above 99999 prints more than five characters and fails here, because replyCount
    // reads just five and the records would be looked for in the wrong place.
    bool ok = n == 5 && std::fwrite(count, 1, 5, out.get()) == 5;
    for (const DemoReply& reply : replies_) {
        if (!ok) break;
        std::string record = encodeDemoRecord(reply);
        ok = std::fwrite(record.data(), 1, record.size(), out.get()) == record.size();
        FilePtr text(std::fopen(reply.textFile.c_str(), "rb"));
        std::optional<std::string> bytes = text ? readWhole(text.get()) : std::nullopt;
        // A text that is missing, unreadable or over the readWhole limit fails the whole write;
        // the loop is left by break so that the file is still closed below.
        if (!bytes) {
            ok = false;
            break;
        }
        // A NUL ends a text in the reply file, so one inside a text would split the file.
        std::erase(*bytes, '\0');
        bytes->push_back('\0');
        ok = ok && std::fwrite(bytes->data(), 1, bytes->size(), out.get()) == bytes->size();
    }
    // Buffered bytes may be written out only at closing, so the result of fclose counts too. It
    // stands first so that the file is closed even when ok is already false.
    return std::fclose(out.release()) == 0 && ok;
}

void DemoReplyDriver::addReply(LetterHeader& header, const std::string& textFile, int length) {
    DemoReply reply;
    // Cuts to the same lengths as the record fields, so a reply looks the same now as after being
    // written and read back.
    reply.from = header.from().substr(0, 35);
    reply.to = header.to().substr(0, 35);
    reply.subject = header.subject().substr(0, 71);
    reply.date = replyDate(std::time(nullptr));
    reply.textFile = textFile;
    reply.length = length;
    appendReply(std::move(reply));
}

}  // namespace tessa::demo
