// Case-insensitive comparison and search of UTF-8 text by Unicode full case folding, with a
// byte-wise path for ASCII.
#include "text/case_fold.h"

#include <bitset>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <utf8proc.h>
#include <vector>

#include "text/charset.h"
#include "text/utf8.h"

namespace tessa {
namespace {

constexpr utf8proc_option_t kFoldOptions =
    static_cast<utf8proc_option_t>(UTF8PROC_CASEFOLD | UTF8PROC_DECOMPOSE);
// The longest folding utf8proc produces for one code point is a few code points long.
constexpr int kFoldMax = 16;

unsigned char asciiLower(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c;
}

// The bytes of TEXT through BITS, or-ed together: BITS maps a word to one whose bytes have their
// top bit set where a byte is of the kind looked for. Short texts (list entries) are read in at
// most a few overlapping words.
template <typename Bits>
bool anyByte(std::string_view text, Bits bits) {
    const char* p = text.data();
    const std::size_t n = text.size();
    std::uint64_t found = 0;
    if (n >= 8) {
        for (std::size_t i = 0; i + 8 <= n; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, p + i, sizeof word);
            found |= bits(word);
        }
        std::uint64_t last;
        std::memcpy(&last, p + n - 8, sizeof last);
        found |= bits(last);
    } else if (n >= 4) {
        std::uint32_t head;
        std::uint32_t tail;
        std::memcpy(&head, p, sizeof head);
        std::memcpy(&tail, p + n - 4, sizeof tail);
        found = bits(std::uint64_t{head} | std::uint64_t{tail} << 32);
    } else if (n > 0) {
        for (std::size_t i = 0; i < n; ++i)
            found |= bits(std::uint64_t{static_cast<unsigned char>(p[i])});
    }
    return (found & 0x8080808080808080ULL) != 0;
}

bool hasHighByte(std::string_view text) {
    return anyByte(text, [](std::uint64_t word) { return word; });
}

// True when TEXT holds a byte from 0xE0 on, the lead of a character from U+0800 on.
bool hasLeadFromE0(std::string_view text) {
    // A byte's top bit in W & W << 1 & W << 2 is set when its three top bits are.
    return anyByte(text, [](std::uint64_t word) { return word & word << 1 & word << 2; });
}

// The folded code points of CODE in OUT; returns how many (CODE itself when utf8proc has no
// folding for it).
int foldCode(char32_t code, utf8proc_int32_t (&out)[kFoldMax]) {
    if (code < 0x80) {
        out[0] = asciiLower(static_cast<unsigned char>(code));
        return 1;
    }
    int boundclass = 0;
    const utf8proc_ssize_t n = utf8proc_decompose_char(static_cast<utf8proc_int32_t>(code), out,
                                                       kFoldMax, kFoldOptions, &boundclass);
    if (n < 1 || n > kFoldMax) {
        out[0] = static_cast<utf8proc_int32_t>(code);
        return 1;
    }
    return static_cast<int>(n);
}

// True when CODE has neither a case folding nor a canonical decomposition (Hangul syllables
// decompose by rule, without an entry).
bool foldsToItself(char32_t code) {
    if (code >= 0xAC00 && code <= 0xD7A3) return false;
    const utf8proc_property_t* p = utf8proc_get_property(static_cast<utf8proc_int32_t>(code));
    return p->casefold_seqindex == UINT16_MAX &&
           (p->decomp_seqindex == UINT16_MAX || p->decomp_type != 0);
}

// A combining mark: a character that belongs to the letter in front of it.
bool isCombiningMark(char32_t code) {
    switch (utf8proc_category(static_cast<utf8proc_int32_t>(code))) {
        case UTF8PROC_CATEGORY_MN:
        case UTF8PROC_CATEGORY_MC:
        case UTF8PROC_CATEGORY_ME:
            return true;
        default:
            return false;
    }
}

// Code points are looked at in blocks of 4096, the block of a character being the first one or
// two bytes of its UTF-8 form.
constexpr int kBlockShift = 12;
constexpr std::size_t kBlocks = (0x10FFFF >> kBlockShift) + 1;

// The ASCII characters that the foldings of the other characters in block BLOCK yield, not
// followed by a combining mark (ß gives "ss", the Kelvin sign "k", the Greek question mark ";"):
// the only ASCII a hit of an ASCII pattern can take from those characters. Derived from
// utf8proc's data the first time a block is asked for, once per run.
const std::bitset<128>& asciiFromBlock(std::size_t block) {
    static std::once_flag once[kBlocks];
    static std::bitset<128> sets[kBlocks];
    std::call_once(once[block], [block] {
        std::bitset<128>& set = sets[block];
        utf8proc_int32_t buf[kFoldMax];
        const auto first = static_cast<char32_t>(block << kBlockShift);
        for (char32_t code = first; code < first + (1u << kBlockShift); ++code) {
            if (code < 0x80 || (code >= 0xD800 && code <= 0xDFFF) || foldsToItself(code)) continue;
            const int n = foldCode(code, buf);
            for (int i = 0; i < n; ++i) {
                if (buf[i] >= 0x80) continue;
                if (i + 1 < n && isCombiningMark(static_cast<char32_t>(buf[i + 1]))) continue;
                set.set(static_cast<std::size_t>(buf[i]));
            }
        }
    });
    return sets[block];
}

// Appends the folding of TEXT to OUT; ORIGIN, when given, gets for each byte of OUT the position
// in TEXT of the character it came from, and one entry more for the end.
void appendFolded(std::string_view text, std::string& out, std::vector<std::size_t>* origin) {
    utf8proc_int32_t buf[kFoldMax];
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t before = out.size();
        const auto b = static_cast<unsigned char>(text[pos]);
        std::size_t length = 1;
        if (b < 0x80) {
            out += static_cast<char>(asciiLower(b));
        } else {
            const Utf8Char c = decodeUtf8(text, pos);
            length = c.length;
            if (c.valid && foldsToItself(c.code)) {
                out.append(text.substr(pos, length));
            } else {
                const int n = foldCode(c.code, buf);
                for (int i = 0; i < n; ++i) appendUtf8(out, static_cast<char32_t>(buf[i]));
            }
        }
        if (origin) origin->insert(origin->end(), out.size() - before, pos);
        pos += length;
    }
    if (origin) origin->push_back(text.size());
}

