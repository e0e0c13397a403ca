// Area headers: flag operations and the texts derived from the flags.
#include "core/area_header.h"

#include <algorithm>
#include <initializer_list>

#include "app/text_utils.h"

#include "text/utf8.h"

#include "core/driver_set.h"
#include "core/letter_header.h"
#include "core/mail_manager.h"

namespace tessa {

namespace {

// TEXT up to its first NUL and at most AREA_TEXT_MAX bytes; with UTF8 without the start of a
// character that the limit cuts.
std::string_view boundedAreaText(std::string_view text, bool utf8) {
    text = text.substr(0, text.find('\0'));
    if (text.size() <= AREA_TEXT_MAX) return text;
    const std::size_t end = AREA_TEXT_MAX - (utf8 ? utf8TailToDrop(text, AREA_TEXT_MAX) : 0);
    return text.substr(0, end);
}

// Whether TEXTS are valid UTF-8 and one has a multi-byte character, judged on what the header
// keeps of them and on a character that the limit would cut.
bool holdUtf8(std::initializer_list<std::string_view> texts) {
    bool multiByte = false;
    for (std::string_view text : texts) {
        text = text.substr(0, text.find('\0'));
        const std::string_view kept = boundedAreaText(text, true);
        const Utf8Shape shape = utf8Shape(kept);
        if (shape == Utf8Shape::NotUtf8) return false;
        multiByte = multiByte || shape == Utf8Shape::Utf8;
        if (kept.size() < std::min(text.size(), AREA_TEXT_MAX)) {
            if (!decodeUtf8(text, kept.size()).valid) return false;
            multiByte = true;
        }
    }
    return multiByte;
}

bool textsAreUtf8(AreaTexts texts, std::string_view areaNumberText, std::string_view tag,
                  std::string_view description, std::string_view infoText) {
    switch (texts) {
        case AreaTexts::Utf8:
            return true;
        case AreaTexts::MaybeUtf8:
            return holdUtf8({areaNumberText, tag, description, infoText});
        case AreaTexts::Console:
            break;
    }
    return false;
}

}  // namespace

std::string cleanAreaText(std::string_view text, bool utf8) {
    std::string result(boundedAreaText(text, utf8));
    cleanText(result);
    return result;
}

AreaHeader::AreaHeader(MailManager* mgr, int globalArea, std::string_view areaNumberText,
                       std::string_view tag, std::string_view description,
                       std::string_view infoText, int flags, int letterCount, int personalCount,
                       int maxNameLength, int maxSubjectLength, AreaTexts texts)
    : mgr_(mgr),
      area_(globalArea <= REPLY_AREA ? 0 : globalArea - MAIN_FIRST_AREA),
      flags_(textsAreUtf8(texts, areaNumberText, tag, description, infoText) ? flags | AREA_UTF8
                                                                             : flags & ~AREA_UTF8),
      letterCount_(letterCount < 0 ? 0 : letterCount),
      personalCount_(personalCount < 0 ? 0 : personalCount),
      maxNameLength_(maxNameLength),
      maxSubjectLength_(maxSubjectLength),
      areaNumberText_(cleanAreaText(areaNumberText, isUtf8())),
      tag_(cleanAreaText(tag, isUtf8())),
      description_(cleanAreaText(description, isUtf8())),
      infoText_(cleanAreaText(infoText, isUtf8())) {
    if (mgr_ && mgr_->driverSet()) {
        driver_ = mgr_->driverSet()->driverOfArea(globalArea);
        area_ = globalArea - mgr_->driverSet()->firstAreaOf(driver_);
    }
}

void AreaHeader::setMarked(bool marked) {
    if (marked)
        flags_ |= AREA_MARKED;
    else
        flags_ &= ~AREA_MARKED;
}

void AreaHeader::toggleAdd(bool reset) {
    if (reset) flags_ &= ~(AREA_ADD | AREA_DROP);
    if (flags_ & AREA_DROP)
        flags_ &= ~AREA_DROP;
    else
        flags_ |= AREA_ADD;
}

void AreaHeader::toggleDrop(bool reset) {
    if (reset) flags_ &= ~(AREA_ADD | AREA_DROP);
    if (flags_ & AREA_ADD)
        flags_ &= ~AREA_ADD;
    else
        flags_ |= AREA_DROP;
}

int AreaHeader::unreadCount() const {
    if (!mgr_ || !mgr_->driverSet() || !driver_) return 0;
    const ReadStatus* store = mgr_->driverSet()->readStatusOf(driver_);
    return store ? store->unreadCount(area_) : 0;
}

const char* AreaHeader::typeWord() const {
    if (flags_ & (AREA_PERSONAL | AREA_REPLY)) return "";
    switch (flags_ & (AREA_NETMAIL | AREA_INTERNET)) {
        case AREA_NETMAIL | AREA_INTERNET:
            return " Email";
        case AREA_NETMAIL:
            return " Netmail";
        case AREA_INTERNET:
            return " News";
        default:
            return " Echo";
    }
}

const char* AreaHeader::offlineMark() const {
    const bool fixed = flags_ & AREA_FIXED;
    const bool active = flags_ & AREA_ACTIVE;
    if (!fixed && !active) return (flags_ & AREA_ADD) ? "+" : " ";
    if (active && !fixed) return (flags_ & AREA_DROP) ? "-" : "*";
    if (fixed && !active && (flags_ & AREA_ADD)) return "+";
    return "!";
}

}  // namespace tessa
