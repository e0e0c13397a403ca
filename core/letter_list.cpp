// The letter list: loading, the shown entries, sorting and the personal-area mirror.
#include "core/letter_list.h"

#include <algorithm>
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

std::string foldedKey(std::string_view text) {
    std::string key(text);
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return key;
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
            if (!shortMode_ || !headers_[static_cast<std::size_t>(i)]->isRead())
                visible_.push_back(i);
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
    // Keys are made once per letter, so the sort costs n log n comparisons of short strings.
    struct Keyed {
        std::string key;
        int index;
        std::unique_ptr<LetterHeader> header;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(headers_.size());
    for (auto& header : headers_) {
        std::string key;
        if (order == SORT_BY_SUBJECT)
            key = foldedKey(skipRe(header->subject()));
        else if (order == SORT_BY_LASTNAME)
            key = foldedKey(lastName(header->from()));
        const int index = header->index();
        keyed.push_back({std::move(key), index, std::move(header)});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (int c = a.key.compare(b.key); c != 0) return c < 0;
        return a.index < b.index;
    });
    for (std::size_t i = 0; i < keyed.size(); ++i) headers_[i] = std::move(keyed[i].header);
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