// Yields the folded code points of a text one at a time.
class FoldCursor {
  public:
    explicit FoldCursor(std::string_view text) : text_(text) {}

    bool atAscii() const { return index_ == count_ && pos_ < text_.size() && byte() < 0x80; }
    unsigned char byte() const { return static_cast<unsigned char>(text_[pos_]); }
    void skipByte() { ++pos_; }

    // The next folded code point; false at the end.
    bool next(char32_t& code) {
        if (index_ == count_) {
            if (pos_ >= text_.size()) return false;
            const Utf8Char c = decodeUtf8(text_, pos_);
            pos_ += c.length;
            count_ = foldCode(c.code, buf_);
            index_ = 0;
        }
        code = static_cast<char32_t>(buf_[index_++]);
        return true;
    }

  private:
    std::string_view text_;
    std::size_t pos_ = 0;
    utf8proc_int32_t buf_[kFoldMax];
    int count_ = 0;
    int index_ = 0;
};

}  // namespace

std::string foldCase(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    appendFolded(text, out, nullptr);
    return out;
}

int compareFolded(std::string_view a, std::string_view b) {
    FoldCursor x(a);
    FoldCursor y(b);
    for (;;) {
        if (x.atAscii() && y.atAscii()) {
            const unsigned char p = asciiLower(x.byte());
            const unsigned char q = asciiLower(y.byte());
            if (p != q) return p < q ? -1 : 1;
            x.skipByte();
            y.skipByte();
            continue;
        }
        char32_t p = 0;
        char32_t q = 0;
        const bool more = x.next(p);
        const bool moreB = y.next(q);
        if (!more || !moreB) return more == moreB ? 0 : (more ? 1 : -1);
        if (p != q) return p < q ? -1 : 1;
    }
}

UnicodeMatcher::UnicodeMatcher(std::string_view pattern) {
    const SearchPattern p = parsePattern(pattern);
    negated_ = p.negated;
    folded_ = foldCase(p.text);
    ascii_ = !hasHighByte(folded_);
    if (ascii_) {
        for (const char c : folded_) patternAscii_.set(static_cast<unsigned char>(c));
        firstBlockHits_ = (asciiFromBlock(0) & patternAscii_).any();
    }
    if (folded_.empty()) return;
    const auto c = static_cast<unsigned char>(folded_[0]);
    first_[0] = c;
    first_[1] = c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c;
}

