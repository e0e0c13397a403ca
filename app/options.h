// The options store: 189 numbered text slots, filled from tessa.rc at start-up.
#pragma once

#include <atomic>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessa {

// What reading an options file found. Every message begins with "NAME:LINE: ".
struct OptionsReport {
    std::optional<std::string> error;   // the first refused line; reading stopped there
    std::vector<std::string> warnings;  // lines that kept a default, in file order
};

// Option identifiers, named as in tessa.rc. Identifiers 0 to 10 are internal slots that the file
// cannot set (their file names are empty); 11 to 188 are the options of the file.
enum class Opt : int {
    // Internal slots.
    downwork,
    upwork,
    infwork,
    PacketName,
    ReplyInfoName,
    SystemName,
    SysopName,
    LoginName,
    AliasName,
    FixedCharset,
    BareEmailAddress,
    // Directories.
    home,
    tessa,
    packet,
    reply,
    save,
    inf,
    work,
    HudsonMsgBase,
    BBBSMsgBase,
    // Files.
    addressbook,
    taglines,
    signature,
    statistics,
    UnixMail,
    AreasHMB,
    // Commands.
    arjUncompress,
    zipUncompress,
    lhaUncompress,
    unknownUncompress,
    arjCompress,
    zipCompress,
    lhaCompress,
    unknownCompress,
    editor,
    print,
    userpgm,
    // Strings.
    UserName,
    EmailAddress,
    QuoteHeaderFido,
    QuoteHeaderInternet,
    ToAll,
    UpperLower,
    Origin,
    Organization,
    IsPersonal,
    // Settings.
    ConsoleCharset,
    StartupService,
    SortPacketsBy,
    SortLettersBy,
    SortNetmailBy,
    SortSystemsBy,
    QuoteOMeter,  // "Quote-O-Meter" in the file
    ClockMode,
    MIMEBody,
    OverlongReplyLines,
    DateFormat,
    // Miscellaneous (booleans).
    SuppressAreaListInfo,
    LongAreaList,
    SaveLastreadPointers,
    LongLetterList,
    FullsizeLetterList,
    SmartScrollLetterList,
    SkipLetterList,
    SuppressLineCounter,
    EnableSigdashes,
    DisplayKludgelines,
    BeepOnPersonalMail,
    SkipTaglineBox,
    StripRe,
    OmitReplyRe,
    ArrowNoQuote,
    Pos1Input,
    StripSoftCR,
    DrawSortMark,
    PersonalArea,
    LetterMaxScroll,
    Transparency,
    OmitSystem,
    SaveReplies,
    OmitDemoService,
    DrawReplyMark,
    CallReplyMgr,
    OmitBulletins,
    SortAddressbook,
    ClearFilter,
    BBBSUser1,  // "BBBSUser#1" in the file
    IgnoreNDX,
    OmitEmptyQuotes,
    SaveAreaMarks,
    OmitAreaMarkInfo,
    // Colours.
    MainBorder,
    MainBackground,
    MainBottomSeparator,
    WelcomeBorder,
    WelcomeHeader,
    WelcomeText,
    HelpBorder,
    HelpText,
    HelpKeys,
    HelpDescription,
    ServiceListBorder,
    ServiceListTopText,
    ServiceList,
    PacketListBorder,
    PacketListHeader,
    PacketList,
    ReplyMgrListBorder,
    ReplyMgrListHeader,
    ReplyMgrList,
    ReplyMgrListPacket,
    AreaListBorder,
    AreaListTopText,
    AreaListHeader,
    AreaListUnread,
    AreaListRead,
    AreaListReply,
    AreaListInfoDescription,
    AreaListInfoText,
    BulletinListBorder,
    BulletinListTopText,
    BulletinList,
    OfflineConfListBorder,
    OfflineConfListTopText,
    OfflineConfList,
    OfflineConfListAdded,
    OfflineConfListDropped,
    LittleAreaListBorder,
    LittleAreaListTopText,
    LittleAreaList,
    LittleAreaListReadonly,
    LetterListBorder,
    LetterListTopText,
    LetterListArea,
    LetterListHeader,
    LetterListUnread,
    LetterListRead,
    LetterListFromUser,
    LetterListToUser,
    LetterHeaderBorder,
    LetterHeaderClock,
    LetterHeaderMsgnum,
    LetterHeaderText,
    LetterHeaderFrom,
    LetterHeaderTo,
    LetterHeaderSubject,
    LetterHeaderDate,
    LetterHeaderFlags,
    LetterHeaderFlagsHigh,
    LetterText,
    LetterQuotedText,
    LetterTagline,
    LetterSignature,
    LetterTearline,
    LetterOrigin,
    LetterKludgeline,
    LetterBottomline,
    AnsiviewHeader,
    Ansiview,
    ReplyBoxBorder,
    ReplyBoxDescription,
    ReplyBoxText,
    ReplyBoxInput,
    ReplyBoxHelpText,
    FileBoxBorder,
    FileBoxHeader,
    FileBoxInput,
    QueryBoxBorder,
    QueryBoxHeader,
    QueryBoxInput,
    AddressbookBorder,
    AddressbookTopText,
    AddressbookHeader,
    AddressbookList,
    AddressbookInput,
    AddressbookKeys,
    AddressbookDescription,
    TaglineBoxBorder,
    TaglineBoxTopText,
    TaglineBoxList,
    TaglineBoxInput,
    TaglineBoxKeys,
    TaglineBoxDescription,
    WarningText,
    WarningKeys,
    InfoText,
    SystemCallHeader,
    SearchResult,
    Shadow,
};

