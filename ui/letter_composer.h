// Writing letters: replies, forwards, netmail and new letters through the outside editor, and
// printing or saving letters to a file. The letter view and the lists hand over the target and
// the presets and call one of the entry operations.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/options.h"

#include "text/charset.h"
#include "text/charset_conversion.h"

#include "core/net_address.h"

#include "ui/area_pick_mode.h"
#include "ui/quoting.h"

namespace tessa {

class AreaHeader;
class LetterHeader;
class MailManager;

// The flags a composition mode combines.
enum class ComposeFlag : unsigned {
    Reply = 1,
    Forward = 2,
    OtherArea = 4,  // a reply written in another area
    Edit = 8,       // the header of a stored reply is edited
};

// A set of compose flags; the empty set is a new letter.
class ComposeMode {
  public:
    constexpr ComposeMode() = default;
    constexpr ComposeMode(ComposeFlag flag) : bits_(static_cast<unsigned>(flag)) {}

    // This mode with FLAG added when ON.
    constexpr ComposeMode with(ComposeFlag flag, bool on = true) const {
        ComposeMode mode = *this;
        if (on) mode.bits_ |= static_cast<unsigned>(flag);
        return mode;
    }
    constexpr bool has(ComposeFlag flag) const {
        return (bits_ & static_cast<unsigned>(flag)) != 0;
    }
    constexpr bool isNew() const { return bits_ == 0; }
    friend constexpr bool operator==(ComposeMode, ComposeMode) = default;

  private:
    unsigned bits_ = 0;
};

// Which letters printOrSave writes.
enum class LetterScope { Listed, Marked, Personal, This };

// The header fields of a letter as the reply box shows and edits them (console set).
struct ReplyFields {
    std::string from, to, address, subject;
    int flags = 0;  // attribute bits of the toggles
};

// How the reply box looks for the target area.
struct ReplyBoxSpec {
    bool newsgroup = false;  // "  In:" in place of "  To:"
    bool netmail = false;    // with the "Addr:" row
    bool internet = false;   // an address is an e-mail address
    int nameLength = 35, subjectLength = 71;
    enum class Toggles { None, Private, Netmail } toggles = Toggles::None;
};

// The address in TEXT formatted for an area: an e-mail address in an Internet area (nothing when
// it does not look like one), else the Fidonet form of its numbers (nothing without them).
std::optional<std::string> normalizeAddress(std::string_view text, bool internet);

// What composition needs of the program around it.
class ComposeHost {
  public:
    virtual ~ComposeHost() = default;
    // The reply box on FIELDS; false when it was cancelled.
    virtual bool replyBox(const ReplyBoxSpec& spec, ReplyFields& fields) = 0;
    // The area picker offering the areas of MODE: the global area chosen, or -1.
    virtual int pickArea(PickMode mode) = 0;
    // Opens the address book or the tagline box over the current state until they are left.
    virtual void showAddressBook() = 0;
    virtual void showTaglineBox() = 0;
    // Runs an outside command line with the screen handed over; its exit status.
    virtual int runCommand(const std::string& line) = 0;
    // The area list's own position becomes the current area again.
    virtual void restoreCurrentArea() = 0;
    // Draws the current state again.
    virtual void redraw() = 0;
    // The replies of the reply area changed under the letter view or the letter list: shows
    // the letter list's current letter from the top, or, when EMPTY, leaves the reply area.
    virtual void lettersChanged(bool empty) = 0;
    virtual void markRepliesChanged() = 0;
    virtual void markLastreadChanged() = 0;
    virtual ConsoleCharset console() const = 0;
    // Whether the terminal takes UTF-8 (the editor then gets UTF-8 files).
    virtual bool utf8Terminal() const = 0;
};

// The display lines of the current letter of the letter list, built WIDTH wide (translated for
// display, with the letter view's toggles); the letter view keeps its own lines.
using LetterLinesSource = std::function<std::vector<BodyLine>(int width)>;

// The state of a composition and its operations. Presets are used by one composition and
// cleared by it.
class LetterComposer {
  public:
    LetterComposer(MailManager& mail, Options& store, ComposeHost& host, LetterLinesSource lines);

