// What a letter's text is encoded in, charset names of MIME and Fidonet CHRS kludges, and the
// conversions between a letter's encoding and UTF-8 (glibc iconv with transliteration).
#include "text/charset_conversion.h"

#include <cerrno>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utf8proc.h>

#include "text/terminal_text.h"
#include "text/utf8.h"

namespace tessa {
namespace {

using Kind = TextEncoding::Kind;

// Longest charset name handed to iconv; real names are far shorter.
constexpr std::size_t kNameMax = 40;
// Longest name quoted in a report, so that the report stays within 79 characters.
constexpr std::size_t kReportNameMax = 32;

// The console set a name stands for: ISO-8859-1, IBM PC, or the packet's own.
enum class Console { Ibm, Latin1, Packet };

// One row of a name table. The names are stored in upper case because findEntry compares them byte
// for byte with the result of normalizeName; a row holding a lower-case letter could not match.
struct NameEntry {
    const char* name;
    Kind kind;
    const char* iconvName;  // for Kind::Other
    Console console;
};

// MIME names with a fixed meaning, and aliases that mail programs write but iconv lacks.
constexpr NameEntry kMimeNames[] = {
    {"UTF-8", Kind::Utf8, nullptr, Console::Packet},
    {"UTF8", Kind::Utf8, nullptr, Console::Packet},
    {"US-ASCII", Kind::Console, nullptr, Console::Ibm},
    {"ASCII", Kind::Console, nullptr, Console::Ibm},
    {"ANSI_X3.4-1968", Kind::Console, nullptr, Console::Ibm},
    {"IBM437", Kind::Console, nullptr, Console::Ibm},
    {"CP437", Kind::Console, nullptr, Console::Ibm},
    {"X-CP437", Kind::Console, nullptr, Console::Ibm},
    {"ISO-8859-1", Kind::Console, nullptr, Console::Latin1},
    {"ISO8859-1", Kind::Console, nullptr, Console::Latin1},
    {"ISO_8859-1", Kind::Console, nullptr, Console::Latin1},
    {"LATIN1", Kind::Console, nullptr, Console::Latin1},
    {"ISO-8859-15", Kind::Other, "ISO-8859-15", Console::Latin1},
    {"LATIN9", Kind::Other, "ISO-8859-15", Console::Latin1},
    {"WINDOWS-1252", Kind::Other, "WINDOWS-1252", Console::Latin1},
    {"CP1252", Kind::Other, "WINDOWS-1252", Console::Latin1},
    {"KS_C_5601-1987", Kind::Other, "CP949", Console::Packet},
    {"X-SJIS", Kind::Other, "SHIFT_JIS", Console::Packet},
    {"X-EUC-JP", Kind::Other, "EUC-JP", Console::Packet},
    {"X-GBK", Kind::Other, "GBK", Console::Packet},
    {"ISO-8859-8-I", Kind::Other, "ISO-8859-8", Console::Packet},
    {"X-MAC-CYRILLIC", Kind::Other, "MAC-CYRILLIC", Console::Packet},
    {"X-MAC-ROMAN", Kind::Other, "MACINTOSH", Console::Packet},
};

// Identifiers of Fidonet CHRS kludges whose meaning differs from, or is missing in, iconv.
constexpr NameEntry kChrsNames[] = {
    {"UTF-8", Kind::Utf8, nullptr, Console::Packet},
    {"IBMPC", Kind::Console, nullptr, Console::Ibm},
    {"CP437", Kind::Console, nullptr, Console::Ibm},
    {"PC-8", Kind::Console, nullptr, Console::Ibm},
    {"ASCII", Kind::Console, nullptr, Console::Ibm},
    {"LATIN-1", Kind::Console, nullptr, Console::Latin1},
    {"LATIN-2", Kind::Other, "ISO-8859-2", Console::Packet},
    {"LATIN-5", Kind::Other, "ISO-8859-9", Console::Packet},
    {"LATIN-9", Kind::Other, "ISO-8859-15", Console::Latin1},
    {"+7_FIDO", Kind::Other, "CP866", Console::Packet},
    {"+7", Kind::Other, "CP866", Console::Packet},
    {"ALT", Kind::Other, "CP866", Console::Packet},
    {"MAC", Kind::Other, "MACINTOSH", Console::Packet},
    {"CP10000", Kind::Other, "MACINTOSH", Console::Packet},
    {"CANADIAN", Kind::Other, "ISO646-CA", Console::Packet},
    {"FINNISH", Kind::Other, "ISO646-FI", Console::Packet},
    {"FRENCH", Kind::Other, "ISO646-FR", Console::Packet},
    {"GERMAN", Kind::Other, "ISO646-DE", Console::Packet},
    {"ITALIAN", Kind::Other, "ISO646-IT", Console::Packet},
    {"NORWEG", Kind::Other, "ISO646-NO", Console::Packet},
    {"PORTU", Kind::Other, "ISO646-PT", Console::Packet},
    {"SPANISH", Kind::Other, "ISO646-ES", Console::Packet},
    {"SWEDISH", Kind::Other, "ISO646-SE", Console::Packet},
    {"UK", Kind::Other, "ISO646-GB", Console::Packet},
};

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Expects a character already raised to upper case, so lower-case letters fail here. The
// punctuation covers names such as "+7_FIDO" and "ISO_8859-1:1987".
bool isNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' ||
           c == ':' || c == '+' || c == '(' || c == ')';
}

// NAME without blanks and quotes around it, in upper case; nothing when it is empty, too long,
// or holds characters no charset name has (a '/' would pass options to iconv).
std::optional<std::string> normalizeName(std::string_view name) {
    while (!name.empty() && (isBlank(name.front()) || name.front() == '"')) name.remove_prefix(1);
    while (!name.empty() && (isBlank(name.back()) || name.back() == '"')) name.remove_suffix(1);
    // The length is measured after the trimming: 40 characters pass, 41 are refused.
    if (name.empty() || name.size() > kNameMax) return std::nullopt;
    std::string upper;
    for (char c : name) {
        // Raising comes before the check because isNameChar accepts upper-case letters only. Just
        // a-z is changed, independent of the locale.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        if (!isNameChar(c)) return std::nullopt;
        upper += c;
    }
    return upper;
}

// Packet means that the name says nothing about the console set, so the caller's default decides.
// Ibm and Latin1 override that default.
bool consoleLatin1(Console console, bool defaultLatin1) {
    return console == Console::Packet ? defaultLatin1 : console == Console::Latin1;
}

// Turns a table row into a successful lookup with an empty report. The console set is worked out
// for each kind, so UTF-8 and iconv encodings carry a latin1 flag as well.
CharsetLookup fromEntry(const NameEntry& entry, bool defaultLatin1) {
    const bool latin1 = consoleLatin1(entry.console, defaultLatin1);
    switch (entry.kind) {
        case Kind::Utf8:
            return {TextEncoding::utf8(latin1), true, {}};
        case Kind::Console:
            return {TextEncoding::console(latin1), true, {}};
        case Kind::Other:
            // Other leaves the switch for the return below, the one place that reads iconvName; it
            // is null in the rows of the other kinds.
            break;
    }
    return {TextEncoding::other(entry.iconvName, latin1), true, {}};
}

// Linear search for an exact match, so NAME has to come from normalizeName. Returns a pointer into
// the static table, or null when no row matches.
template <std::size_t N>
const NameEntry* findEntry(const NameEntry (&table)[N], std::string_view name) {
    for (const NameEntry& e : table) {
        if (name == e.name) return &e;
    }
    return nullptr;
}

// The result for a name that cannot be used: the default console set, a false success flag and a
// report for the user. NAME is the text as the caller passed it, not the normalized form, so the
// report quotes what the letter said.
CharsetLookup unknown(std::string_view name, bool defaultLatin1) {
    std::string shown;
    // Control characters and bytes from 0x7F up become '?', which keeps the report printable
    // ASCII. With 32 quoted characters and the longer ending "ISO-8859-1." the report is 78
    // characters long.
    for (char c : name.substr(0, kReportNameMax)) shown += c >= 0x20 && c < 0x7F ? c : '?';
    std::string report = "Unknown character set \"" + shown + "\"; shown as " +
                         (defaultLatin1 ? "ISO-8859-1." : "IBM PC.");
    return {TextEncoding::console(defaultLatin1), false, std::move(report)};
}

// Output of iconv that grows as needed.
class Sink {
  public:
    // The 16 extra bytes keep the buffer non-empty even for an expected size of 0; doubling an
    // empty buffer in grow would get nowhere.
    explicit Sink(std::size_t expected) : buf_(expected + 16, '\0') {}
    // The address handed out is that of a member, which iconv advances as it writes; commit then
    // reads the new position from it. Each call starts again at used_, so a pointer made stale by
    // grow is replaced before the next conversion.
    char** at() {
        ptr_ = buf_.data() + used_;
        return &ptr_;
    }
    // Computed from used_ alone, like at(), so the two may be evaluated in either order within one
    // argument list.
    std::size_t* left() {
        left_ = buf_.size() - used_;
        return &left_;
    }
    // Takes what iconv wrote through at() and left().
    void commit() { used_ = static_cast<std::size_t>(ptr_ - buf_.data()); }
    // May move the buffer and so invalidate ptr_. Call commit first, or the bytes just written are
    // not counted and get overwritten.
    void grow() { buf_.resize(buf_.size() * 2); }
    void append(std::string_view bytes) {
        while (buf_.size() - used_ < bytes.size()) grow();
        // Overwrites as many bytes as it inserts, so the buffer keeps its size and only used_
        // moves on.
        buf_.replace(used_, bytes.size(), bytes);
        used_ += bytes.size();
    }
    // Cuts off the unused tail and gives the buffer away. The sink is finished after this call.
    std::string take() {
        buf_.resize(used_);
        return std::move(buf_);
    }

