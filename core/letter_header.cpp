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
#include "core/letter_memory.h"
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

bool equalsNoCase(const char* name, std::string_view to) {
    if (!name || !*name) return false;
    const std::size_t length = std::strlen(name);
    return length == to.size() && strncasecmp(name, to.data(), length) == 0;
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

std::string_view boundedView(std::string_view text, std::size_t limit) {
    std::size_t end = text.find('\0');
    if (end == std::string_view::npos) end = text.size();
    return text.substr(0, std::min(end, limit));
}

std::string boundedText(std::string_view text, std::size_t limit) {
    return std::string(boundedView(text, limit));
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

namespace {

// The block of a header without texts.
constexpr char kNoTexts[1] = {};

// Headers and their texts come from the letter memory, where a list's letters lie together
// and go at once. A sanitizing build takes them from the general heap, whose checks then cover
// every use of them.
#if defined(__SANITIZE_ADDRESS__)
void* allocateHeaderMemory(std::size_t size) {
    return ::operator new(size);
}
void freeHeaderMemory(void* p, std::size_t) {
    ::operator delete(p);
}
#else
void* allocateHeaderMemory(std::size_t size) {
    return allocateLetterMemory(size);
}
void freeHeaderMemory(void* p, std::size_t size) {
    freeLetterMemory(p, size);
}
#endif

}  // namespace

void* LetterHeader::operator new(std::size_t size) {
    return allocateHeaderMemory(size);
}

void LetterHeader::operator delete(void* p, std::size_t size) {
    freeHeaderMemory(p, size);
}

char* LetterHeader::allocateTexts(std::size_t size) {
    return static_cast<char*>(allocateHeaderMemory(size));
}

void LetterHeader::freeTexts() {
    if (texts_ != kNoTexts) freeHeaderMemory(const_cast<char*>(texts_), ends_[PIECE_COUNT - 1]);
}

LetterHeader::LetterHeader(MailManager* mgr, int index, std::string_view from, std::string_view to,
                           std::string_view subject, std::string_view date, int msgNumber,
                           int replyTo, int area, int attributes, bool latin1,
                           const NetAddress* address, std::optional<std::string> replyAddress,
                           std::optional<std::string> followupTo,
                           std::optional<std::string> references, PacketDriver* driver)
    : mgr_(mgr),
      driver_(driver),
      texts_(kNoTexts),
      dateTime_(DATE_NOT_READ),
      index_(index),
      msgNumber_(msgNumber),
      replyTo_(replyTo),
      area_(area),
      attributes_(attributes),
      ofReplyDriver_(driver && driver->isReplyDriver()),
      latin1_(latin1) {
    // The set outside encoded words is the driver's, whatever set a word names.
    std::string fields[3];
    setField(fields, 0, from, latin1);
    setField(fields, 1, to, latin1);
    setField(fields, 2, subject, latin1);
    stripRe(fields[2]);
    Pieces p{};
    p[FROM] = fields[0];
    p[TO] = fields[1];
    p[SUBJECT] = fields[2];
    p[DATE] = boundedView(date, LETTER_DATE_MAX);
    std::uint8_t present = 0;
    auto extra = [&p, &present](Piece at, const std::optional<std::string>& text) {
        if (!text) return;
        p[at] = boundedView(*text, LETTER_EXTRA_MAX);
        present |= static_cast<std::uint8_t>(1u << at);
    };
    extra(REPLY_ADDRESS, replyAddress);
    extra(FOLLOWUP_TO, followupTo);
    extra(REFERENCES, references);
    if (address) {
        zone_ = address->zone();
        net_ = address->net();
        node_ = address->node();
        point_ = address->point();
        if (const char* text = address->text()) {
            p[ADDRESS_TEXT] = boundedView(text, LETTER_EXTRA_MAX);
            present |= 1u << ADDRESS_TEXT;
        }
    }
    store(p, present);
}

LetterHeader::LetterHeader(const LetterHeader& other) : texts_(kNoTexts) {
    *this = other;
}

LetterHeader::LetterHeader(LetterHeader&& other) noexcept : texts_(kNoTexts) {
    *this = std::move(other);
}

LetterHeader& LetterHeader::operator=(const LetterHeader& other) {
    if (this == &other) return *this;
    copyFields(other);
    store(other.pieces(), other.present_);
    return *this;
}

LetterHeader& LetterHeader::operator=(LetterHeader&& other) noexcept {
    if (this == &other) return *this;
    copyFields(other);
    freeTexts();
    texts_ = std::exchange(other.texts_, kNoTexts);
    std::copy(std::begin(other.ends_), std::end(other.ends_), ends_);
    present_ = std::exchange(other.present_, 0);
    std::fill(std::begin(other.ends_), std::end(other.ends_), 0);
    return *this;
}

void LetterHeader::copyFields(const LetterHeader& other) {
    mgr_ = other.mgr_;
    driver_ = other.driver_;
    dateTime_ = other.dateTime_;
    zone_ = other.zone_;
    net_ = other.net_;
    node_ = other.node_;
    point_ = other.point_;
    index_ = other.index_;
    msgNumber_ = other.msgNumber_;
    replyTo_ = other.replyTo_;
    area_ = other.area_;
    attributes_ = other.attributes_;
    ofReplyDriver_ = other.ofReplyDriver_;
    latin1_ = other.latin1_;
    textKind_ = other.textKind_;
    fieldsUtf8_ = other.fieldsUtf8_;
    textCharset_ = other.textCharset_;
}

LetterHeader::~LetterHeader() {
    freeTexts();
}

LetterHeader::Pieces LetterHeader::pieces() const {
    Pieces p;
    for (int i = 0; i < PIECE_COUNT; ++i) p[i] = piece(static_cast<Piece>(i));
    return p;
}

void LetterHeader::store(const Pieces& pieces, std::uint8_t present) {
    std::size_t total = 0;
    for (std::string_view text : pieces) total += text.size();
    char* texts = total == 0 ? const_cast<char*>(kNoTexts) : allocateTexts(total);
    std::uint16_t ends[PIECE_COUNT];
    std::size_t at = 0;
    for (int i = 0; i < PIECE_COUNT; ++i) {
        const std::string_view text = pieces[static_cast<std::size_t>(i)];
        if (!text.empty()) std::memcpy(texts + at, text.data(), text.size());
        at += text.size();
        ends[i] = static_cast<std::uint16_t>(at);
    }
    // The old block is freed by its own size.
    freeTexts();
    texts_ = texts;
    std::copy(std::begin(ends), std::end(ends), ends_);
    present_ = present;
}

void LetterHeader::setField(std::string (&fields)[3], int which, std::string_view value,
                            bool consoleLatin1) {
    bool latin1 = latin1_;
    std::string& field = fields[which];
    const bool utf8 = cleanHeaderTextInto(field, value, latin1);
    latin1_ = latin1;
    if (utf8 == fieldsUtf8_) [[likely]]
        return;
    // The field just cleaned is UTF-8 while the others are not, or the other way round: all
    // are made UTF-8.
    if (fieldsUtf8_) {
        field = consoleFieldAsUtf8(field, consoleLatin1);
        return;
    }
    fieldsUtf8_ = true;
    for (int i = 0; i < 3; ++i) {
        if (i != which) fields[i] = consoleFieldAsUtf8(fields[i], consoleLatin1);
    }
}

void LetterHeader::replaceField(int which, std::string_view value) {
    std::string fields[3] = {std::string(from()), std::string(to()), std::string(subject())};
    setField(fields, which, value, latin1_);
    if (which == 2) stripRe(fields[2]);
    Pieces p = pieces();
    p[FROM] = fields[0];
    p[TO] = fields[1];
    p[SUBJECT] = fields[2];
    store(p, present_);
}

NetAddress LetterHeader::address() const {
    NetAddress address;
    address.setNumbers(zone_, net_, node_, point_);
    // The text was kept because it names no numbers: set again, it is kept as it is.
    if (present_ & (1u << ADDRESS_TEXT)) address.set(piece(ADDRESS_TEXT));
    return address;
}

void LetterHeader::setAddress(const NetAddress& address) {
    zone_ = address.zone();
    net_ = address.net();
    node_ = address.node();
    point_ = address.point();
    Pieces p = pieces();
    std::uint8_t present = present_ & static_cast<std::uint8_t>(~(1u << ADDRESS_TEXT));
    std::string text;
    p[ADDRESS_TEXT] = {};
    if (address.text()) {
        text = boundedText(address.text(), LETTER_EXTRA_MAX);
        p[ADDRESS_TEXT] = text;
        present |= 1u << ADDRESS_TEXT;
    }
    store(p, present);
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
    if (dateTime_ == DATE_NOT_READ) dateTime_ = letterSortTime(date());
    return dateTime_;
}

void LetterHeader::stripRe(std::string& subject) const {
    if (!ofReplyDriver_ && mgr_ && mgr_->optionStore().getBool(Opt::StripRe))
        subject = std::string(skipRe(subject));
}

void LetterHeader::setFrom(std::string_view from) {
    replaceField(0, from);
}

void LetterHeader::setTo(std::string_view to) {
    replaceField(1, to);
}

void LetterHeader::setSubject(std::string_view subject) {
    replaceField(2, subject);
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
    return equalsNoCase(store.get(Opt::LoginName), to()) ||
           equalsNoCase(store.get(Opt::AliasName), to());
}

const std::string& LetterHeader::text() {
    if (!driver_) return kNoText;
    return driver_->letterText(area_, index_, *this);
}

}  // namespace tessa