// Number of option slots (identifiers 0 to 188).
inline constexpr int OPTION_COUNT = 189;
// First colour option; the colours run from here to the last slot.
inline constexpr Opt FIRST_COLOUR_OPTION = Opt::MainBorder;

// The name of an option as written in tessa.rc; empty for the internal slots 0 to 10.
std::string_view optionName(Opt id);

// The option whose file name is NAME, compared ignoring case and searched from identifier 0 on,
// so an empty name finds slot 0. Nothing when no option has that name.
std::optional<Opt> findOption(std::string_view name);

// A section of the options file: its heading and the range of options listed under it.
struct OptionSection {
    const char* name;
    Opt first;
    Opt last;  // inclusive
};

// The sections of a new options file, in file order.
std::span<const OptionSection> optionSections();

// The options of one run. Each slot holds an owned text or nothing. A default-constructed store
// is empty (tests fill it with set); startUp fills it from tessa.rc and prepares the directories.
class Options {
  public:
    Options() = default;
    // Removes the work directory that startUp made, if any.
    ~Options();
    Options(const Options&) = delete;
    Options& operator=(const Options&) = delete;

    // The text of option ID, or null when it is unset (or ID is out of range). The pointer stays
    // valid until the option is set again or the store is destroyed. A subdirectory of the work
    // directory (downwork, upwork, infwork) is made the first time its path is asked for.
    const char* get(Opt id) const;
    // The text of option ID, empty when it is unset; valid as long as get's pointer.
    std::string_view text(Opt id) const;
    // Stores a copy of TEXT for ID, replacing the old value; null unsets it.
    void set(Opt id, const char* text);
    // True when the option is set and its text begins with 'Y' or 'y'.
    bool getBool(Opt id) const;

    // The start-up sequence: built-in defaults, home, reading tessa.rc (creating it after the
    // new-user dialogue on the console when missing), derived defaults, the data directories
    // (0700) and a fresh work directory, whose downwork, upwork and infwork are made on their first
    // get, so that a run that never writes there leaves nothing to remove. Every failure ends the
    // program through fatalError; the answer "Q" to the new-user prompt ends it with status 1.
    void startUp();

    // The built-in defaults of the first step of startUp (texts, commands, editor).
    void setBuiltInDefaults();
    // The defaults that follow from home and tessa, for each of them still unset: tessa, then
    // packet, reply, save, inf, addressbook, taglines and statistics inside it.
    void setDerivedDefaults();

    // Reads the text of an options file named NAME into this store, up to its first refused
    // line; what was refused or kept is reported as "NAME:LINE: ..." (see readOptionsFile).
    OptionsReport readOptionsText(std::string_view text, std::string_view name = "tessa.rc");

    // Removes the work directory made by startUp (idempotent); the destructor calls it.
    void removeWorkDirectory();

  private:
    // Makes the work subdirectory ID stands for when it is still to be made; a failed mkdir is
    // tried again on the next get (the caller's own use of the path reports it).
    void makeWorkSubdirectory(Opt id) const;

    std::optional<std::string> slots_[OPTION_COUNT];
    std::string workDirectory_;  // the "tsXXXXXX" directory startUp created; empty when none
    // A bit per entry of the subdirectory table; atomic because a split's threads read options.
    mutable std::atomic<unsigned> unmadeWorkSubdirectories_ = 0;
};

// The program's options store. Ends the program through fatalError when none is installed.
Options& options();

// Makes STORE the program's options store (null uninstalls) and returns the previous one. The
// caller keeps ownership; tests install a store of their own.
Options* installOptions(Options* store);

}  // namespace tessa