  private:
    std::string buf_;
    std::size_t used_ = 0;
    char* ptr_ = nullptr;
    std::size_t left_ = 0;
};

// Runs CD over [IN, IN + INLEFT) into SINK until the input is used up or iconv stops at a
// character it cannot take; returns 0 or the errno of the stop (E2BIG is handled here).
int runIconv(iconv_t cd, const char*& in, std::size_t& inLeft, Sink& sink) {
    for (;;) {
        char* src = const_cast<char*>(in);
        // iconv moves src and inLeft past what it converted, also when it fails. On return the
        // caller's IN therefore stands at the first character not taken.
        const std::size_t rc = iconv(cd, &src, &inLeft, sink.at(), sink.left());
        // Done before the result is examined, so that the output written ahead of a stop is kept
        // whatever the reason for the stop.
        sink.commit();
        in = src;
        // Only -1 is a failure. A positive result counts characters converted in a non-reversible
        // way, such as transliterated ones, and is a success here.
        if (rc != static_cast<std::size_t>(-1)) return 0;
        if (errno != E2BIG) return errno;
        // The output was full: double the buffer and resume where iconv stopped. A sink made for
        // 16 bytes starts with 32 and goes on to 64, 128 and so forth.
        sink.grow();
    }
}

// Writes the sequence that returns CD to its initial shift state.
void flushIconv(iconv_t cd, Sink& sink) {
    // A null input asks iconv for its closing output. If that does not fit, the loop enlarges the
    // sink and asks again; any other error ends the loop.
    while (iconv(cd, nullptr, nullptr, sink.at(), sink.left()) == static_cast<std::size_t>(-1) &&
           errno == E2BIG) {
        sink.commit();
        sink.grow();
    }
    sink.commit();
}

// Lets encode skip normalization for pure ASCII, which is already in composed form.
bool hasHighByte(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    }
    return false;
}

