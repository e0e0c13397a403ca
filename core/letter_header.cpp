// Letter headers: clean-up of header texts, status questions and attribute names.
#include "core/letter_header.h"

#include <algorithm>
#include <strings.h>
#include <utility>

#include "app/options.h"
#include "app/text_utils.h"

#include "text/mime.h"

#include "core/driver_set.h"
#include "core/letter_date.h"
#include "core/mail_manager.h"
#include "core/packet_driver.h"
#include "core/read_status.h"

namespace tessa {

namespace {

// Names in display order: bit 12 (Direct) comes right after bit 3 (Sent).
struct AttributeName {
    int bit;
    const char* name;
};
constexpr AttributeName kAttributeNames[] = {
    {ATTR_CRASH, "Crash"},
    {ATTR_RECEIVED, "Rcvd"},
    {ATTR_SENT, "Sent"},
    {ATTR_DIRECT, "Direct"},
    {ATTR_FILE, "w/File"},
    {ATTR_TRANSIT, "Trans"},
    {ATTR_ORPHAN, "Orphan"},
    {ATTR_KILL_SENT, "K/Sent"},
    {ATTR_LOCAL, "Local"},
    {ATTR_HOLD, "Hold"},
    {ATTR_IMMEDIATE, "Imm"},
    {ATTR_FILE_REQUEST, "F/Req"},
    {ATTR_UPDATE_REQUEST, "U/Req"},
};

std::optional<std::string> boundedOptional(std::optional<std::string> text) {
    // Most texts are within bounds already and are kept without a copy.
    if (text && (text->size() > LETTER_EXTRA_MAX || text->find('\0') != std::string::npos))
        *text = boundedText(*text, LETTER_EXTRA_MAX);
    return text;
}

bool equalsNoCase(const char* name, const std::string& to) {
    return name && *name && strcasecmp(name, to.c_str()) == 0;
}

const std::string kNoText;

// No parsed time is this: letterSortTime gives NO_DATE or a time within its year range.
constexpr std::int64_t DATE_NOT_READ = NO_DATE + 1;

}  // namespace

std::size_t utf8TailToDrop(std::string_view text, std::size_t end) {
    auto byte = [text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    auto continues = [&byte](std::size_t i) { return (byte(i) & 0xC0) == 0x80; };
    if (end == 0 || end >= text.size() || !continues(end)) return 0;
    // Back over at most three continuation bytes to the byte that leads them.
    std::size_t lead = end;
    while (lead > 0 && end - lead < 3 && continues(lead - 1)) --lead;
    if (lead == 0) return 0;
    --lead;
    const unsigned char c = byte(lead);
    const std::size_t length = c >= 0xF0 && c <= 0xF4  ? 4
                               : c >= 0xE0 && c < 0xF0 ? 3
                               : c >= 0xC2 && c < 0xE0 ? 2
                                                       : 0;
    // Bytes that lead no sequence (single-byte text) are kept.
    const std::size_t have = end - lead;
    return have < length ? have : 0;
}

std::string boundedText(std::string_view text, std::size_t limit) {
    std::size_t end = text.find('\0');
    if (end == std::string_view::npos) end = text.size();
    return std::string(text.substr(0, std::min(end, limit)));
}

std::string cleanHeaderText(std::string_view text, bool& latin1) {
    // Encoded words are decoded whole before the text is bounded, so the bound counts the
    // characters shown and never falls inside a word. The input is cut far beyond anything
    // that decodes to LETTER_NAME_MAX bytes, so a hostile field costs little.
    std::string result = boundedText(text, LETTER_DECODE_MAX);
    // Without "=?" there is no encoded word and decoding would copy the text unchanged.
    if (result.find("=?") != std::string::npos) result = decodeHeaderWords(result, latin1);
    if (result.size() > LETTER_NAME_MAX)
        result.resize(LETTER_NAME_MAX - utf8TailToDrop(result, LETTER_NAME_MAX));
    cleanText(result);
    return result;
}

std::string attributeNames(int attributes) {
    std::string names;
    for (const AttributeName& entry : kAttributeNames) {
        if (!(attributes & entry.bit)) continue;
        if (!names.empty()) names += ' ';
        names += entry.name;
    }
    return names;
}

LetterHeader::LetterHeader(MailManager* mgr, int index, std::string_view from, std::string_view to,
                           std::string_view subject, std::string_view date, int msgNumber,
                           int replyTo, int area, int attributes, bool latin1,
                           const NetAddress* address, std::optional<std::string> replyAddress,
                           std::optional<std::string> followupTo,
                           std::optional<std::string> references, PacketDriver* driver)
    : mgr_(mgr),
      driver_(driver),
      ofReplyDriver_(driver && driver->isReplyDriver()),
      latin1_(latin1),
      index_(index),
      msgNumber_(msgNumber),
      replyTo_(replyTo),
      area_(area),
      attributes_(attributes),
      date_(boundedText(date, LETTER_DATE_MAX)),
      dateTime_(DATE_NOT_READ),
      replyAddress_(boundedOptional(std::move(replyAddress))),
      followupTo_(boundedOptional(std::move(followupTo))),
      references_(boundedOptional(std::move(references))) {
    from_ = cleanHeaderText(from, latin1_);
    to_ = cleanHeaderText(to, latin1_);
    subject_ = cleanHeaderText(subject, latin1_);
    stripRe();
    if (address) address_ = *address;
}

std::int64_t LetterHeader::dateTime() const {
    if (dateTime_ == DATE_NOT_READ) dateTime_ = letterSortTime(date_);
    return dateTime_;
}

void LetterHeader::stripRe() {
    if (!ofReplyDriver_ && options().getBool(Opt::StripRe))
        subject_ = std::string(skipRe(subject_));
}

void LetterHeader::setFrom(std::string_view from) {
    from_ = cleanHeaderText(from, latin1_);
}

void LetterHeader::setTo(std::string_view to) {
    to_ = cleanHeaderText(to, latin1_);
}

void LetterHeader::setSubject(std::string_view subject) {
    subject_ = cleanHeaderText(subject, latin1_);
    stripRe();
}

DriverSet* LetterHeader::driverSet() const {
    return mgr_ ? mgr_->driverSet() : nullptr;
}

ReadStatus* LetterHeader::readStatus() const {
    DriverSet* set = driverSet();
    return set ? set->readStatusOf(driver_) : nullptr;
}

int LetterHeader::globalArea() const {
    if (ofReplyDriver_) return area_;
    DriverSet* set = driverSet();
    return area_ + (set ? set->firstAreaOf(driver_) : MAIN_FIRST_AREA);
}

bool LetterHeader::isRead() const {
    ReadStatus* store = readStatus();
    return store && store->isRead(area_, index_);
}

int LetterHeader::statusWord() const {
    ReadStatus* store = readStatus();
    return store ? store->statusWord(area_, index_) : 0;
}

void LetterHeader::setStatusWord(int word) {
    if (ReadStatus* store = readStatus()) store->setStatusWord(area_, index_, word);
}

void LetterHeader::markRead(bool read) {
    if (ReadStatus* store = readStatus()) store->setRead(area_, index_, read);
}

void LetterHeader::setMarked(bool marked) {
    ReadStatus* store = readStatus();
    if (!store) return;
    int word = store->statusWord(area_, index_);
    store->setStatusWord(area_, index_, marked ? (word | STATUS_MARKED) : (word & ~STATUS_MARKED));
}

bool LetterHeader::isPersonal() const {
    DriverSet* set = driverSet();
    if (set && set->hasPersonalStatus()) return (statusWord() & STATUS_PERSONAL) != 0;
    const Options& store = options();
    return equalsNoCase(store.get(Opt::LoginName), to_) ||
           equalsNoCase(store.get(Opt::AliasName), to_);
}

const std::string& LetterHeader::text() {
    if (!driver_) return kNoText;
    return driver_->letterText(area_, index_, *this);
}

}  // namespace tessa
