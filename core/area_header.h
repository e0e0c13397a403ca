// Area records: one AreaHeader per area of the open service, and the AREA_* flag bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/charset_conversion.h"

namespace tessa {

class MailManager;
class PacketDriver;

inline constexpr int AREA_PERSONAL = 0x1;   // copies of the letters addressed to the user
inline constexpr int AREA_REPLY = 0x2;      // the reply area "Letters written by you"
inline constexpr int AREA_ACTIVE = 0x4;     // subscribed at the host
inline constexpr int AREA_FIXED = 0x8;      // mandatory: cannot be dropped while active
inline constexpr int AREA_LISTED = 0x10;    // always in the long area list
inline constexpr int AREA_NETMAIL = 0x20;   // addressed mail (netmail or e-mail)
inline constexpr int AREA_INTERNET = 0x40;  // Internet area: e-mail with NETMAIL, else news
inline constexpr int AREA_READONLY = 0x80;  // nothing may be written here
inline constexpr int AREA_ALIAS = 0x100;    // new letters are written under AliasName
inline constexpr int AREA_PRIVATE = 0x200;  // private letters allowed outside netmail
inline constexpr int AREA_LATIN1 = 0x400;   // texts are ISO-8859-1
inline constexpr int AREA_MARKED = 0x800;   // marked by the user, kept in the marks file
inline constexpr int AREA_UTF8 = 0x2000;    // number, tag, description and info text are UTF-8
inline constexpr int AREA_ADD = 0x4000;     // offline configuration: subscribe
inline constexpr int AREA_DROP = 0x8000;    // offline configuration: drop

// No public letters are taken here: every letter written is private.
inline constexpr int AREA_PRIVATE_ONLY = 0x1000;

// Flags of the personal areas of the demo, Blue Wave and QWK drivers.
inline constexpr int AREA_PERSONAL_FLAGS = AREA_PERSONAL | AREA_LISTED | AREA_READONLY;

// Longest area number text, tag, description or info text a header keeps.
inline constexpr std::size_t AREA_TEXT_MAX = 255;

// An area text as a driver hands it over, made safe for lists and the marks file: the bytes up
// to the first NUL (at most AREA_TEXT_MAX; with UTF8 a character the limit would cut is left
// out whole), control bytes as blanks, trailing blanks cut.
std::string cleanAreaText(std::string_view text, bool utf8 = false);

// What a driver knows of the encoding of its area texts.
enum class AreaTexts : std::uint8_t {
    Console,    // the console set of the area (AREA_LATIN1)
    Utf8,       // UTF-8, as the format declares
    MaybeUtf8,  // UTF-8 when all four texts are valid UTF-8 and one has a multi-byte character
};

// Global area number of the reply area, and the first global area of the main driver.
inline constexpr int REPLY_AREA = 0;
inline constexpr int MAIN_FIRST_AREA = 1;

// The header of one area, made by a driver's nextArea and owned by the AreaList.
class AreaHeader {
  public:
    // GLOBALAREA is the area's number in the AreaList (0 the reply area, 1 on the main driver's
    // areas); the header keeps the driver-local number. The owning driver is looked up in
    // MGR's DriverSet; MGR may be null (drivers made without a manager), driver() is then null.
    // The four texts are cleaned (cleanAreaText). TEXTS decides once whether they are UTF-8:
    // AREA_UTF8 in FLAGS is set or cleared from it.
    AreaHeader(MailManager* mgr, int globalArea, std::string_view areaNumberText,
               std::string_view tag, std::string_view description, std::string_view infoText,
               int flags, int letterCount, int personalCount, int maxNameLength,
               int maxSubjectLength, AreaTexts texts = AreaTexts::Console);

    MailManager* mgr() const { return mgr_; }
    // Driver-local area number.
    int area() const { return area_; }
    int flags() const { return flags_; }
    // AREA_UTF8 stays as the texts were read, whatever FLAGS holds.
    void setFlags(int flags) { flags_ = (flags & ~AREA_UTF8) | (flags_ & AREA_UTF8); }
    int letterCount() const { return letterCount_; }
    int personalCount() const { return personalCount_; }
    int maxNameLength() const { return maxNameLength_; }
    int maxSubjectLength() const { return maxSubjectLength_; }
    const std::string& areaNumberText() const { return areaNumberText_; }
    const std::string& tag() const { return tag_; }
    const std::string& description() const { return description_; }
    const std::string& infoText() const { return infoText_; }
    PacketDriver* driver() const { return driver_; }

    bool hasFlag(int flag) const { return (flags_ & flag) != 0; }
    bool isPersonal() const { return hasFlag(AREA_PERSONAL); }
    bool isReply() const { return hasFlag(AREA_REPLY); }
    bool isActive() const { return hasFlag(AREA_ACTIVE); }
    bool isFixed() const { return hasFlag(AREA_FIXED); }
    bool isListed() const { return hasFlag(AREA_LISTED); }
    bool isNetmail() const { return hasFlag(AREA_NETMAIL); }
    bool isInternet() const { return hasFlag(AREA_INTERNET); }
    bool isReadonly() const { return hasFlag(AREA_READONLY); }
    bool isAlias() const { return hasFlag(AREA_ALIAS); }
    bool isPrivateAllowed() const { return hasFlag(AREA_PRIVATE); }
    bool isPrivateOnly() const { return hasFlag(AREA_PRIVATE_ONLY); }
    bool isLatin1() const { return hasFlag(AREA_LATIN1); }
    bool isUtf8() const { return hasFlag(AREA_UTF8); }
    // The encoding of the four texts: UTF-8 or the console set, which is also the set a
    // terminal that is not UTF-8 shows UTF-8 texts in.
    TextEncoding textEncoding() const {
        return isUtf8() ? TextEncoding::utf8(isLatin1()) : TextEncoding::console(isLatin1());
    }
    bool isMarked() const { return hasFlag(AREA_MARKED); }
    bool isAdded() const { return hasFlag(AREA_ADD); }
    bool isDropped() const { return hasFlag(AREA_DROP); }
    // A newsgroup: Internet without netmail.
    bool isNewsgroup() const { return (flags_ & (AREA_NETMAIL | AREA_INTERNET)) == AREA_INTERNET; }

    void setMarked(bool marked);
    // Offline configuration: with RESET both requests are cleared first; then a set drop
    // request is cleared, otherwise an add request is set.
    void toggleAdd(bool reset);
    // The same with the roles of add and drop exchanged.
    void toggleDrop(bool reset);

    // Unread letters of the area, from the owning driver's read-status store; 0 without one.
    int unreadCount() const;

    // The type word of the area-list info line: " Email", " Netmail", " News" or " Echo"; empty
    // for the personal and the reply area.
    const char* typeWord() const;
    // The offline-configuration mark: "+", "-", "*", "!" or " ".
    const char* offlineMark() const;

  private:
    MailManager* mgr_;
    int area_;
    int flags_;
    int letterCount_;
    int personalCount_;
    int maxNameLength_;
    int maxSubjectLength_;
    std::string areaNumberText_;
    std::string tag_;
    std::string description_;
    std::string infoText_;
    PacketDriver* driver_ = nullptr;
};

}  // namespace tessa