// Valid UTF-8 TEXT in precomposed form (NFC), so that "e" and a combining acute convert as "é".
std::string composed(const std::string& text) {
    utf8proc_uint8_t* out = nullptr;
    const utf8proc_ssize_t n =
        utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                     static_cast<utf8proc_ssize_t>(text.size()), &out,
                     static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
    // utf8proc allocates the result with malloc, so it is released with free, here also when
    // building the returned string throws.
    std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owned(out, &std::free);
    // A negative length is an error code of utf8proc; the text is then used as it was, uncomposed.
    if (n < 0) return text;
    return std::string(reinterpret_cast<const char*>(out), static_cast<std::size_t>(n));
}

// The interned charset names: the name of ID n is names[n - 1]. Locked, so that any thread may
// ask.
struct NameTable {
    std::mutex lock;
    std::deque<std::string> names;
};

// A local static is created on first use, and its initialization is thread-safe, so no start-up
// order has to be observed.
NameTable& nameTable() {
    static NameTable table;
    return table;
}

}  // namespace

// Search and insertion happen under one lock, so two threads asking for the same new name get the
// same ID. Entries are not removed, which keeps an ID valid once given. The comparison is exact:
// names differing in case get separate IDs.
std::uint8_t charsetNameId(std::string_view name) {
    NameTable& table = nameTable();
    const std::lock_guard<std::mutex> hold(table.lock);
    for (std::size_t i = 0; i < table.names.size(); ++i) {
        if (table.names[i] == name) return static_cast<std::uint8_t>(i + 1);
    }
    // IDs have to fit in one byte and 0 is reserved for "no name", which leaves 1 to 255. A new
    // name that finds the table full gets 0, and charsetNameOf turns that into an empty string.
    if (table.names.size() >= 255) return 0;
    table.names.emplace_back(name);
    return static_cast<std::uint8_t>(table.names.size());
}