bool UnicodeMatcher::matches(std::string_view text) const {
    if (folded_.empty()) return false;
    bool found = ascii_ && findAscii(text) != std::string_view::npos;
    if (!found && hasHighByte(text) && (!ascii_ || mayFoldToPattern(text))) {
        scratch_.clear();
        appendFolded(text, scratch_, nullptr);
        found = findIn(scratch_) != std::string::npos;
    }
    return negated_ ? !text.empty() && !found : found;
}

std::size_t UnicodeMatcher::find(std::string_view text) const {
    if (folded_.empty()) return std::string_view::npos;
    // ASCII text folds to ASCII only, so only an ASCII pattern can occur in it.
    if (!hasHighByte(text)) return ascii_ ? findAscii(text) : std::string_view::npos;
    if (ascii_ && !mayFoldToPattern(text)) return findAscii(text);
    return findFolded(text);
}

bool UnicodeMatcher::mayFoldToPattern(std::string_view text) const {
    // A text holding bytes from 0x80 on mostly holds characters of the first block, so that
    // block's answer is taken for the text; without a byte from 0xE0 on it holds no others.
    if (firstBlockHits_) return true;
    if (!hasLeadFromE0(text)) return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t checked = 0;  // the block last looked up, as texts mostly keep to one
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char b = bytes[i];
        // ASCII, continuation bytes and the leads of overlong forms begin no character that
        // folds to ASCII; broken sequences read as REPLACEMENT CHARACTER.
        if (b < 0xC2) continue;
        std::size_t block = 0;
        if (b >= 0xF0) {
            if (i + 1 == n) break;
            block = static_cast<std::size_t>((b & 0x07) << 6 | (bytes[i + 1] & 0x3F));
            if (block >= kBlocks) continue;
        } else if (b >= 0xE0) {
            block = b & 0x0F;
        }
        if (block == checked) continue;
        checked = block;
        if ((asciiFromBlock(block) & patternAscii_).any()) return true;
    }
    return false;
}

std::size_t UnicodeMatcher::findAscii(std::string_view text) const {
    const std::size_t n = folded_.size();
    if (n > text.size()) return std::string_view::npos;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t span = text.size() - n + 1;  // places where the pattern can begin
    auto next = [&](int k, std::size_t at) -> std::size_t {
        if (at >= span) return span;
        const void* hit = std::memchr(bytes + at, first_[k], span - at);
        return hit ? static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - bytes)
                   : span;
    };
    const bool twoCases = first_[0] != first_[1];
    std::size_t at[2] = {next(0, 0), twoCases ? next(1, 0) : span};
    for (;;) {
        const int k = at[0] <= at[1] ? 0 : 1;
        const std::size_t i = at[k];
        if (i >= span) return std::string_view::npos;
        std::size_t j = 1;
        while (j < n && asciiLower(bytes[i + j]) == static_cast<unsigned char>(folded_[j])) ++j;
        // A hit followed by a combining mark ends inside a cluster and is no hit.
        if (j == n && (i + n == text.size() || bytes[i + n] < 0x80 ||
                       !isCombiningMark(decodeUtf8(text, i + n).code)))
            return i;
        at[k] = next(k, i + 1);
    }
}

std::size_t UnicodeMatcher::findIn(const std::string& folded) const {
    for (std::size_t at = folded.find(folded_); at != std::string::npos;
         at = folded.find(folded_, at + 1)) {
        const std::size_t end = at + folded_.size();
        // A hit must not end in front of a mark.
        if (end < folded.size() && static_cast<unsigned char>(folded[end]) >= 0x80 &&
            isCombiningMark(decodeUtf8(folded, end).code))
            continue;
        return at;
    }
    return std::string::npos;
}

std::size_t UnicodeMatcher::findFolded(std::string_view text) const {
    std::string folded;
    std::vector<std::size_t> origin;
    folded.reserve(text.size() + 8);
    origin.reserve(text.size() + 9);
    appendFolded(text, folded, &origin);
    const std::size_t at = findIn(folded);
    return at == std::string::npos ? std::string_view::npos : origin[at];
}

}  // namespace tessa
