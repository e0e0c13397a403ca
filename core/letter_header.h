// Letter records: one LetterHeader per letter, the attribute word in Fidonet bit order, and the
// clean-up applied to header texts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "text/charset_conversion.h"

#include "core/net_address.h"

namespace tessa {

class DriverSet;
class MailManager;
class PacketDriver;
class ReadStatus;

// Attribute bits, in the order of the Fidonet message attributes.
inline constexpr int ATTR_PRIVATE = 0x1;
inline constexpr int ATTR_CRASH = 0x2;
inline constexpr int ATTR_RECEIVED = 0x4;
inline constexpr int ATTR_SENT = 0x8;
inline constexpr int ATTR_FILE = 0x10;
inline constexpr int ATTR_TRANSIT = 0x20;
inline constexpr int ATTR_ORPHAN = 0x40;
inline constexpr int ATTR_KILL_SENT = 0x80;
inline constexpr int ATTR_LOCAL = 0x100;
inline constexpr int ATTR_HOLD = 0x200;
inline constexpr int ATTR_IMMEDIATE = 0x400;
inline constexpr int ATTR_FILE_REQUEST = 0x800;
inline constexpr int ATTR_DIRECT = 0x1000;
inline constexpr int ATTR_UPDATE_REQUEST = 0x8000;

// Longest from, to and subject a header keeps (bytes, after clean-up).
inline constexpr std::size_t LETTER_NAME_MAX = 255;
// Longest from, to or subject as a driver hands it over that is decoded; the rest is dropped.
inline constexpr std::size_t LETTER_DECODE_MAX = 8192;
// Longest date text a header keeps.
inline constexpr std::size_t LETTER_DATE_MAX = 63;
// Longest reply address, follow-up groups or references a header keeps.
inline constexpr std::size_t LETTER_EXTRA_MAX = 4095;

// A header text as a driver hands it over: the bytes up to the first NUL, at most LIMIT.
std::string boundedText(std::string_view text, std::size_t limit);
std::string_view boundedView(std::string_view text, std::size_t limit);

// The clean-up of a name or subject: RFC 2047 words decoded (decodeHeaderWords; LATIN1 is set
// from the charset an encoded word of the program's table names), then bounded to
// LETTER_NAME_MAX bytes without cutting a UTF-8 sequence, every byte below the blank made a
// blank, trailing blanks cut. UTF8 tells whether the result is UTF-8: the field held decoded
// words, or is valid UTF-8 with multi-byte characters; else it keeps its bytes, in the console
// set.
std::string cleanHeaderText(std::string_view text, bool& latin1, bool& utf8);

// TEXT, a cleaned field of a letter in the console set LATIN1, as UTF-8 bounded as the clean-up
// bounds it.
std::string consoleFieldAsUtf8(std::string_view text, bool latin1);

// How many bytes before END belong to a UTF-8 sequence of TEXT that END would cut (the text
// goes on with its continuation bytes); 0 when END falls between characters.
std::size_t utf8TailToDrop(std::string_view text, std::size_t end);

// The names of the attribute bits 1 to 12 and 15 set in ATTRIBUTES, in the order "Crash",
// "Rcvd", "Sent", "Direct", "w/File", "Trans", "Orphan", "K/Sent", "Local", "Hold", "Imm",
// "F/Req", "U/Req", joined with single blanks; empty when none is set.
std::string attributeNames(int attributes);

// The header of one letter, made by a driver's nextLetter (or by the AreaList for a new reply)
// and owned by the LetterList. Status questions go to the owning driver's read-status store,
// found through MGR's DriverSet; MGR may be null for drivers made without a manager, the
// header then answers as unread with status 0 and ignores status changes. The options StripRe,
// LoginName and AliasName are those of MGR; without it no subject is stripped and no letter is
// personal by its recipient's name.
class LetterHeader {
  public:
    // AREA is driver-local, except for letters of a reply driver, where it is the global area
    // the reply belongs to (0 when unknown). FROM, TO and SUBJECT are cleaned, the other texts
    // only bounded (an address text to LETTER_EXTRA_MAX bytes as well). ADDRESS is copied when
    // given.
    LetterHeader(MailManager* mgr, int index, std::string_view from, std::string_view to,
                 std::string_view subject, std::string_view date, int msgNumber, int replyTo,
                 int area, int attributes, bool latin1, const NetAddress* address,
                 std::optional<std::string> replyAddress, std::optional<std::string> followupTo,
                 std::optional<std::string> references, PacketDriver* driver);
    LetterHeader(const LetterHeader& other);
    LetterHeader(LetterHeader&& other) noexcept;
    LetterHeader& operator=(const LetterHeader& other);
    LetterHeader& operator=(LetterHeader&& other) noexcept;
    ~LetterHeader();
    // Headers are made in the letter memory (core/letter_memory.h).
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size);

    MailManager* mgr() const { return mgr_; }
    DriverSet* driverSet() const;
    PacketDriver* driver() const { return driver_; }
    // The owning driver's read-status store; null without a DriverSet.
    ReadStatus* readStatus() const;