// Returns a copy, so the caller holds no reference into the table after the lock is released. An
// ID that was not given out yields an empty string.
std::string charsetNameOf(std::uint8_t id) {
    NameTable& table = nameTable();
    const std::lock_guard<std::mutex> hold(table.lock);
    if (id == 0 || id > table.names.size()) return {};
    return table.names[id - 1u];
}

// The table is asked before iconv, so its aliases and fixed meanings win: "cp1252" becomes
// WINDOWS-1252 with a Latin-1 console set, while a name missing from the table takes the caller's
// default set.
CharsetLookup mimeCharset(std::string_view name, bool defaultLatin1) {
    const std::optional<std::string> upper = normalizeName(name);
    if (!upper) return unknown(name, defaultLatin1);
    if (const NameEntry* e = findEntry(kMimeNames, *upper)) return fromEntry(*e, defaultLatin1);
    // A trial opening shows whether iconv knows the name. The temporary handle closes again at the
    // end of the condition; the decoder opens its own later.
    if (!IconvHandle("UTF-8", upper->c_str()).ok()) return unknown(name, defaultLatin1);
    return {TextEncoding::other(*upper, defaultLatin1), true, {}};
}

// Only the first word counts: "LATIN-1 2" is looked up as "LATIN-1", and the level number behind
// it is ignored. The CHRS table comes first, then the MIME names and iconv, so "CP866 2" is
// settled by iconv. An empty value ends in the report of an unknown set.
CharsetLookup chrsCharset(std::string_view value, bool defaultLatin1) {
    while (!value.empty() && isBlank(value.front())) value.remove_prefix(1);
    std::size_t end = 0;
    while (end < value.size() && !isBlank(value[end]) && value[end] != '\r' && value[end] != '\n')
        ++end;
    const std::string_view word = value.substr(0, end);
    if (const std::optional<std::string> upper = normalizeName(word)) {
        if (const NameEntry* e = findEntry(kChrsNames, *upper)) return fromEntry(*e, defaultLatin1);
    }
    return mimeCharset(word, defaultLatin1);
}

// Walks the parameters in order and returns the first charset value as a view into VALUE, which
// must outlive it; the result is empty when there is none. In `text/plain; format="a;b";
// charset=utf-8` the quoted ';' is skipped with its string, and "utf-8" is returned.
std::string_view contentTypeCharset(std::string_view value) {
    std::size_t pos = 0;
    const std::size_t n = value.size();
    // Skips a parameter value: a quoted string (with backslash escapes) or a token.
    auto skipValue = [&] {
        if (pos < n && value[pos] == '"') {
            for (++pos; pos < n && value[pos] != '"'; ++pos) {
                // Steps over the escaped character, so that \" does not end the string. A
                // backslash at the very end can carry pos past n, which is why the tests here use
                // pos < n and not equality.
                if (value[pos] == '\\') ++pos;
            }
            if (pos < n) ++pos;
        }
        while (pos < n && value[pos] != ';') ++pos;
    };
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    skipValue();  // the media type
    while (pos < n) {
        ++pos;  // the ';'
        while (pos < n && isBlank(value[pos])) ++pos;
        const std::size_t nameStart = pos;
        while (pos < n && value[pos] != '=' && value[pos] != ';' && !isBlank(value[pos])) ++pos;
        const std::string_view attribute = value.substr(nameStart, pos - nameStart);
        while (pos < n && isBlank(value[pos])) ++pos;
        if (pos >= n || value[pos] != '=') continue;
        ++pos;
        while (pos < n && isBlank(value[pos])) ++pos;
        // The length test comes first, so the loop below stays within the attribute and a longer
        // name such as "charset*" is not accepted.
        bool isCharset = attribute.size() == 7;
        for (std::size_t i = 0; isCharset && i < 7; ++i)
            isCharset = lower(attribute[i]) == "charset"[i];
        if (!isCharset) {
            // Skipping a foreign value as a unit keeps text like "; charset=" inside its quotes
            // from being read as a parameter.
            skipValue();
            continue;
        }
        if (pos < n && value[pos] == '"') {
            const std::size_t close = value.find('"', pos + 1);
            // Without a closing quote the value runs to the end of the text.
            return value.substr(pos + 1, (close == std::string_view::npos ? n : close) - pos - 1);
        }
        // A bare value also ends at a blank or at '(', which opens a comment in a mail header:
        // "utf-8 (x)" yields "utf-8".
        const std::size_t start = pos;
        while (pos < n && value[pos] != ';' && !isBlank(value[pos]) && value[pos] != '(') ++pos;
        return value.substr(start, pos - start);
    }
    return {};
}

