// The area list: headers in global order, the shown entries, marks and new replies.
#include "core/area_list.h"

#include <utility>

#include "app/fatal_error.h"
#include "app/files.h"
#include "app/options.h"
#include "app/paths.h"
#include "app/text_utils.h"

#include "core/driver_set.h"
#include "core/letter_list.h"
#include "core/mail_manager.h"

namespace tessa {

namespace {

// Longest line of an area-marks file that is compared with the descriptions.
constexpr std::size_t MARK_LINE_MAX = 127;

}  // namespace

// Each header's index in headers_ is the area's global number, so nextArea() must be called once
// per index, in rising order. With one reply area and 12 main areas the loop fills indexes 0 to
// 12.
AreaList::AreaList(MailManager* mgr) : mgr_(mgr) {
    DriverSet& set = *mgr_->driverSet();
    int areas = set.mainDriver()->areaCount();
    if (set.hasReplyDriver()) areas += set.replyDriver()->areaCount();
    for (int i = 0; i < areas; ++i) {
        std::unique_ptr<AreaHeader> header = set.driverOfArea(i)->nextArea();
        // A driver that runs out of areas early must not leave a hole in the list.
        if (!header) header = std::make_unique<AreaHeader>(mgr_, i, "", "", "", "", 0, 0, 0, 0, 0);
        headers_.push_back(std::move(header));
    }
    // Marks go in before rebuild(), which asks anyMarked() to decide what the short list holds.
    if (mgr_->serviceKind() != ServiceKind::Demo) loadMarks();
    shortMode_ = !mgr_->optionStore().getBool(Opt::LongAreaList);
    rebuild(false);
}

AreaList::~AreaList() = default;

// Each line is compared with every description, so areas that share a description are all marked
// by one line, and a line that matches none has no effect. Marks are only set here, never cleared.
void AreaList::loadMarks() {
    const std::string name = mgr_->markFileName();
    const char* inf = mgr_->optionStore().get(Opt::inf);
    if (!inf || !isPlainName(name) || name[0] == '.') return;
    FilePtr file(std::fopen(joinPath(inf, name).c_str(), "r"));
    if (!file) return;
    std::string line;
    while (readLine(file.get(), line, MARK_LINE_MAX + 1) > 0) {
        cutLineEnd(line);
        for (auto& header : headers_) {
            if (header->description() == line) header->setMarked(true);
        }
    }
}

bool AreaList::hasReplyDriver() const {
    return mgr_->driverSet() && mgr_->driverSet()->hasReplyDriver();
}

// In an empty list even -1 ends the program, because current_ is 0 and so is count().
int AreaList::checked(int n) const {
    if (n == -1) n = current_;
    if (n < 0 || n >= count()) fatalError("Invalid area.");
    return n;
}

AreaHeader& AreaList::header(int n) {
    return *headers_[static_cast<std::size_t>(checked(n))];
}

const AreaHeader& AreaList::header(int n) const {
    return *headers_[static_cast<std::size_t>(checked(n))];
}

// The shown list is not consulted, so current_ may be an area that is not shown; visiblePosition()
// allows for that.
void AreaList::setCurrent(int n) {
    if (n >= 0 && n < count()) current_ = n;
}

bool AreaList::setCurrentVisible(int i) {
    if (i < 0 || i >= visibleCount()) return false;
    current_ = visible_[static_cast<std::size_t>(i)];
    return true;
}

int AreaList::visibleArea(int i) const {
    if (i < 0 || i >= visibleCount()) return -1;
    return visible_[static_cast<std::size_t>(i)];
}

// Relies on visible_ being in rising order, which rebuild() keeps by scanning areas from 0 up.
// With 0, 3 and 7 shown, current area 5 gives position 2 and current area 9 gives 3.
int AreaList::visiblePosition() const {
    for (int i = 0; i < visibleCount(); ++i) {
        if (visible_[static_cast<std::size_t>(i)] >= current_) return i;
    }
    return visibleCount();
}

// Leaves current_ alone, even when that area drops out of the list.
void AreaList::rebuild(bool switchMode) {
    if (switchMode) shortMode_ = !shortMode_;
    visible_.clear();
    const bool marked = anyMarked();
    const bool withReply = hasReplyDriver();
    // Each further pass shows more: the second flips the mode and lets every area qualify,
    // and a third (only after a second short pass) is a relaxed long list, which shows all.
    for (int pass = 0; count() > 0 && visible_.empty(); ++pass) {
        const bool relaxed = pass > 0;
        // The flip outlasts the call, so shortMode() tells which kind of list was really built. A
        // long list that finds nothing tries the short one, and if that is empty too, flips back
        // to long and takes every area.
        if (relaxed) shortMode_ = !shortMode_;
        for (int i = 0; i < count(); ++i) {
            const AreaHeader& h = *headers_[static_cast<std::size_t>(i)];
            const bool replyArea = i == 0 && withReply;
            const bool hasLetters = h.letterCount() > 0;
            bool qualifies;
            // Marks narrow only the short list; the long list treats marked and unmarked areas
            // alike.
            if (!marked || !shortMode_)
                qualifies = relaxed || h.isActive() || h.isListed() || hasLetters;
            else
                qualifies = relaxed || replyArea || h.isMarked();
            // In the short list a mark is not enough: a marked area with 0 letters stays hidden
            // unless it is the reply area.
            if (qualifies && (!shortMode_ || hasLetters || replyArea)) visible_.push_back(i);
        }
    }
    // The filter runs after the fallback passes, so a list it empties stays empty instead of being
    // widened again.
    if (!filter_) return;
    std::vector<int> kept;
    for (std::size_t i = 0; i < visible_.size(); ++i) {
        const std::size_t area = static_cast<std::size_t>(visible_[i]);
        // An area past the end of the filter counts as filtered out, which keeps the index inside
        // the vector.
        const bool passes = area < filter_->size() && (*filter_)[area] != 0;
        if (passes || (i == 0 && withReply)) kept.push_back(visible_[i]);
    }
    visible_ = std::move(kept);
}

// Tests the range itself because checked() would end the program, and addReply() passes its area
// here unchecked.
bool AreaList::isLatin1(int n) const {
    if (n == -1) n = current_;
    if (n < 0 || n >= count()) return false;
    return headers_[static_cast<std::size_t>(n)]->isLatin1();
}

TextEncoding AreaList::textEncoding(int n) const {
    if (n == -1) n = current_;
    if (n < 0 || n >= count()) return TextEncoding::console(false);
    return headers_[static_cast<std::size_t>(n)]->textEncoding();
}

int AreaList::supportedStatus() const {
    const DriverSet* set = mgr_->driverSet();
    const ReadStatus* store = set ? set->readStatusOf(header().driver()) : nullptr;
    return store ? store->supportedStatus() : 0;
}

bool AreaList::anyMarked() const {
    for (const auto& header : headers_) {
        if (header->isMarked()) return true;
    }
    return false;
}

bool AreaList::hasOfflineChanges() const {
    for (const auto& header : headers_) {
        if (header->hasFlag(AREA_ADD | AREA_DROP)) return true;
    }
    return false;
}

// The scan stops at the second netmail area. If areas 4 and 6 are netmail, OUT is 4 after the
// first and goes back to -1 at the second.
bool AreaList::findNetmailArea(int& out) const {
    out = -1;
    bool found = false;
    for (int i = 0; i < count(); ++i) {
        if (!headers_[static_cast<std::size_t>(i)]->isNetmail()) continue;
        out = found ? -1 : i;
        if (found) return true;
        found = true;
    }
    return found;
}

// The manager receives a bare pointer, which refreshReplyArea() later calls through, so it must
// not stay registered once the caller has destroyed the list.
std::unique_ptr<LetterList> AreaList::openLetters() {
    const AreaHeader& h = header();
    const int mode = (h.isReply() ? LETTERS_REPLY : 0) | (h.isPersonal() ? LETTERS_PERSONAL : 0);
    auto list = std::make_unique<LetterList>(mgr_, current_, mode);
    mgr_->setLetterList(list.get());
    return list;
}

void AreaList::addReply(int area, const std::string& from, const std::string& to,
                        const std::string& subject, int replyTo, int attributes,
                        const NetAddress* address, std::optional<std::string> followupTo,
                        std::optional<std::string> references, const std::string& textFile,
                        int length, bool utf8) {
    ReplyDriver* reply = mgr_->driverSet()->replyDriver();
    // Nothing is taken over in this case, so TEXTFILE remains the caller's.
    if (!reply) return;
    const int saved = current_;
    setCurrent(area);
    LetterHeader header(mgr_, 0, from, to, subject, "", 0, replyTo, area, attributes,
                        isLatin1(area), address, std::nullopt, std::move(followupTo),
                        std::move(references), reply);
    if (utf8) header.setTextEncoding(TextEncoding::utf8(isLatin1(area)));
    reply->addReply(header, textFile, length);
    // Restored before the refresh, which reloads the letter list only when current_ is the reply
    // area. With the reply area open and a reply going to area 3, a late restore would skip that
    // reload.
    current_ = saved;
    refreshReplyArea();
}

void AreaList::deleteReply(int n) {
    if (ReplyDriver* reply = mgr_->driverSet()->replyDriver()) {
        reply->deleteReply(n);
        refreshReplyArea();
    }
}

std::string AreaList::replyTextFile(int n, int length) {
    ReplyDriver* reply = mgr_->driverSet()->replyDriver();
    return reply ? reply->replyTextFile(n, length) : std::string();
}

bool AreaList::storeReplyPacket() {
    ReplyDriver* reply = mgr_->driverSet()->replyDriver();
    return reply && reply->storeReplyPacket();
}

// Walks the reply driver's own letters and stops at the first one in REPLY_AREA. With no reply
// driver, or no replies, the answer is true.
bool AreaList::allRepliesHaveArea() {
    ReplyDriver* reply = mgr_->driverSet()->replyDriver();
    if (!reply) return true;
    reply->selectArea(0);
    const int letters = reply->letterCount();
    bool all = true;
    for (int i = 0; i < letters && all; ++i) {
        std::unique_ptr<LetterHeader> letter = reply->nextLetter();
        if (!letter) break;
        all = letter->area() != REPLY_AREA;
    }
    // Runs after an early stop as well, so the next reader does not start in the middle of the
    // replies.
    reply->rewind();
    return all;
}

// Replaces the header object, so references obtained earlier from header(0) dangle afterwards. If
// the driver gives no header the old one stays. The shown list is not recomputed; that takes a
// rebuild().
void AreaList::refreshReplyArea() {
    ReplyDriver* reply = mgr_->driverSet()->replyDriver();
    if (!reply || headers_.empty()) return;
    if (std::unique_ptr<AreaHeader> header = reply->nextArea()) headers_[0] = std::move(header);
    if (mgr_->letterList() && current_ == REPLY_AREA) mgr_->letterList()->reload();
}

// statusWord() is called for its effect and its result is dropped. It takes no letter number, so
// setCurrent() has to select each letter first. The list is local and, unlike in openLetters(), is
// not handed to setLetterList().
void AreaList::syncPersonalStatus() {
    for (int i = 0; i < count(); ++i) {
        if (!headers_[static_cast<std::size_t>(i)]->isPersonal()) continue;
        LetterList personal(mgr_, i, LETTERS_PERSONAL);
        for (int j = 0; j < personal.count(); ++j) {
            personal.setCurrent(j);
            personal.statusWord();
        }
    }
}

}  // namespace tessa