    // The texts lie in one block of the header, valid until the header changes or goes.
    std::string_view from() const { return piece(FROM); }
    std::string_view to() const { return piece(TO); }
    std::string_view subject() const { return piece(SUBJECT); }
    std::string_view date() const { return piece(DATE); }
    // The date as seconds since the epoch, read from date() (letterSortTime) the first time it
    // is asked for, so building a letter list parses no dates; NO_DATE when the text names no
    // moment.
    std::int64_t dateTime() const;
    int index() const { return index_; }
    int msgNumber() const { return msgNumber_; }
    int replyTo() const { return replyTo_; }
    int area() const { return area_; }
    int attributes() const { return attributes_; }
    // The console set of the letter: the set of its texts on a terminal that is not UTF-8.
    bool latin1() const { return latin1_; }
    // The encoding of from, to and subject: UTF-8 when a field held encoded words or UTF-8
    // (the others are then converted to UTF-8 as well), else the console set.
    TextEncoding fieldEncoding() const;
    // Whether fieldEncoding() is UTF-8.
    bool fieldsUtf8() const { return fieldsUtf8_; }
    // The encoding of the letter's text, decided by the driver's letterText when it reads the
    // text; the console set before.
    TextEncoding textEncoding() const;
    // The address, made from the numbers and the text the header keeps.
    NetAddress address() const;
    std::optional<std::string_view> replyAddress() const { return optionalPiece(REPLY_ADDRESS); }
    std::optional<std::string_view> followupTo() const { return optionalPiece(FOLLOWUP_TO); }
    std::optional<std::string_view> references() const { return optionalPiece(REFERENCES); }

    // Drivers that learn a field only from the letter text (extended header lines) replace it
    // here; names and subjects get the same clean-up as in the constructor.
    void setFrom(std::string_view from);
    void setTo(std::string_view to);
    void setSubject(std::string_view subject);
    void setAddress(const NetAddress& address);
    // For drivers that learn a letter's place only after making its header.
    void setIndex(int index, int msgNumber) {
        index_ = index;
        msgNumber_ = msgNumber;
    }
    void setAttributes(int attributes) { attributes_ = attributes; }
    void setLatin1(bool latin1) { latin1_ = latin1; }
    // Sets the kind and charset of the text's encoding. A Console encoding sets latin1() to its
    // set; the other kinds keep latin1() as the set a terminal that is not UTF-8 shows them in.
    // An Other encoding whose name finds no room in the table of names falls back to the
    // console set.
    void setTextEncoding(const TextEncoding& encoding);

    bool isPrivate() const { return (attributes_ & ATTR_PRIVATE) != 0; }
    // Area plus the first global area of the owning driver; for reply letters the stored area.
    int globalArea() const;
    bool ofReplyDriver() const { return ofReplyDriver_; }

    bool isRead() const;
    int statusWord() const;
    void setStatusWord(int word);
    // Sets (or with false clears) the read bit in the store.
    void markRead(bool read = true);
    // Sets or clears the four marked bits of the status word.
    void setMarked(bool marked);

    // With the DriverSet's DRV_PERSONAL_STATUS: the status word's personal bit. Otherwise true
    // when LoginName or AliasName is set and equals TO ignoring case.
    bool isPersonal() const;

    // Where the texts of the header lie in memory, for fetching them ahead of their use.
    const char* textBlock() const { return texts_; }

    // The letter's whole text from its driver; owned by the driver and valid until its next
    // letterText call. Empty without a driver.
    const std::string& text();

    std::string attributeNames() const { return tessa::attributeNames(attributes_); }

  private:
    // The texts of the header, one after another in texts_.
    enum Piece : std::uint8_t {
        FROM,
        TO,
        SUBJECT,
        DATE,
        REPLY_ADDRESS,
        FOLLOWUP_TO,
        REFERENCES,
        ADDRESS_TEXT,
        PIECE_COUNT
    };
    using Pieces = std::array<std::string_view, PIECE_COUNT>;

    std::string_view piece(Piece p) const {
        const std::uint16_t start = p == 0 ? 0 : ends_[p - 1];
        return std::string_view(texts_ + start, ends_[p] - start);
    }
    std::optional<std::string_view> optionalPiece(Piece p) const {
        if (!(present_ & (1u << p))) return std::nullopt;
        return piece(p);
    }
    Pieces pieces() const;
    static char* allocateTexts(std::size_t size);
    // Frees the block of texts, if the header has one.
    void freeTexts();
    // Everything of OTHER but its texts.
    void copyFields(const LetterHeader& other);
    // Puts PIECES (which may lie in the present block) into a new block; PRESENT has a bit per
    // piece that is there.
    void store(const Pieces& pieces, std::uint8_t present);
    // VALUE cleaned into FIELDS[WHICH] of from, to and subject; the fields are made UTF-8
    // together, the 8-bit bytes of the others read in the console set CONSOLELATIN1.
    void setField(std::string (&fields)[3], int which, std::string_view value, bool consoleLatin1);
    // Replaces field WHICH of from, to and subject by the cleaned VALUE.
    void replaceField(int which, std::string_view value);
    // SUBJECT without its "Re: " prefixes when StripRe asks for it.
    void stripRe(std::string& subject) const;

    MailManager* mgr_;
    PacketDriver* driver_;
    // The block of texts, owned; an empty text without one.
    const char* texts_;
    // DATE_NOT_READ until dateTime() reads the date.
    mutable std::int64_t dateTime_;
    unsigned zone_ = 0, net_ = 0, node_ = 0, point_ = 0;
    int index_;
    int msgNumber_;
    int replyTo_;
    int area_;
    int attributes_;
    // Where each piece ends in texts_.
    std::uint16_t ends_[PIECE_COUNT] = {};
    // The small fields side by side, so that they leave no padding between them.
    bool ofReplyDriver_ : 1;
    bool latin1_ : 1;
    // The text's TextEncoding::Kind and, for Other, the charsetNameId of its name.
    std::uint8_t textKind_ : 2 = 0;
    bool fieldsUtf8_ : 1 = false;
    // A bit per piece that is there (from, to, subject and date always are).
    std::uint8_t present_ = 0;
    std::uint8_t textCharset_ = 0;
};

}  // namespace tessa