// For text without a declared charset: UTF-8 is assumed only if the bytes have its shape,
// otherwise the default console set.
TextEncoding undeclaredInternetText(std::string_view text, bool defaultLatin1) {
    return utf8Shape(text) == Utf8Shape::Utf8 ? TextEncoding::utf8(defaultLatin1)
                                              : TextEncoding::console(defaultLatin1);
}

// A null name yields the invalid handle without calling iconv_open. The encoder and decoder use
// this for kinds that need no iconv.
IconvHandle::IconvHandle(const char* to, const char* from)
    : cd_(to && from ? iconv_open(to, from) : invalid()) {}

IconvHandle::~IconvHandle() {
    if (ok()) iconv_close(cd_);
}

// The source is left invalid, so that the descriptor is closed once, by its new owner.
IconvHandle::IconvHandle(IconvHandle&& other) noexcept : cd_(other.cd_) {
    other.cd_ = invalid();
}

IconvHandle& IconvHandle::operator=(IconvHandle&& other) noexcept {
    // Without this test a self-assignment would close the descriptor it is about to keep.
    if (this != &other) {
        if (ok()) iconv_close(cd_);
        cd_ = other.cd_;
        other.cd_ = invalid();
    }
    return *this;
}

TextDecoder::TextDecoder(const TextEncoding& encoding)
    : encoding_(encoding),
      iconv_("UTF-8", encoding.kind == Kind::Other ? encoding.charset.c_str() : nullptr) {}

DecodedText TextDecoder::decode(std::string_view bytes) {
    DecodedText out;
    // UTF-8 needs no conversion, but invalid sequences are still replaced and counted.
    if (encoding_.kind == Kind::Utf8) {
        out.utf8 = sanitizeUtf8(bytes, &out.substitutes);
        return out;
    }
    // Also the fallback for an encoding iconv could not open: ASCII bytes stay readable, and each
    // higher byte becomes one replacement character and is counted.
    if (encoding_.kind == Kind::Console || !iconv_.ok()) {
        out.utf8.reserve(bytes.size());
        for (const char ch : bytes) {
            const auto c = static_cast<unsigned char>(ch);
            if (c < 0x80) {
                out.utf8 += ch;
            } else if (encoding_.kind != Kind::Console) {
                out.utf8 += REPLACEMENT_UTF8;
                ++out.substitutes;
            } else {
                // ISO-8859-1 bytes equal their code points, so 0xE9 is U+00E9. Code page 437 needs
                // its table.
                appendUtf8(out.utf8, encoding_.latin1 ? char32_t{c} : cp437ToUnicode(c));
            }
        }
        return out;
    }
    Sink sink(bytes.size() * 2);
    // Returns the descriptor to its initial state, since the same decoder may be used for several
    // texts and an earlier one may have ended in a shifted state.
    iconv(iconv_.get(), nullptr, nullptr, nullptr, nullptr);
    const char* in = bytes.data();
    std::size_t inLeft = bytes.size();
    while (inLeft > 0) {
        const int stop = runIconv(iconv_.get(), in, inLeft, sink);
        if (stop == 0) break;
        sink.append(REPLACEMENT_UTF8);
        ++out.substitutes;
        if (stop == EILSEQ) {
            // Advancing by a single byte lets conversion pick up again as early as possible; the
            // bytes behind it are tried afresh.
            ++in;  // one byte that does not convert
            --inLeft;
        } else {
            inLeft = 0;  // a sequence cut by the end of the text
        }
    }
    flushIconv(iconv_.get(), sink);
    out.utf8 = sink.take();
    // glibc passes some forms through that are no UTF-8 (the old five- and six-byte sequences).
    if (!isValidUtf8(out.utf8)) {
        std::size_t more = 0;
        out.utf8 = sanitizeUtf8(out.utf8, &more);
        out.substitutes += more;
    }
    return out;
}

