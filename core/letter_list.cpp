// The letter list: loading, the shown entries, sorting and the personal-area mirror.
#include "core/letter_list.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "app/fatal_error.h"
#include "app/options.h"
#include "app/text_utils.h"

#include "text/case_fold.h"
#include "text/charset.h"

#include "core/background_release.h"
#include "core/driver_set.h"
#include "core/mail_manager.h"
#include "core/packet_driver.h"
#include "core/progress.h"
#include "core/read_status.h"

namespace tessa {

namespace {

// Asks for the fields of HEADER that the date and thread orders read to be loaded ahead: the
// header and the start of its texts (from, to, subject and date come first).
void prefetchHeader(const LetterHeader& header, bool threading) {
    __builtin_prefetch(&header);
    __builtin_prefetch(header.textBlock());
    if (threading) __builtin_prefetch(header.textBlock() + 64);
}

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The last name of a sender: the part after its last blank, the whole name without one.
std::string_view lastName(std::string_view from) {
    std::size_t blank = from.rfind(' ');
    return blank == std::string_view::npos ? from : from.substr(blank + 1);
}

// One letter's sort key: sixteen bytes of its folded key from some depth on, held as two
// numbers, and where the key lies in the letter's own text.
struct SortKey {
    std::uint64_t high, low;
    const char* key;
    std::uint32_t length;
    int index;
    std::uint32_t position;  // place in the list before sorting
};

// ASCII case folding: capitals made small eight bytes at a time (bytes above 0x7F stay).
struct AsciiFold {
    unsigned char operator()(unsigned char c) const {
        return static_cast<unsigned char>(asciiLower(static_cast<char>(c)));
    }
    // Eight bytes at P, folded, as a big-endian number (first byte highest).
    std::uint64_t word(const char* p) const {
        std::uint64_t x;
        std::memcpy(&x, p, 8);
        // Per byte at once: the high bit of a byte marks 'A' <= byte <= 'Z', and 0x20 is
        // added where it is set.
        constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
        const std::uint64_t low7 = x & ~kHigh;
        const std::uint64_t atLeastA = low7 + (0x80 - 'A') * kOnes;
        const std::uint64_t aboveZ = low7 + (0x80 - 'Z' - 1) * kOnes;
        const std::uint64_t capital = atLeastA & ~aboveZ & ~x & kHigh;
        x |= capital >> 2;
        return __builtin_bswap64(x);
    }
};

// Folding through a table of all 256 bytes: the national pairs of UpperLower over ASCII.
struct TableFold {
    const unsigned char* table;
    unsigned char operator()(unsigned char c) const { return table[c]; }
    std::uint64_t word(const char* p) const {
        std::uint64_t x = 0;
        for (int i = 0; i < 8; ++i) x = (x << 8) | table[static_cast<unsigned char>(p[i])];
        return x;
    }
};

// Keys that are folded already (UTF-8 keys in their full case folding): bytes as they are.
struct IdentityFold {
    unsigned char operator()(unsigned char c) const { return c; }
    std::uint64_t word(const char* p) const {
        std::uint64_t x;
        std::memcpy(&x, p, 8);
        return __builtin_bswap64(x);
    }
};

// True when TEXT holds a byte from 0x80 on.
bool hasHighByte(std::string_view text) {
    const char* p = text.data();
    std::size_t n = text.size();
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        if (word & 0x8080808080808080ull) return true;
    }
    for (; n > 0; ++p, --n)
        if (static_cast<unsigned char>(*p) >= 0x80) return true;
    return false;
}

// The folded bytes FROM .. FROM + 16 of KEY as two big-endian numbers, zeros past its end.
template <typename Fold>
void loadChunk(SortKey& key, std::size_t from, const Fold& fold) {
    key.high = key.low = 0;
    if (key.length >= from + 16) {
        key.high = fold.word(key.key + from);
        key.low = fold.word(key.key + from + 8);
        return;
    }
    for (std::size_t b = from; b < key.length && b < from + 16; ++b) {
        const std::uint64_t byte = fold(static_cast<unsigned char>(key.key[b]));
        if (b < from + 8)
            key.high |= byte << (56 - 8 * (b - from));
        else
            key.low |= byte << (120 - 8 * (b - from));
    }
}

// The order of two keys compared byte by byte after folding (shorter first on a tie).
template <typename Fold>
int compareFolded(const SortKey& a, const SortKey& b, const Fold& fold) {
    const std::uint32_t common = std::min(a.length, b.length);
    for (std::uint32_t i = 0; i < common; ++i) {
        const unsigned char ca = fold(static_cast<unsigned char>(a.key[i]));
        const unsigned char cb = fold(static_cast<unsigned char>(b.key[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return a.length == b.length ? 0 : (a.length < b.length ? -1 : 1);
}

// Sorts [FIRST, LAST), whose keys agree in their first 16 * DEPTH bytes, by key, then index,
// then place, as a stable sort by key and index would. Each round compares sixteen bytes held
// in the records themselves; only records still tied go on to the next sixteen, so most
// comparisons never reach the letters.
template <typename Fold>
void sortKeys(std::vector<SortKey>::iterator first, std::vector<SortKey>::iterator last,
              std::size_t depth, const Fold& fold) {
    const std::size_t from = 16 * depth;
    // The first sixteen bytes were loaded with the keys; later ones come from the letters,
    // fetched ahead.
    if (depth > 0) {
        for (auto it = first; it != last; ++it) {
            if (last - it > 8) __builtin_prefetch((it + 8)->key + from);
            loadChunk(*it, from, fold);
        }
    }
    const std::size_t through = from + 16;
    // Within these bytes a key either ends (its length) or goes on (through + 1).
    auto reach = [through](const SortKey& k) {
        return std::min<std::size_t>(k.length, through + 1);
    };
    std::sort(first, last, [&reach, through](const SortKey& a, const SortKey& b) {
        if (a.high != b.high) return a.high < b.high;
        if (a.low != b.low) return a.low < b.low;
        // Agreeing so far, the key that ends first comes first; keys that both go on are
        // ordered in the next round.
        if (reach(a) != reach(b)) return reach(a) < reach(b);
        if (reach(a) > through) return false;
        if (a.index != b.index) return a.index < b.index;
        return a.position < b.position;
    });
    for (auto run = first; run != last;) {
        auto end = run + 1;
        while (end != last && end->high == run->high && end->low == run->low &&
               reach(*end) == reach(*run))
            ++end;
        if (end - run > 1 && reach(*run) > through) sortKeys(run, end, depth + 1, fold);
        run = end;
    }
}

// Sorts KEYED by index, ties by position (the order they are in), in linear time by counting
// when the indices span at most a few times as many values as there are keys; false, leaving
// KEYED as it is, otherwise. Only the positions are moved: they are all the sort's user reads.
bool countingSortByIndex(std::vector<SortKey>& keyed) {
    if (keyed.empty()) return true;
    const auto [low, high] =
        std::minmax_element(keyed.begin(), keyed.end(),
                            [](const SortKey& a, const SortKey& b) { return a.index < b.index; });
    const std::int64_t first = low->index;
    const auto span = static_cast<std::size_t>(std::int64_t{high->index} - first + 1);
    if (span > 4 * keyed.size() + 64) return false;
    std::vector<std::uint32_t> start(span + 1, 0);
    for (const SortKey& k : keyed) ++start[static_cast<std::size_t>(k.index - first) + 1];
    for (std::size_t v = 1; v <= span; ++v) start[v] += start[v - 1];
    std::vector<std::uint32_t> positions(keyed.size());
    for (const SortKey& k : keyed)
        positions[start[static_cast<std::size_t>(k.index - first)]++] = k.position;
    for (std::size_t j = 0; j < keyed.size(); ++j) keyed[j].position = positions[j];
    return true;
}

}  // namespace

int sortOrderOf(const char* optionValue) {
    if (!optionValue) return SORT_BY_SUBJECT;
    switch (*optionValue) {
        case 'N':
        case 'n':
            return SORT_BY_NUMBER;
        case 'L':
        case 'l':
            return SORT_BY_LASTNAME;
        case 'D':
        case 'd':
            return SORT_BY_DATE;
        case 'T':
        case 't':
            return SORT_BY_THREAD;
        default:
            return SORT_BY_SUBJECT;
    }
}

LetterList::LetterList(MailManager* mgr, int globalArea, int mode) : mgr_(mgr), mode_(mode) {
    DriverSet& set = *mgr_->driverSet();
    driver_ = set.driverOfArea(globalArea);
    area_ = globalArea - set.firstAreaOf(driver_);
    readStatus_ = set.readStatusOf(driver_);
    load();
}

LetterList::~LetterList() {
    if (mgr_->letterList() == this) mgr_->setLetterList(nullptr);
    releaseLetters();
}

void LetterList::releaseLetters() {
    // Freeing a long list letter by letter would hold up whoever leaves it: the release
    // thread frees it meanwhile, with the rows and shown entries made for it.
    if (headers_.size() >= RELEASE_AFAR_LETTERS) {
        struct Letters : Releasable {
            std::vector<std::unique_ptr<LetterHeader>> headers;
            std::vector<ThreadRow> rows;
            std::vector<int> visible;
            // A few thousand letters at a time, from the end.
            bool releaseSome() override {
                const std::size_t keep =
                    headers.size() - std::min<std::size_t>(headers.size(), 4096);
                headers.resize(keep);
                return keep > 0;
            }
        };
        auto letters = std::make_unique<Letters>();
        letters->headers = std::exchange(headers_, {});
        letters->rows = std::exchange(threadRows_, {});
        letters->visible = std::exchange(visible_, {});
        releaseInBackground(std::move(letters));
    }
    headers_.clear();
    threadRows_.clear();
    visible_.clear();
}

void LetterList::load() {
    driver_->selectArea(area_);
    const int letters = std::max(driver_->letterCount(), 0);
    current_ = 0;
    driver_->rewind();
    headers_.reserve(static_cast<std::size_t>(letters));
    // The drivers that read each header from its file here are slow on a large area.
    ProgressReport report(mgr_->progressSink(), "Reading letters",
                          static_cast<std::uint64_t>(letters), ProgressUnit::Letters, false);
    for (int i = 0; i < letters; ++i) {
        if ((i & 0x3FF) == 0) report.step(static_cast<std::uint64_t>(i));
        std::unique_ptr<LetterHeader> header = driver_->nextLetter();
        if (!header) break;
        headers_.push_back(std::move(header));
    }
    shortMode_ = !mgr_->optionStore().getBool(Opt::LongLetterList);
    rebuild(false);
}

void LetterList::reload() {
    releaseLetters();
    load();
}

int LetterList::checked(int n) const {
    if (n == -1) n = current_;
    if (n < 0 || n >= count()) fatalError("Invalid letter.");
    return n;
}

LetterHeader& LetterList::header(int n) {
    return *headers_[static_cast<std::size_t>(checked(n))];
}

const LetterHeader& LetterList::header(int n) const {
    return *headers_[static_cast<std::size_t>(checked(n))];
}

void LetterList::setCurrent(int n) {
    if (n >= 0 && n < count()) current_ = n;
}

bool LetterList::setCurrentVisible(int i) {
    if (i < 0 || i >= visibleCount()) return false;
    current_ = visible_[static_cast<std::size_t>(i)];
    return true;
}

int LetterList::visibleLetter(int i) const {
    if (i < 0 || i >= visibleCount()) return -1;
    return visible_[static_cast<std::size_t>(i)];
}

int LetterList::visiblePosition() const {
    for (int i = 0; i < visibleCount(); ++i) {
        if (visible_[static_cast<std::size_t>(i)] >= current_) return i;
    }
    return visibleCount();
}

void LetterList::rebuild(bool switchMode) {
    if (switchMode) shortMode_ = !shortMode_;
    visible_.clear();
    // A long list shows every letter, so the second pass always ends the loop; the filter
    // comes after the passes and may leave the list empty.
    for (int pass = 0; count() > 0 && visible_.empty() && pass < 2; ++pass) {
        if (pass > 0) shortMode_ = !shortMode_;
        for (int i = 0; i < count(); ++i) {
            const auto at = static_cast<std::size_t>(i);
            if (shortMode_ && at + 8 < headers_.size()) __builtin_prefetch(headers_[at + 8].get());
            if (!shortMode_ || !headers_[at]->isRead()) visible_.push_back(i);
        }
    }
    if (!filter_) return;
    std::erase_if(visible_, [this](int i) {
        const std::size_t n = static_cast<std::size_t>(i);
        return n >= filter_->size() || (*filter_)[n] == 0;
    });
}

void LetterList::sort(int order) {
    if (count() == 0 || (mode_ & (LETTERS_PERSONAL | LETTERS_REPLY))) return;
    threadRows_.clear();
    if (order == SORT_BY_DATE) return sortByDate();
    if (order == SORT_BY_THREAD) return sortByThread();
    const std::string_view pairs = mgr_->optionStore().text(Opt::UpperLower);
    if (pairs.empty()) return sortFolded(order, AsciiFold{});
    // The national pairs fold through a table made once for the sort.
    unsigned char table[256];
    for (int c = 0; c < 256; ++c) table[c] = caseFold(static_cast<unsigned char>(c), pairs);
    sortFolded(order, TableFold{table});
}

template <typename Fold>
void LetterList::sortFolded(int order, const Fold& fold) {
    // One small record per letter pointing at its key in the letter's own text: the keys are
    // folded as they are compared, so sorting needs no copy of them.
    std::vector<SortKey> keyed;
    keyed.reserve(headers_.size());
    const std::size_t n = headers_.size();
    bool utf8Fields = false;  // some letter's fields are UTF-8
    for (std::size_t i = 0; i < n; ++i) {
        // Letters lie apart in memory: fetch the headers and their texts ahead of their turn.
        if (i + 16 < n) __builtin_prefetch(headers_[i + 16].get());
        if (i + 8 < n) {
            const LetterHeader& ahead = *headers_[i + 8];
            __builtin_prefetch(order == SORT_BY_LASTNAME ? ahead.from().data()
                                                         : ahead.subject().data());
        }
        const LetterHeader& header = *headers_[i];
        std::string_view key;
        if (order == SORT_BY_SUBJECT)
            key = skipRe(header.subject());
        else if (order == SORT_BY_LASTNAME)
            key = lastName(header.from());
        SortKey k{0,
                  0,
                  key.data(),
                  static_cast<std::uint32_t>(key.size()),
                  header.index(),
                  static_cast<std::uint32_t>(i)};
        loadChunk(k, 0, fold);
        keyed.push_back(k);
        utf8Fields = utf8Fields || header.fieldsUtf8();
    }
    // Whether a UTF-8 key holds more than ASCII; the keys of lists without UTF-8 are not read
    // again.
    const bool unicode =
        utf8Fields && order != SORT_BY_NUMBER &&
        std::any_of(keyed.begin(), keyed.end(), [this](const SortKey& k) {
            return headers_[k.position]->fieldsUtf8() && hasHighByte({k.key, k.length});
        });
    // Sorts the keys, folded by F, and puts the letters in their order.
    auto placeSorted = [this, order, n](std::vector<SortKey>& keys, const auto& by) {
        // A list already in order (the driver's order sorted by number) stays as it is.
        if (std::is_sorted(keys.begin(), keys.end(), [&by](const SortKey& a, const SortKey& b) {
                if (a.high != b.high) return a.high < b.high;
                if (a.low != b.low) return a.low < b.low;
                if (int c = compareFolded(a, b, by); c != 0) return c < 0;
                if (a.index != b.index) return a.index < b.index;
                return a.position < b.position;
            })) {
            rebuild(false);
            return;
        }
        // By number the keys are the indices alone, which counting places in linear time.
        if (order != SORT_BY_NUMBER || !countingSortByIndex(keys))
            sortKeys(keys.begin(), keys.end(), 0, by);
        std::vector<std::uint32_t> from(n);
        for (std::size_t i = 0; i < n; ++i) from[i] = keys[i].position;
        reorder(from);
    };
    if (unicode) {
        // UTF-8 keys beyond ASCII compare in their Unicode case folding; the other keys keep
        // the folding of their set, so that their order among themselves stays as it was.
        std::vector<std::string> folded(n);
        for (std::size_t i = 0; i < n; ++i) {
            SortKey& k = keyed[i];
            const std::string_view key(k.key, k.length);
            if (headers_[i]->fieldsUtf8() && hasHighByte(key)) {
                folded[i] = foldCase(key);
            } else {
                folded[i].resize(key.size());
                for (std::size_t b = 0; b < key.size(); ++b)
                    folded[i][b] = static_cast<char>(fold(static_cast<unsigned char>(key[b])));
            }
            k.key = folded[i].data();
            k.length = static_cast<std::uint32_t>(folded[i].size());
            loadChunk(k, 0, IdentityFold{});
        }
        placeSorted(keyed, IdentityFold{});
        return;
    }
    placeSorted(keyed, fold);
}

void LetterList::reorder(std::vector<std::uint32_t>& from) {
    // Headers move to their new places along the cycles of the permutation, in place.
    const std::size_t n = headers_.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (from[i] == i) continue;
        std::unique_ptr<LetterHeader> held = std::move(headers_[i]);
        for (std::size_t j = i;;) {
            const std::size_t source = from[j];
            from[j] = static_cast<std::uint32_t>(j);
            if (source == i) {
                headers_[j] = std::move(held);
                break;
            }
            headers_[j] = std::move(headers_[source]);
            j = source;
        }
    }
    rebuild(false);
}

void LetterList::sortByDate() {
    struct DateKey {
        std::int64_t time;
        int index;
        std::uint32_t position;
    };
    const std::size_t n = headers_.size();
    std::vector<DateKey> keyed(n);
    for (std::size_t i = 0; i < n; ++i) {
        // The headers and their date texts lie apart in memory: fetched ahead of their turn.
        if (i + 16 < n) prefetchHeader(*headers_[i + 16], false);
        if (i + 8 < n) __builtin_prefetch(headers_[i + 8]->date().data());
        keyed[i] = {headers_[i]->dateTime(), headers_[i]->index(), static_cast<std::uint32_t>(i)};
    }
    auto before = [](const DateKey& a, const DateKey& b) {
        if (a.time != b.time) return a.time < b.time;
        if (a.index != b.index) return a.index < b.index;
        return a.position < b.position;
    };
    if (!std::is_sorted(keyed.begin(), keyed.end(), before))
        std::sort(keyed.begin(), keyed.end(), before);
    std::vector<std::uint32_t> from(n);
    for (std::size_t i = 0; i < n; ++i) from[i] = keyed[i].position;
    reorder(from);
}

void LetterList::sortByThread() {
    const std::size_t n = headers_.size();
    // Each letter is threaded as it is read, while its texts are at hand. The new order's
    // space is set aside first with the threading's own.
    std::vector<std::uint32_t> from(n);
    LetterThreader threader(n);
    for (std::size_t i = 0; i < n; ++i) {
        // The headers and their texts lie apart in memory: fetched ahead of their turn.
        if (i + 16 < n) prefetchHeader(*headers_[i + 16], true);
        if (i + 8 < n) {
            const LetterHeader& ahead = *headers_[i + 8];
            if (const auto& refs = ahead.references())
                for (std::size_t at = 0; at < refs->size(); at += 64)
                    __builtin_prefetch(refs->data() + at);
            // The subject's text is read later and only for some letters: not fetched here.
            __builtin_prefetch(ahead.date().data());
        }
        const LetterHeader& h = *headers_[i];
        ThreadLetter t;
        if (const auto& refs = h.references()) {
            // The last identifier is the letter's own, those before it its ancestors; a text
            // without brackets (a Fidonet MSGID) is the letter's own identifier alone.
            const std::string_view text = *refs;
            const void* last = text.empty() ? nullptr : ::memrchr(text.data(), '<', text.size());
            if (!last) {
                t.messageId = text;
            } else {
                const auto open =
                    static_cast<std::size_t>(static_cast<const char*>(last) - text.data());
                t.messageId = text.substr(open);
                t.references = text.substr(0, open);
            }
        }
        t.area = h.area();
        t.msgNumber = h.msgNumber();
        t.replyTo = h.replyTo();
        t.subject = h.subject();
        t.date = h.dateTime();
        threader.add(t);
    }
    std::vector<ThreadRow> rows = threader.rows();
    for (std::size_t r = 0; r < n; ++r) from[r] = static_cast<std::uint32_t>(rows[r].letter);
    reorder(from);
    threadRows_ = std::move(rows);
}

void LetterList::mirror(int word, int mask) {
    if (!(mode_ & LETTERS_PERSONAL) || !readStatus_) return;
    const int own = readStatus_->statusWord(area_, current_);
    readStatus_->setStatusWord(area_, current_, (own & ~mask) | (word & mask));
}

bool LetterList::isRead() {
    if (count() == 0) return true;
    const bool read = header().isRead();
    mirror(read ? STATUS_READ : 0, STATUS_READ);
    return read;
}

void LetterList::markRead() {
    if (count() == 0) return;
    header().markRead();
    mirror(STATUS_READ, STATUS_READ);
}

int LetterList::statusWord() {
    if (count() == 0) return 0;
    const int word = header().statusWord();
    mirror(word, ~0);
    return word;
}

void LetterList::setStatusWord(int word) {
    if (count() == 0) return;
    header().setStatusWord(word);
    mirror(word, ~0);
}

}  // namespace tessa
