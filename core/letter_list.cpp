// The letter list: loading, the shown entries, sorting and the personal-area mirror.
#include "core/letter_list.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "app/fatal_error.h"
#include "app/options.h"
#include "app/text_utils.h"

#include "core/driver_set.h"
#include "core/mail_manager.h"
#include "core/packet_driver.h"
#include "core/read_status.h"

namespace tessa {

namespace {

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The last name of a sender: the part after its last blank, the whole name without one.
std::string_view lastName(std::string_view from) {
    std::size_t blank = from.rfind(' ');
    return blank == std::string_view::npos ? from : from.substr(blank + 1);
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
}

void LetterList::load() {
    driver_->selectArea(area_);
    const int letters = std::max(driver_->letterCount(), 0);
    current_ = 0;
    driver_->rewind();
    headers_.reserve(static_cast<std::size_t>(letters));
    for (int i = 0; i < letters; ++i) {
        std::unique_ptr<LetterHeader> header = driver_->nextLetter();
        if (!header) break;
        headers_.push_back(std::move(header));
    }
    shortMode_ = !options().getBool(Opt::LongLetterList);
    rebuild(false);
}

void LetterList::reload() {
    headers_.clear();
    visible_.clear();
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
    // Keys are folded once per letter into one buffer; most comparisons are decided by the
    // first sixteen key bytes held as two numbers, so the n log n comparisons rarely reach the
    // buffer and never the letters.
    struct Keyed {
        std::uint64_t high, low;
        std::size_t offset;
        std::uint32_t length;
        int index;
        std::uint32_t position;
    };
    std::string keys;
    std::vector<Keyed> keyed;
    keyed.reserve(headers_.size());
    const std::size_t n = headers_.size();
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
        Keyed k{0,
                0,
                keys.size(),
                static_cast<std::uint32_t>(key.size()),
                header.index(),
                static_cast<std::uint32_t>(i)};
        keys.append(key);
        char* folded = keys.data() + k.offset;
        for (std::size_t b = 0; b < key.size(); ++b) {
            folded[b] = asciiLower(folded[b]);
            const std::uint64_t byte = static_cast<unsigned char>(folded[b]);
            if (b < 8)
                k.high |= byte << (56 - 8 * b);
            else if (b < 16)
                k.low |= byte << (120 - 8 * b);
        }
        keyed.push_back(k);
    }
    // Ties of key and index keep the list order, as a stable sort would.
    auto before = [&keys](const Keyed& a, const Keyed& b) {
        if (a.high != b.high) return a.high < b.high;
        if (a.low != b.low) return a.low < b.low;
        if (a.length > 16 || b.length > 16) {
            // Equal numbers: the first sixteen bytes are equal (or both keys ended there).
            const std::size_t skip = std::min<std::size_t>({16, a.length, b.length});
            const std::string_view ka(keys.data() + a.offset + skip, a.length - skip);
            const std::string_view kb(keys.data() + b.offset + skip, b.length - skip);
            if (int c = ka.compare(kb); c != 0) return c < 0;
        } else if (a.length != b.length) {
            return a.length < b.length;
        }
        if (a.index != b.index) return a.index < b.index;
        return a.position < b.position;
    };
    // A list already in order (the driver's order sorted by number) stays as it is.
    if (!std::is_sorted(keyed.begin(), keyed.end(), before)) {
        std::sort(keyed.begin(), keyed.end(), before);
        std::vector<std::unique_ptr<LetterHeader>> sorted;
        sorted.reserve(n);
        for (const Keyed& k : keyed) sorted.push_back(std::move(headers_[k.position]));
        headers_ = std::move(sorted);
    }
    rebuild(false);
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
