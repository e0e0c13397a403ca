// Area headers: flag operations and the texts derived from the flags.
#include "core/area_header.h"

#include "app/text_utils.h"

#include "core/driver_set.h"
#include "core/letter_header.h"
#include "core/mail_manager.h"

namespace tessa {

std::string cleanAreaText(std::string_view text) {
    std::string result = boundedText(text, AREA_TEXT_MAX);
    cleanText(result);
    return result;
}

AreaHeader::AreaHeader(MailManager* mgr, int globalArea, std::string areaNumberText,
                       std::string tag, std::string description, std::string infoText, int flags,
                       int letterCount, int personalCount, int maxNameLength, int maxSubjectLength)
    : mgr_(mgr),
      area_(globalArea <= REPLY_AREA ? 0 : globalArea - MAIN_FIRST_AREA),
      flags_(flags),
      letterCount_(letterCount < 0 ? 0 : letterCount),
      personalCount_(personalCount < 0 ? 0 : personalCount),
      maxNameLength_(maxNameLength),
      maxSubjectLength_(maxSubjectLength),
      areaNumberText_(cleanAreaText(areaNumberText)),
      tag_(cleanAreaText(tag)),
      description_(cleanAreaText(description)),
      infoText_(cleanAreaText(infoText)) {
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