    // Hand-over from the other windows.
    void setComposeTarget(int area, ComposeMode mode) {
        targetArea_ = area;
        composeMode_ = mode;
    }
    // TO and SUBJECT are in TOENCODING and SUBJECTENCODING: a letter's field encoding, or the
    // terminal's text from the address book.
    void setPresets(std::optional<std::string> to, const TextEncoding& toEncoding,
                    const NetAddress& address, std::optional<std::string> subject,
                    const TextEncoding& subjectEncoding);
    void setTagline(std::optional<std::string> text) { taglineText_ = std::move(text); }
    const std::optional<std::string>& presetTo() const { return presetTo_; }
    const NetAddress& presetAddress() const { return presetAddress_; }
    const std::optional<std::string>& presetSubject() const { return presetSubject_; }
    const std::optional<std::string>& taglineText() const { return taglineText_; }

    // The entries of the letter view (the shown letter is the letter list's current one).
    // R (TOADDRESSEE false) and O: a reply in the letter's area.
    void reply(bool toAddressee);
    // D: a reply in an area chosen with the picker.
    void replyElsewhere();
    // N: a reply in the netmail area.
    void netmailReply();
    // E and F: a new letter or a forward into an area chosen with the picker; from the lists a
    // new letter goes to AREA (the picker chooses when it is -1).
    void newLetter(int area);
    void forward();

    // Writes a new letter, reply or forward as the target and mode say.
    void compose();

    // The reply area's E (MOVE false) and D: the header of the current reply edited in the reply
    // box, in its own area or in one chosen with the picker; the reply is stored again.
    void editReplyHeader(bool move);
    // Ctrl-E: the text of the current reply in the editor; false when it was not changed.
    bool editReplyBody();
    // K and Delete: the current reply deleted after asking.
    void deleteReply();

    // P and S: prints or appends the letters of SCOPE; false when nothing was written.
    bool printOrSave(LetterScope scope, bool toPrinter);
    // False with the warning "Configure your print command first" when print is not set.
    bool printConfigured();

  private:
    bool mayWrite(const AreaHeader& area);
    // The recipient of a letter in AREA (console set): the newsgroup of a follow-up, the preset
    // recipient, else nobody in netmail and ToAll elsewhere.
    std::string recipientFor(const AreaHeader& area, const LetterHeader* letter, ComposeMode mode);
    ReplyBoxSpec boxSpec(const AreaHeader& area) const;
    // FLAGS as a letter in AREA carries them: the status flags that area has no toggle for are
    // cleared, and a netmail letter is always private (a reply moved between kinds of area).
    int flagsFor(const AreaHeader& area, int flags) const;
    void clearPresets();
    std::string workDirectory() const;
    void writeReplyStart(std::string& out, const AreaHeader& target, LetterHeader& letter);
    void writeForwardStart(std::string& out, LetterHeader& letter);
    // The sender as the letter view shows it.
    std::string shownSender(const LetterHeader& letter) const;
    // TEXT in ENCODING as the terminal shows it (and the editor file and saved letters hold
    // it): UTF-8 on a UTF-8 terminal, else console-set bytes.
    std::string shown(std::string_view text, const TextEncoding& encoding) const;
    std::string shown(std::string_view text, bool latin1) const {
        return shown(text, TextEncoding::console(latin1));
    }
    // TEXT made of the letter view's display lines, as the editor file and saved letters hold
    // it.
    std::string linesText(std::string text) const;
    // An option's text (written by the user) as the terminal shows it.
    std::string userText(const char* value) const;
    // The quote initials of the shown sender SENDER.
    std::string initialsOf(const std::string& sender) const;
    // The text or a field the user wrote (the terminal's text) as it is stored: UTF-8 when
    // UTF8REPLY, else in the area's set AREALATIN1, with the characters that set lacks.
    EncodedText storedForm(std::string_view text, bool utf8Reply, bool areaLatin1) const;
    // Before storing a letter with REPLACED characters: the list, and the choice to store it so
    // (true) or edit it again (false). True when nothing was replaced.
    bool storeReplaced(const std::vector<Replacement>& replaced) const;
    bool editLoop(const std::string& path);
    std::string printedLetter(LetterHeader& letter, bool toPrinter);

    MailManager& mail_;
    Options& store_;
    ComposeHost& host_;
    LetterLinesSource lines_;

    int targetArea_ = 0;
    ComposeMode composeMode_;
    std::optional<std::string> presetTo_;
    TextEncoding presetToEncoding_;
    NetAddress presetAddress_;
    std::optional<std::string> presetSubject_;
    TextEncoding presetSubjectEncoding_;
    std::optional<std::string> taglineText_;
    std::string saveName_;
};

}  // namespace tessa
