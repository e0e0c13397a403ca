// The names of the options as written in tessa.rc, and the section layout of a new file.
#include <array>
#include <cstring>

#include "app/options.h"

namespace tessa {
namespace {

// Indexed by identifier; the internal slots have empty names.
constexpr std::array<const char*, OPTION_COUNT> kNames = {
    "", "", "", "", "", "", "", "", "", "", "",
    // Directories
    "home", "tessa", "packet", "reply", "save", "inf", "work", "HudsonMsgBase", "BBBSMsgBase",
    // Files
    "addressbook", "taglines", "signature", "statistics", "UnixMail", "AreasHMB",
    // Commands
    "arjUncompress", "zipUncompress", "lhaUncompress", "unknownUncompress", "arjCompress",
    "zipCompress", "lhaCompress", "unknownCompress", "editor", "print", "userpgm",
    // Strings
    "UserName", "EmailAddress", "QuoteHeaderFido", "QuoteHeaderInternet", "ToAll", "UpperLower",
    "Origin", "Organization", "IsPersonal",
    // Settings
    "ConsoleCharset", "StartupService", "SortPacketsBy", "SortLettersBy", "SortNetmailBy",
    "SortSystemsBy", "Quote-O-Meter", "ClockMode", "MIMEBody", "OverlongReplyLines", "DateFormat",
    // Miscellaneous
    "SuppressAreaListInfo", "LongAreaList", "SaveLastreadPointers", "LongLetterList",
    "FullsizeLetterList", "SmartScrollLetterList", "SkipLetterList", "SuppressLineCounter",
    "EnableSigdashes", "DisplayKludgelines", "BeepOnPersonalMail", "SkipTaglineBox", "StripRe",
    "OmitReplyRe", "ArrowNoQuote", "Pos1Input", "StripSoftCR", "DrawSortMark", "PersonalArea",
    "LetterMaxScroll", "Transparency", "OmitSystem", "SaveReplies", "OmitDemoService",
    "DrawReplyMark", "CallReplyMgr", "OmitBulletins", "SortAddressbook", "ClearFilter",
    "BBBSUser#1", "IgnoreNDX", "OmitEmptyQuotes", "SaveAreaMarks", "OmitAreaMarkInfo",
    // Colors
    "MainBorder", "MainBackground", "MainBottomSeparator", "WelcomeBorder", "WelcomeHeader",
    "WelcomeText", "HelpBorder", "HelpText", "HelpKeys", "HelpDescription", "ServiceListBorder",
    "ServiceListTopText", "ServiceList", "PacketListBorder", "PacketListHeader", "PacketList",
    "ReplyMgrListBorder", "ReplyMgrListHeader", "ReplyMgrList", "ReplyMgrListPacket",
    "AreaListBorder", "AreaListTopText", "AreaListHeader", "AreaListUnread", "AreaListRead",
    "AreaListReply", "AreaListInfoDescription", "AreaListInfoText", "BulletinListBorder",
    "BulletinListTopText", "BulletinList", "OfflineConfListBorder", "OfflineConfListTopText",
    "OfflineConfList", "OfflineConfListAdded", "OfflineConfListDropped", "LittleAreaListBorder",
    "LittleAreaListTopText", "LittleAreaList", "LittleAreaListReadonly", "LetterListBorder",
    "LetterListTopText", "LetterListArea", "LetterListHeader", "LetterListUnread", "LetterListRead",
    "LetterListFromUser", "LetterListToUser", "LetterHeaderBorder", "LetterHeaderClock",
    "LetterHeaderMsgnum", "LetterHeaderText", "LetterHeaderFrom", "LetterHeaderTo",
    "LetterHeaderSubject", "LetterHeaderDate", "LetterHeaderFlags", "LetterHeaderFlagsHigh",
    "LetterText", "LetterQuotedText", "LetterTagline", "LetterSignature", "LetterTearline",
    "LetterOrigin", "LetterKludgeline", "LetterBottomline", "AnsiviewHeader", "Ansiview",
    "ReplyBoxBorder", "ReplyBoxDescription", "ReplyBoxText", "ReplyBoxInput", "ReplyBoxHelpText",
    "FileBoxBorder", "FileBoxHeader", "FileBoxInput", "QueryBoxBorder", "QueryBoxHeader",
    "QueryBoxInput", "AddressbookBorder", "AddressbookTopText", "AddressbookHeader",
    "AddressbookList", "AddressbookInput", "AddressbookKeys", "AddressbookDescription",
    "TaglineBoxBorder", "TaglineBoxTopText", "TaglineBoxList", "TaglineBoxInput", "TaglineBoxKeys",
    "TaglineBoxDescription", "WarningText", "WarningKeys", "InfoText", "SystemCallHeader",
    "SearchResult", "Shadow"};

// The enum and kNames are tied together only by position, so a new option has to go into both at
// the same place. These checks pin the enum side at a few points: an enumerator added or removed
// without adjusting the numbers stops the build. They do not look at the strings, so two names
// swapped in kNames would still compile and be read as each other's option.
static_assert(static_cast<int>(Opt::Shadow) == OPTION_COUNT - 1);
// Slots 0 to 10 are the eleven empty strings at the head of kNames, so the first real name belongs
// to 11.
static_assert(static_cast<int>(Opt::home) == 11);
// One of the two enumerators spelled differently from their file names; Settings starts at 46 and
// this is its seventh entry, hence 52.
static_assert(static_cast<int>(Opt::QuoteOMeter) == 52);
static_assert(static_cast<int>(Opt::SuppressAreaListInfo) == 57);
static_assert(static_cast<int>(Opt::BBBSUser1) == 86);
static_assert(static_cast<int>(FIRST_COLOUR_OPTION) == 91);

// Both ends are inclusive and each section starts right after the previous one ends, so together
// they cover 11 to 188 without gap or overlap; Strings, for example, runs from 37 to 45, nine
// options. An option added at the edge of a section needs its first or last changed here.
constexpr OptionSection kSections[] = {
    {"Directories", Opt::home, Opt::BBBSMsgBase},
    {"Files", Opt::addressbook, Opt::AreasHMB},
    {"Commands", Opt::arjUncompress, Opt::userpgm},
    {"Strings", Opt::UserName, Opt::IsPersonal},
    {"Settings", Opt::ConsoleCharset, Opt::DateFormat},
    {"Miscellaneous", Opt::SuppressAreaListInfo, Opt::OmitAreaMarkInfo},
    {"Colors", Opt::MainBorder, Opt::Shadow},
};

}  // namespace

// The view points at a string literal, so it stays valid for the whole run.
std::string_view optionName(Opt id) {
    int i = static_cast<int>(id);
    // An Opt can be cast from any int, so the range is checked before indexing. The empty result
    // is the same as for an internal slot.
    if (i < 0 || i >= OPTION_COUNT) return {};
    return kNames[i];
}

// A linear search over kNames that turns the matching index back into an identifier. Callers that
// must not reach an internal slot have to rule out an empty name themselves.
std::optional<Opt> findOption(std::string_view name) {
    // ASCII folding only: names are ASCII, and the locale must not change what a name means.
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    // Ascending order decides which of the eleven empty names is found: the first, downwork.
    for (int i = 0; i < OPTION_COUNT; ++i) {
        std::string_view candidate = kNames[i];
        // Equal lengths keep a prefix from matching, such as "ServiceList" against
        // "ServiceListBorder", and make index k valid in both strings below.
        if (candidate.size() != name.size()) continue;
        bool same = true;
        // Stops at the first difference. "quote-o-meter" matches "Quote-O-Meter" because 'Q' (81)
        // folds to 'q' (113) while '-' is left alone. With two empty strings the body never runs
        // and same stays true.
        for (std::size_t k = 0; same && k < name.size(); ++k)
            same = fold(candidate[k]) == fold(name[k]);
        if (same) return static_cast<Opt>(i);
    }
    return std::nullopt;
}

// The span refers to the static table, so it can be kept without copying.
std::span<const OptionSection> optionSections() {
    return kSections;
}

}  // namespace tessa
