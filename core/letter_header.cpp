// Letter headers: clean-up of header texts, status questions and attribute names.
#include "core/letter_header.h"

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <utility>

#include "app/options.h"
#include "app/text_utils.h"

#include "text/mime.h"
#include "text/utf8.h"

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

namespace {

void boundName(std::string& text) {
    if (text.size() > LETTER_NAME_MAX)
        text.resize(LETTER_NAME_MAX - utf8TailToDrop(text, LETTER_NAME_MAX));
}

// What a field holds, found eight bytes at a time: most fields hold only printable ASCII.
struct FieldBytes {
    bool nulOrEquals = false;  // a NUL, which ends the field, or a '=', which may start a word
    bool control = false;      // a byte below the blank
    bool eightBit = false;     // a byte from 0x80 on
};

FieldBytes fieldBytes(std::string_view text) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    std::uint64_t bytes = 0;
    std::uint64_t below = 0;   // the high bit of a byte is set where a byte is below the blank
    std::uint64_t equals = 0;  // likewise where a byte is '='
    auto test = [&](std::uint64_t x) {
        bytes |= x;
        below |= (x - ' ' * kOnes) & ~x & kHigh;
        const std::uint64_t e = x ^ ('=' * kOnes);
        equals |= (e - kOnes) & ~e & kHigh;
    };
    const std::size_t n = text.size();
    if (n >= 8) {
        std::uint64_t x;
        for (std::size_t i = 0; i + 8 <= n; i += 8) {
            std::memcpy(&x, text.data() + i, 8);
            test(x);
        }
        // The last bytes again with the ones before them.
        if (n % 8 != 0) {
            std::memcpy(&x, text.data() + n - 8, 8);
            test(x);
        }
    } else if (n > 0) {
        std::uint64_t x = 0x2020202020202020ull;  // blanks where TEXT has no bytes
        std::memcpy(&x, text.data(), n);
        test(x);
    }
    FieldBytes f;
    f.eightBit = (bytes & kHigh) != 0;
    // A NUL is below the blank too: the field is looked at again then.
    f.control = below != 0;
    f.nulOrEquals = equals != 0 || (below != 0 && text.find('\0') != std::string_view::npos);
    return f;
}

// TEXT with every byte below the blank made a blank and trailing blanks cut; CONTROL: TEXT may
// hold such a byte.
std::string cleanField(std::string_view text, bool control) {
    std::size_t end = text.size();
    while (end > 0 && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
    std::string out(text.substr(0, end));
    if (control) {
        for (char& c : out)
            if (static_cast<unsigned char>(c) < ' ') c = ' ';
    }
    return out;
}

// cleanHeaderText without its UTF8 flag, which is the result here.
bool cleanHeaderTextInto(std::string& out, std::string_view text, bool& latin1) {
    if (text.size() <= LETTER_NAME_MAX) {
        // The common field: no NUL, no encoded word, short enough as it is.
        const FieldBytes f = fieldBytes(text);
        if (!f.nulOrEquals) {
            out = cleanField(text, f.control);
            return f.eightBit && utf8Shape(out) == Utf8Shape::Utf8;
        }
    }
    // Encoded words are decoded whole before the text is bounded, so the bound counts the
    // characters shown and never falls inside a word. The input is cut far beyond anything
    // that decodes to LETTER_NAME_MAX bytes, so a hostile field costs little.
    text = text.substr(0, std::min(text.find('\0'), LETTER_DECODE_MAX));
    bool utf8 = false;
    // Without "=?" there is no encoded word and decoding would copy the text unchanged.
    std::string bounded;
    if (text.find("=?") != std::string_view::npos) {
        bounded = decodeHeaderWords(text, latin1, &utf8);
    } else {
        bounded = text;
    }
    boundName(bounded);
    out = cleanField(bounded, true);
    return utf8 || utf8Shape(out) == Utf8Shape::Utf8;
}

}  // namespace

std::string cleanHeaderText(std::string_view text, bool& latin1, bool& utf8) {
    std::string result;
    utf8 = cleanHeaderTextInto(result, text, latin1);
    return result;
}

std::string consoleFieldAsUtf8(std::string_view text, bool latin1) {
    if (utf8Shape(text) == Utf8Shape::Ascii) return std::string(text);
    std::string utf8 = TextDecoder(TextEncoding::console(latin1)).decode(text).utf8;
    boundName(utf8);
    return utf8;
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
    // The set outside encoded words is the driver's, whatever set a word names.
    setField(from_, from, latin1);
    setField(to_, to, latin1);
    setField(subject_, subject, latin1);
    stripRe();
    if (address) address_ = *address;
}

void LetterHeader::setField(std::string& field, std::string_view value, bool consoleLatin1) {
    if (cleanHeaderTextInto(field, value, latin1_) != fieldsUtf8_) [[unlikely]]
        unifyFields(field, consoleLatin1);
}

void LetterHeader::unifyFields(std::string& field, bool consoleLatin1) {
    if (fieldsUtf8_) {
        field = consoleFieldAsUtf8(field, consoleLatin1);
        return;
    }
    fieldsUtf8_ = true;
    for (std::string* other : {&from_, &to_, &subject_}) {
        if (other != &field) *other = consoleFieldAsUtf8(*other, consoleLatin1);
    }
}

TextEncoding LetterHeader::fieldEncoding() const {
    return fieldsUtf8_ ? TextEncoding::utf8(latin1_) : TextEncoding::console(latin1_);
}

TextEncoding LetterHeader::textEncoding() const {
    switch (static_cast<TextEncoding::Kind>(textKind_)) {
        case TextEncoding::Kind::Utf8:
            return TextEncoding::utf8(latin1_);
        case TextEncoding::Kind::Other:
            return TextEncoding::other(charsetNameOf(textCharset_), latin1_);
        case TextEncoding::Kind::Console:
            break;
    }
    return TextEncoding::console(latin1_);
}

void LetterHeader::setTextEncoding(const TextEncoding& encoding) {
    if (encoding.kind == TextEncoding::Kind::Console) latin1_ = encoding.latin1;
    textKind_ = static_cast<std::uint8_t>(encoding.kind);
    textCharset_ = 0;
    if (encoding.kind != TextEncoding::Kind::Other) return;
    textCharset_ = charsetNameId(encoding.charset);
    if (textCharset_ == 0) textKind_ = static_cast<std::uint8_t>(TextEncoding::Kind::Console);
}

std::int64_t LetterHeader::dateTime() const {
    if (dateTime_ == DATE_NOT_READ) dateTime_ = letterSortTime(date_);
    return dateTime_;
}

void LetterHeader::stripRe() {
    if (!ofReplyDriver_ && mgr_ && mgr_->optionStore().getBool(Opt::StripRe))
        subject_ = std::string(skipRe(subject_));
}

void LetterHeader::setFrom(std::string_view from) {
    setField(from_, from, latin1_);
}

void LetterHeader::setTo(std::string_view to) {
    setField(to_, to, latin1_);
}

void LetterHeader::setSubject(std::string_view subject) {
    setField(subject_, subject, latin1_);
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
    if (!mgr_) return false;
    const Options& store = mgr_->optionStore();
    return equalsNoCase(store.get(Opt::LoginName), to_) ||
           equalsNoCase(store.get(Opt::AliasName), to_);
}

const std::string& LetterHeader::text() {
    if (!driver_) return kNoText;
    return driver_->letterText(area_, index_, *this);
}

}  // namespace tessa
