// The demo's areas, letters, texts and status file.
#include "drivers/demo/demo_driver.h"

#include <cstdio>

#include "app/options.h"

#include "text/service_files.h"

#include "core/area_header.h"
#include "core/dir_list.h"
#include "core/letter_header.h"
#include "core/mail_manager.h"

namespace tessa::demo {
namespace {

// Serves a made-up set of areas and letters from constants instead of reading a packet. The
// constructor fixes the area count; after that nextArea hands out one area per call and nextLetter
// the letters of currentArea_, each until it returns null. The personal area has no letter of its
// own: it shows letter 0 of the test area again under the test area's number, so statuses are read
// and written from the test area on.
constexpr const char* kSysopName = "Tessaron";
constexpr const char* kUserName = "You";
constexpr const char* kSystemName = "Demo";
constexpr const char* kShortText = "just a short note";
constexpr const char* kDate = "April 1, 2001";
constexpr int kNameLength = 35;
constexpr int kSubjectLength = 71;

}  // namespace

const std::string& demoLongText() {
    static const std::string text = [] {
        std::string t = "\x01top (hidden)\n";
        // Each line is 8 bytes because the number is padded to two places, so the loop adds 200 of
        // the text's 238 bytes.
        for (int i = 1; i <= 25; ++i) {
            char line[16];
            std::snprintf(line, sizeof line, "line %2d\n", i);
            t += line;
        }
        // The literal is split after \x01 because a hex escape takes in every hex digit that
        // follows, and the b of "bottom" is one.
        t += "-- \nbye\n\x01"
             "bottom (hidden)";
        return t;
    }();
    return text;
}

DemoDriver::DemoDriver(const DriverContext& context)
    : PacketDriverBase(context.mgr), context_(context) {
    Options& opts = context.options;
    hasPersonalArea_ = context.personalArea();
    areaCount_ = hasPersonalArea_ ? 2 : 1;
    opts.set(Opt::LoginName, kUserName);
    opts.set(Opt::AliasName, kUserName);
    opts.set(Opt::SysopName, kSysopName);
    opts.set(Opt::SystemName, kSystemName);
    opts.set(Opt::FixedCharset, "N");
}

std::unique_ptr<AreaHeader> DemoDriver::nextArea() {
    int area = areaIndex_++;
    if (area >= areaCount_) return nullptr;
    int global = area + MAIN_FIRST_AREA;
    if (isPersonalArea(area))
        return std::make_unique<AreaHeader>(mgr_, global, "PERS", "PERSONAL",
                                            "Letters addressed to you", "Demo Personal",
                                            AREA_PERSONAL_FLAGS, 1, 1, kNameLength, kSubjectLength);
    return std::make_unique<AreaHeader>(mgr_, global, "1", "TA", "Test Area", "Demo",
                                        AREA_ACTIVE | AREA_FIXED, DEMO_LETTERS, 1, kNameLength,
                                        kSubjectLength);
}

int DemoDriver::letterCount() {
    return isPersonalArea(currentArea_) ? 1 : DEMO_LETTERS;
}

std::unique_ptr<LetterHeader> DemoDriver::nextLetter() {
    if (letterIndex_ >= letterCount()) return nullptr;
    // The personal area's only letter is letter 0 of the test area, so both share a status.
    int i = isPersonalArea(currentArea_) ? 0 : letterIndex_;
    ++letterIndex_;
    char subject[16] = "Test Message";
    // Letter 0 keeps "Test Message"; letters 1 to 50 become "Info  1" to "Info 50".
    if (i > 0) std::snprintf(subject, sizeof subject, "Info %2d", i);
    return std::make_unique<LetterHeader>(mgr_, i, kSysopName, i == 0 ? kUserName : "All", subject,
                                          kDate, i + 1, 0, testArea(), 0, false, nullptr,
                                          std::nullopt, std::nullopt, std::nullopt, this);
}

const std::string& DemoDriver::letterText(int, int index, LetterHeader&) {
    // The returned reference points at this buffer, so the next call overwrites the text a caller
    // still holds by reference.
    textBuffer_ = index == 0 ? demoLongText() : std::string(kShortText);
    return textBuffer_;
}

void DemoDriver::initStatuses(StatusTable& table) {
    // Starts at the test area, so a personal area's row stays untouched; letter 0 is marked
    // personal because it is the one addressed to the user.
    for (std::size_t area = static_cast<std::size_t>(firstArea()); area < table.size(); ++area)
        for (std::size_t i = 0; i < table[area].size(); ++i)
            table[area][i] = i == 0 ? STATUS_PERSONAL : 0;
}

int DemoDriver::readStatuses(StatusTable& table) {
    if (!readStatusFile(table, firstArea(), context_.listing, ".xti")) initStatuses(table);
    return STATUS_ALL;
}

Result<std::string> DemoDriver::writeStatuses(const StatusTable& table) {
    return writeStatusFile(table, firstArea(), "demo", true);
}

}  // namespace tessa::demo