namespace {

// The target name for the transliterating converter. Kind::Utf8 gives an empty string; the
// TextEncoder constructor does not ask for that kind.
std::string translitName(const TextEncoding& encoding) {
    switch (encoding.kind) {
        case Kind::Console:
            return encoding.latin1 ? "ISO-8859-1//TRANSLIT" : "IBM437//TRANSLIT";
        case Kind::Other:
            return encoding.charset + "//TRANSLIT";
        case Kind::Utf8:
            break;
    }
    return {};
}

}  // namespace

TextEncoder::TextEncoder(const TextEncoding& encoding)
    : encoding_(encoding),
      exact_(encoding.kind == Kind::Other ? encoding.charset.c_str() : nullptr, "UTF-8"),
      translit_(encoding.kind == Kind::Utf8 ? nullptr : translitName(encoding).c_str(), "UTF-8"),
      back_(encoding) {}

std::string TextEncoder::transliterate(std::string_view original) {
    if (!translit_.ok()) return "?";
    Sink sink(16);
    iconv(translit_.get(), nullptr, nullptr, nullptr, nullptr);
    const char* in = original.data();
    std::size_t inLeft = original.size();
    if (runIconv(translit_.get(), in, inLeft, sink) != 0) return "?";
    flushIconv(translit_.get(), sink);
    std::string bytes = sink.take();
    return bytes.empty() ? "?" : bytes;
}

EncodedText TextEncoder::encode(std::string_view utf8) {
    EncodedText out;
    std::string text = sanitizeUtf8(utf8);
    if (encoding_.kind == Kind::Utf8) {
        out.bytes = std::move(text);
        return out;
    }
    // From here on positions and lengths refer to the composed text, not to the caller's.
    if (hasHighByte(text)) text = composed(text);

    // Holds indexes and not pointers, because out.replaced may move its elements as it grows.
    std::unordered_map<char32_t, std::size_t> seen;  // index in out.replaced
    Sink sink(text.size());
    // Writes the stand-in for the character at POS and lists it.
    auto replace = [&](std::size_t pos) -> std::size_t {
        const Utf8Char c = decodeUtf8(text, pos);
        const std::string_view original = std::string_view(text).substr(pos, c.length);
        const std::string bytes = transliterate(original);
        sink.append(bytes);
        // emplace leaves an existing entry alone and returns it. For the same missing character
        // twice, the first call adds an entry and counts 1, the second finds its index and counts
        // 2. The new index is taken before push_back, so it is that of the entry added next.
        auto [it, fresh] = seen.emplace(c.code, out.replaced.size());
        if (fresh) out.replaced.push_back({std::string(original), back_.decode(bytes).utf8, 0});
        ++out.replaced[it->second].count;
        return c.length;
    };

    if (encoding_.kind == Kind::Console) {
        for (std::size_t pos = 0; pos < text.size();) {
            const Utf8Char c = decodeUtf8(text, pos);
            std::optional<unsigned char> byte;
            // Code points below 0x80 are the same in both console sets, and those below 0x100 are
            // the byte itself in ISO-8859-1. Anything else goes to the code page 437 table, or
            // stays empty for ISO-8859-1 and is replaced.
            if (c.code < 0x80 || (encoding_.latin1 && c.code < 0x100))
                byte = static_cast<unsigned char>(c.code);
            else if (!encoding_.latin1)
                byte = unicodeToCp437(c.code);
            if (byte) {
                sink.append(std::string_view(reinterpret_cast<const char*>(&*byte), 1));
                pos += c.length;
            } else {
                pos += replace(pos);
            }
        }
        out.bytes = sink.take();
        return out;
    }

    if (!exact_.ok()) {
        // With no exact converter each character, ASCII included, goes through replace and is
        // listed.
        for (std::size_t pos = 0; pos < text.size();) pos += replace(pos);
        out.bytes = sink.take();
        return out;
    }
    iconv(exact_.get(), nullptr, nullptr, nullptr, nullptr);
    const char* in = text.data();
    std::size_t inLeft = text.size();
    // Converts as much as possible in one run. At a stop, IN points to the character the set
    // lacks; it is replaced, skipped by its full UTF-8 length, and the run goes on behind it.
    while (inLeft > 0 && runIconv(exact_.get(), in, inLeft, sink) != 0) {
        // The stand-in is written from the initial shift state, which a stateful set needs.
        flushIconv(exact_.get(), sink);
        const std::size_t length = replace(static_cast<std::size_t>(in - text.data()));
        in += length;
        inLeft -= length;
    }
    flushIconv(exact_.get(), sink);
    out.bytes = sink.take();
    return out;
}

}  // namespace tessa
