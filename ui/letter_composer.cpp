// Writing letters: replies, forwards, netmail and new letters through the outside editor, and
// printing or saving letters to a file.
#include "ui/letter_composer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/commands.h"
#include "app/files.h"
#include "app/paths.h"
#include "app/text_utils.h"

#include "text/mime.h"
#include "text/terminal_text.h"
#include "text/utf8.h"

#include "core/area_list.h"
#include "core/letter_header.h"
#include "core/letter_list.h"
#include "core/mail_manager.h"
#include "core/read_status.h"
#include "core/reply_driver.h"

#include "ui/dialogs.h"
#include "ui/display_text.h"
#include "ui/letter_file.h"
#include "ui/letter_texts.h"
#include "ui/quote_header.h"
#include "ui/reply_box.h"

namespace tessa {
namespace {

// Lines are quoted 73 wide, so that the initials and '>' still fit in 78 columns; forwarded
// and printed letters are written 78 wide.
constexpr int QUOTE_WIDTH = 73;
constexpr int PLAIN_WIDTH = 78;
// The list of replaced characters fits a query box on an 80-column screen.
constexpr int REPLACEMENT_CELLS = 70;

// Setting bit 0x20 folds the case of ASCII letters: 'P' (0x50) and 'p' (0x70) both become 0x70.
// The sizes are compared first, so the loop may index B with the positions of A.
bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
    return true;
}

// TEXT cut to LENGTH bytes; a UTF-8 text (UTF8) is cut between characters.
std::string cut(std::string text, int length, bool utf8 = false) {
    // A negative LENGTH means no limit. In UTF-8 the cut moves back when it would split a
    // character: 20 two-byte letters cut to 35 bytes keep 17 of them, 34 bytes, because byte 35 is
    // the first half of the eighteenth.
    if (length >= 0 && text.size() > static_cast<std::size_t>(length)) {
        const auto end = static_cast<std::size_t>(length);
        text.resize(utf8 ? end - utf8TailToDrop(text, end) : end);
    }
    return text;
}

// The UTF-8 TEXT of a field that is stored in an 8-bit set, cut to the LENGTH characters the
// set keeps of it.
std::string cutCharacters(std::string text, int length) {
    // END walks over the text one decoded character at a time, so LENGTH counts characters and not
    // bytes: 20 two-byte letters fit a field of 35 whole.
    std::size_t end = 0;
    for (int n = 0; n < length && end < text.size(); ++n) end += decodeUtf8(text, end).length;
    // The minimum keeps resize() from growing the text with null bytes should the last decoded
    // length reach past its end.
    text.resize(std::min(end, text.size()));
    return text;
}

// The number at the start of an option value ("50" of "50 percent"); 0 without digits.
int leadingNumber(const char* value) {
    // A null value gives 0 as well, because the loop tests the pointer before it reads a digit.
    int n = 0;
    for (const char* p = value; p && *p >= '0' && *p <= '9'; ++p) n = n * 10 + (*p - '0');
    return n;
}

// Why appending to PATH failed, as the user is told: the file and the system's reason ERROR.
std::string appendFailure(const std::string& path, int error) {
    return "Could not append to " + terminalSafeText(path) + ": " + std::strerror(error);
}

// Mode "ab" creates a file that does not exist yet, and the callers count on this for new letter
// files and for the save file.
bool appendToFile(const std::string& path, std::string_view bytes) {
    FilePtr file(std::fopen(path.c_str(), "ab"));
    if (!file) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
    // fclose() comes first in the condition, so the file is closed even after a short write, and
    // an error that shows up when the buffer is flushed counts as a failure too. release() gives
    // up ownership beforehand, otherwise FilePtr would close the file a second time.
    return std::fclose(file.release()) == 0 && written;
}

// The text of the address of a letter: its e-mail text in an Internet area, else its numbers.
std::string letterAddress(const NetAddress& address, bool internet) {
    // An address that lacks the wanted form falls back to its other form, and to an empty text
    // when it has neither.
    if (internet) return address.format(true).value_or(address.format(false).value_or(""));
    return address.format(false).value_or(address.format(true).value_or(""));
}

}  // namespace

// Checks an address the user typed and gives it back in its normal form, or nullopt when it cannot
// be used. Blanks at both ends are dropped first; tabs are not.
std::optional<std::string> normalizeAddress(std::string_view text, bool internet) {
    std::string trimmed(text);
    while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
    while (!trimmed.empty() && trimmed.front() == ' ') trimmed.erase(trimmed.begin());
    if (internet) {
        // An e-mail address is returned as typed, apart from the trimmed blanks.
        if (trimmed.empty() || !looksLikeEmail(trimmed)) return std::nullopt;
        return trimmed;
    }
    // A numeric address goes through NetAddress and back to text, so the result is the form that
    // class writes and not the user's own spelling. Text it cannot format in numbers gives
    // nullopt.
    NetAddress address;
    address.set(trimmed);
    return address.format(false);
}

// LINES is kept and called later with a width: QUOTE_WIDTH for replies, PLAIN_WIDTH for forwarded
// and printed letters. It gets no letter, so the letter wanted must be the current one when it is
// called.
LetterComposer::LetterComposer(MailManager& mail, Options& store, ComposeHost& host,
                               LetterLinesSource lines)
    : mail_(mail), store_(store), host_(host), lines_(std::move(lines)) {}

void LetterComposer::setPresets(std::optional<std::string> to, const TextEncoding& toEncoding,
                                const NetAddress& address, std::optional<std::string> subject,
                                const TextEncoding& subjectEncoding) {
    // The presets wait here until compose() or editReplyHeader() fills the reply box from them.
    // The two texts are kept in the encoding they came in, next to that encoding, and are
    // converted by shown() when the fields are built.
    presetTo_ = std::move(to);
    presetToEncoding_ = toEncoding;
    presetAddress_ = address;
    presetSubject_ = std::move(subject);
    presetSubjectEncoding_ = subjectEncoding;
}

void LetterComposer::clearPresets() {
    // Called when a letter is finished or given up, so that the recipient, address, subject and
    // tagline of one letter do not turn up in the next. The encodings may stay, since they mean
    // nothing without their texts.
    presetTo_.reset();
    presetAddress_ = NetAddress();
    presetSubject_.reset();
    taglineText_.reset();
}

std::string LetterComposer::workDirectory() const {
    // Without a configured work directory the current directory is used.
    const char* work = store_.get(Opt::work);
    return work ? work : ".";
}

std::string LetterComposer::shown(std::string_view text, const TextEncoding& encoding) const {
    const ConsoleCharset console = host_.console();
    // A UTF-8 terminal gets the decoded text as it is. A byte terminal takes one of two ways: text
    // in a console set is mapped directly by toDisplay(), and any other encoding goes through
    // UTF-8 into the set of the console.
    if (host_.utf8Terminal()) return TextDecoder(encoding).decode(text).utf8;
    if (encoding.kind == TextEncoding::Kind::Console) {
        std::string copy(text);
        tessa::toDisplay(copy, encoding.latin1, console);
        return copy;
    }
    const std::string utf8 = TextDecoder(encoding).decode(text).utf8;
    return TextEncoder(TextEncoding::console(console.latin1)).encode(utf8).bytes;
}

std::string LetterComposer::linesText(std::string text) const {
    // The editor file and saved letters of a UTF-8 terminal are valid UTF-8 throughout.
    if (!host_.utf8Terminal()) return text;
    return userTextAsUtf8(text, host_.console().latin1);
}

std::string LetterComposer::userText(const char* value) const {
    // An option that is not set may be passed straight from the store: null becomes an empty text.
    // On a byte terminal the bytes are left alone, as linesText() does.
    if (!value) return std::string();
    if (!host_.utf8Terminal()) return value;
    return userTextAsUtf8(value, host_.console().latin1);
}

std::string LetterComposer::initialsOf(const std::string& sender) const {
    // quoteInitials() serves the byte terminal, where one byte is one character. The code below
    // does the same job for UTF-8, where taking single bytes would cut a letter in two.
    if (!host_.utf8Terminal()) return quoteInitials(sender);
    // The initials are whole characters: the first of the first word and of the rest, or the
    // second of the first word when it stands alone.
    auto character = [](std::string_view word, std::size_t n) {
        // Steps over N characters and returns the next one. Past the end it returns nothing, so a
        // name of a single letter yields one initial and not an error.
        std::size_t pos = 0;
        for (; n > 0 && pos < word.size(); --n) pos += decodeUtf8(word, pos).length;
        if (pos >= word.size()) return std::string();
        return std::string(word.substr(pos, decodeUtf8(word, pos).length));
    };
    const std::string first = splitName(sender, ' ', true);
    const std::string rest = splitName(sender, ' ', false);
    // With a leading blank, "John Smith" gives " JS" and "Anna" alone gives " An".
    std::string initials = " " + character(first, 0);
    initials += rest.empty() ? character(first, 1) : character(rest, 0);
    return initials;
}

EncodedText LetterComposer::storedForm(std::string_view text, bool utf8Reply,
                                       bool areaLatin1) const {
    // The way back from shown(): text from the terminal becomes the bytes the reply is stored in.
    // The replaced list can be filled in the last case alone, where UTF-8 has to fit an 8-bit set;
    // the first two return it empty, so storeReplaced() then passes without a question.
    EncodedText stored;
    if (!host_.utf8Terminal()) {
        stored.bytes = std::string(text);
        toLetterCharset(stored.bytes, areaLatin1, host_.console());
        return stored;
    }
    if (utf8Reply) {
        stored.bytes = sanitizeUtf8(text);
        return stored;
    }
    return TextEncoder(TextEncoding::console(areaLatin1)).encode(text);
}

bool LetterComposer::storeReplaced(const std::vector<Replacement>& replaced) const {
    // Nothing was lost in the conversion, so the user is not asked. Callers loop back to the
    // editor or the reply box when this returns false.
    if (replaced.empty()) return true;
    static const char* const kAnswers[] = {"Edit again", "Store it so"};
    // Esc edits again too: nothing is stored that the user has not agreed to.
    return dialogs().query(replacementQuestion(replaced, REPLACEMENT_CELLS), kAnswers) == 0;
}

std::string LetterComposer::recipientFor(const AreaHeader& area, const LetterHeader* letter,
                                         ComposeMode mode) {
    // The recipient as shown in the reply box, already in the terminal's encoding. In a newsgroup
    // the field holds group names and the presets are not used; elsewhere a preset name comes
    // first, and the ToAll option is the last resort.
    DriverSet* drivers = mail_.driverSet();
    if (area.isNewsgroup() && drivers && drivers->hasNewsgroups()) {
        // A follow-up goes to the groups the letter names; a reply to an article without them,
        // and every other letter, to the group it is written in.
        const bool followUp = mode == ComposeFlag::Reply || mode == ComposeFlag::Edit;
        if (followUp && letter && letter->followupTo()) {
            if (equalsNoCase(*letter->followupTo(), "poster")) {
                dialogs().info("You should reply via e-mail.", 2);
                // The empty recipient does not stop the letter: the reply box still opens, with
                // the field blank.
                return std::string();
            }
            return shown(*letter->followupTo(), letter->fieldEncoding());
        }
        return shown(area.description(), area.textEncoding());
    }
    if (presetTo_ && !presetTo_->empty()) return shown(*presetTo_, presetToEncoding_);
    // Netmail goes to one person, so the ToAll name is not offered there and the user has to fill
    // in the field.
    if (area.isNetmail()) return std::string();
    return userText(store_.get(Opt::ToAll));
}

int LetterComposer::flagsFor(const AreaHeader& area, int flags) const {
    // Every flag a toggle can set, in any area; those the area offers no toggle for go.
    ReplyBoxSpec every;
    every.toggles = ReplyBoxSpec::Toggles::Netmail;
    int settable = ATTR_PRIVATE;
    for (const StatusToggle& t : statusToggles(every)) settable |= t.bit;
    int offered = 0;
    for (const StatusToggle& t : statusToggles(boxSpec(area))) offered |= t.bit;
    // Clears the bits that some toggle can set but this area does not offer, and leaves bits no
    // toggle knows. With settable 0111, offered 0001 and flags 1110 the mask is 0110, and 1000
    // remains. Without this, a letter moved to another area would keep flags the user can neither
    // see nor switch off there.
    flags &= ~(settable & ~offered);
    // The private bit is put back last, because the mask above may just have removed it in an area
    // whose box has no toggle for it.
    return area.isNetmail() || area.isPrivateOnly() ? flags | ATTR_PRIVATE : flags;
}

ReplyBoxSpec LetterComposer::boxSpec(const AreaHeader& area) const {
    DriverSet* drivers = mail_.driverSet();
    // Describes the reply box for an area: the kind of address, the field lengths and the toggles.
    // flagsFor() uses the same description, so the flags that are kept agree with the toggles the
    // user is shown.
    ReplyBoxSpec spec;
    spec.newsgroup = area.isNewsgroup() && drivers && drivers->hasNewsgroups();
    spec.netmail = area.isNetmail();
    spec.internet = area.isInternet();
    spec.nameLength = area.maxNameLength();
    spec.subjectLength = area.maxSubjectLength();
    // Numeric netmail gets the full set of toggles, and other areas that allow private letters get
    // the private toggle. Internet netmail matches neither branch and keeps the default of the
    // spec.
    if (spec.netmail && !spec.internet) {
        spec.toggles = ReplyBoxSpec::Toggles::Netmail;
    } else if (!spec.netmail && area.isPrivateAllowed()) {
        spec.toggles = ReplyBoxSpec::Toggles::Private;
    }
    return spec;
}

std::string LetterComposer::shownSender(const LetterHeader& letter) const {
    // A letter outside netmail that has no sender name is shown by its address instead. In netmail
    // the name stays empty, because forwarding and printing add the address as a suffix there.
    AreaList* areas = mail_.areaList();
    const bool netmail = areas && areas->hasFlag(AREA_NETMAIL, letter.globalArea());
    if (!netmail && letter.from().empty())
        return letterAddress(letter.address(), letter.address().text() != nullptr);
    return letter.from();
}

bool LetterComposer::mayWrite(const AreaHeader& area) {
    // Asked before the reply box opens. Each refusal tells the user the reason here, so the
    // callers just clean up and return.
    DriverSet* drivers = mail_.driverSet();
    if (!drivers || !drivers->hasReplyDriver()) {
        dialogs().warning("Replies are not supported", false);
        return false;
    }
    if (area.isReadonly()) {
        dialogs().info("Sorry, this is a read-only area.", 2);
        return false;
    }
    const char* email = store_.get(Opt::EmailAddress);
    // The address is demanded as soon as the driver set has Internet support, whatever the kind of
    // AREA, because compose() then uses it as the sender outside alias areas.
    if (drivers->hasInternet() && !(email && *email)) {
        dialogs().warning("Configure your e-mail address first", false);
        return false;
    }
    return true;
}

void LetterComposer::reply(bool toAddressee) {
    LetterList* letters = mail_.letterList();
    AreaList* areas = mail_.areaList();
    // header() needs a current letter, so an empty list ends here.
    if (!letters || !areas || letters->count() == 0) return;
    LetterHeader& letter = letters->header();
    const int area = letter.globalArea();
    const bool netmail = areas->hasFlag(AREA_NETMAIL, area);
    setComposeTarget(area, ComposeFlag::Reply);
    // TOADDRESSEE answers the person the letter was written to. In netmail it is ignored: the
    // address preset below is the sender's, and another name beside it would not match.
    const std::string& to = toAddressee && !netmail ? letter.to() : letter.from();
    setPresets(to, letter.fieldEncoding(), netmail ? letter.address() : NetAddress(), std::nullopt,
               letter.fieldEncoding());
    compose();
}

void LetterComposer::replyElsewhere() {
    LetterList* letters = mail_.letterList();
    AreaList* areas = mail_.areaList();
    if (!letters || !areas || letters->count() == 0) return;
    // A negative number means that no area was picked.
    const int picked = host_.pickArea(PickMode::Any);
    if (picked < 0) return;
    LetterHeader& letter = letters->header();
    const int area = letter.globalArea();
    // OtherArea is set only when the picked area differs from the letter's own. It makes
    // writeReplyStart() name the original area and keeps recipientFor() from treating the letter
    // as a follow-up.
    setComposeTarget(picked,
                     ComposeMode(ComposeFlag::Reply).with(ComposeFlag::OtherArea, picked != area));
    const bool netmail = areas->hasFlag(AREA_NETMAIL, area);
    // The address is preset only from a netmail letter; in other cases it starts out empty.
    setPresets(letter.from(), letter.fieldEncoding(), netmail ? letter.address() : NetAddress(),
               std::nullopt, letter.fieldEncoding());
    compose();
}

void LetterComposer::netmailReply() {
    LetterList* letters = mail_.letterList();
    AreaList* areas = mail_.areaList();
    if (!letters || !areas || letters->count() == 0) return;
    int netmail = -1;
    // False means there is no netmail at all. True with a number that is still negative leaves the
    // choice of the area to the user.
    if (!areas->findNetmailArea(netmail)) {
        dialogs().warning("Netmail is not supported", false);
        return;
    }
    if (netmail < 0) netmail = host_.pickArea(PickMode::Netmail);
    if (netmail < 0) return;
    LetterHeader& letter = letters->header();
    setComposeTarget(netmail, ComposeFlag::Reply);
    // Unlike reply(), this presets the address from any kind of letter, because the answer goes to
    // the sender in person.
    setPresets(letter.from(), letter.fieldEncoding(), letter.address(), std::nullopt,
               letter.fieldEncoding());
    compose();
}

void LetterComposer::newLetter(int area) {
    AreaList* areas = mail_.areaList();
    if (!areas) return;
    // A caller that already knows the area passes its number; a negative one asks the user.
    if (area < 0) area = host_.pickArea(PickMode::Any);
    if (area < 0) return;
    setComposeTarget(area, ComposeMode());
    // The address book has to come before compose(), which reads the preset name and address when
    // it fills the reply box.
    if (areas->hasFlag(AREA_NETMAIL, area)) host_.showAddressBook();
    compose();
}

void LetterComposer::forward() {
    AreaList* areas = mail_.areaList();
    LetterList* letters = mail_.letterList();
    if (!areas || !letters || letters->count() == 0) return;
    // The area is asked for first, since it decides whether the address book is needed. The letter
    // itself stays the current one, and compose() takes it from the list.
    const int area = host_.pickArea(PickMode::Any);
    if (area < 0) return;
    setComposeTarget(area, ComposeFlag::Forward);
    if (areas->hasFlag(AREA_NETMAIL, area)) host_.showAddressBook();
    compose();
}

void LetterComposer::writeReplyStart(std::string& out, const AreaHeader& target,
                                     LetterHeader& letter) {
    // Builds the text the editor opens with. Two areas are involved: TARGET, where the reply is
    // written, chooses the template and the quote style, while the letter's own area decides how
    // its address is written.
    AreaList& areas = *mail_.areaList();
    const int letterArea = letter.globalArea();
    if (composeMode_.has(ComposeFlag::OtherArea))
        out += " * Reply to message originally in " +
               shown(areas.description(letterArea), areas.textEncoding(letterArea)) + "\n\n";
    // A template that is not set is treated as empty below, which still leaves the line end
    // between the header and the quote.
    const char* templ =
        store_.get(target.isInternet() ? Opt::QuoteHeaderInternet : Opt::QuoteHeaderFido);
    QuoteFields fields;
    fields.address = letterAddress(letter.address(), areas.hasFlag(AREA_INTERNET, letterArea));
    QuoteStyle style;
    if (host_.utf8Terminal()) {
        // Each field is shown from its own encoding, the template is the user's text.
        const TextEncoding encoding = letter.fieldEncoding();
        fields.sender = shown(shownSender(letter), encoding);
        fields.senderName = shown(letter.from(), encoding);
        fields.recipient = shown(letter.to(), encoding);
        fields.date = shown(letter.date(), encoding);
        fields.subject = shown(letter.subject(), encoding);
        out += expandQuoteHeader(userText(templ ? templ : ""), fields) + '\n';
        style.initials = initialsOf(fields.senderName);
    } else {
        // On a byte terminal the fields go into the template as raw bytes, and the finished header
        // is converted once, with the character set of the letter. Converting the fields here as
        // well would convert them twice.
        fields.sender = shownSender(letter);
        fields.senderName = letter.from();
        fields.recipient = letter.to();
        fields.date = letter.date();
        fields.subject = letter.subject();
        out += shown(expandQuoteHeader(templ ? templ : "", fields), letter.latin1()) + '\n';
        style.initials = shown(quoteInitials(letter.from()), letter.latin1());
    }
    style.noInitials = target.isInternet();
    style.overlong = overlongModeOf(store_.get(Opt::OverlongReplyLines));
    style.omitEmptyQuotes = store_.getBool(Opt::OmitEmptyQuotes);
    // The body is fetched at QUOTE_WIDTH and quoted afterwards, so the marks come on top of that
    // width.
    out += linesText(quoteBody(lines_(QUOTE_WIDTH), style));
}

void LetterComposer::writeForwardStart(std::string& out, LetterHeader& letter) {
    // Every header field is turned into the terminal's encoding before forwardStart() joins them,
    // because the area name and the letter's fields can be in different encodings.
    AreaList& areas = *mail_.areaList();
    const int area = letter.globalArea();
    const TextEncoding encoding = letter.fieldEncoding();
    ForwardFields f;
    f.area = shown(areas.description(area), areas.textEncoding(area));
    f.date = shown(letter.date(), encoding);
    f.sender = shown(shownSender(letter), encoding);
    // In a netmail area the sender's address is put behind the name. It is written as e-mail when
    // the address has a text that is not numeric, whatever the flags of the area say.
    if (areas.hasFlag(AREA_NETMAIL, area)) {
        const bool internet = letter.address().text() && !letter.address().isNumeric();
        f.sender += addressSuffix(letterAddress(letter.address(), internet), internet);
    }
    f.recipient = shown(letter.to(), encoding);
    f.subject = shown(letter.subject(), encoding);
    out += forwardStart(f) + linesText(defuseBody(lines_(PLAIN_WIDTH))) + FORWARD_END;
}

// The editor runs until the letter is edited, or the user lets it go unedited or cancels it.
// False when it was cancelled (the file is then removed).
bool LetterComposer::editLoop(const std::string& path) {
    // A QuoteOMeter that is not set gives 0, and then any quoted share above 0 percent brings up
    // the question.
    const int meter = leadingNumber(store_.get(Opt::QuoteOMeter));
    const char* editor = store_.get(Opt::editor);
    for (;;) {
        const EditOutcome outcome =
            editFile(path, editor ? editor : "vi",
                     [this](const std::string& line) { return host_.runCommand(line); });
        // A failed editor counts as an unedited letter, so that nothing is sent unasked.
        if (!outcome.changed || outcome.status != 0) {
            // Three answers: 1 cancels and removes the file, 0 keeps the letter as it is and goes
            // on to the quote check, and a negative one returns to the editor.
            const int answer = dialogs().ask("Letter was not edited! Cancel?");
            if (answer == 1) {
                std::remove(path.c_str());
                return false;
            }
            if (answer < 0) continue;
        }
        FilePtr file(std::fopen(path.c_str(), "rb"));
        // A file that cannot be opened counts as 0 percent quoted, so no question follows.
        const int share = file ? quotedShare(file.get(), store_.getBool(Opt::ArrowNoQuote)) : 0;
        // Closed here because the question below may send the user back to the editor with the
        // same file.
        file.reset();
        // The limit itself is still accepted: with a meter of 50, a share of 50 passes and 51
        // asks.
        if (share > meter) {
            char question[80];
            std::snprintf(question, sizeof question,
                          "%d%% of your reply consists of quoted text! Re-edit?", share);
            if (dialogs().ask(question) == 1) continue;
        }
        return true;
    }
}

// Takes a letter from the presets to the stored reply. The target and mode must have been set
// before. The order is: check the area, fill the reply box, convert the fields, write the quoted
// or forwarded start to a new file, run the editor, then convert the file and hand it to
// addReply(). Once the managers are known to exist, every way out clears the presets.
void LetterComposer::compose() {
    AreaList* areas = mail_.areaList();
    DriverSet* drivers = mail_.driverSet();
    if (!areas || !drivers) return;
    const int target = targetArea_;
    const ComposeMode mode = composeMode_;
    const bool isReply = mode.has(ComposeFlag::Reply);
    const bool isForward = mode.has(ComposeFlag::Forward);
    areas->setCurrent(target);
    const AreaHeader& area = areas->header(target);
    if (!mayWrite(area)) {
        clearPresets();
        return;
    }
    LetterList* letters = mail_.letterList();
    // From the check below on, LETTER is set exactly when this is a reply or a forward. The later
    // uses behind isReply and isForward rely on that.
    LetterHeader* letter =
        (isReply || isForward) && letters && letters->count() > 0 ? &letters->header() : nullptr;
    if ((isReply || isForward) && !letter) {
        clearPresets();
        return;
    }
    const ConsoleCharset console = host_.console();
    const bool areaLatin1 = area.isLatin1();
    const bool netmail = area.isNetmail(), internet = area.isInternet();
    const int nameLength = area.maxNameLength(), subjectLength = area.maxSubjectLength();
    const bool utf8 = host_.utf8Terminal();
    ReplyDriver* replyDriver = drivers->replyDriver();
    // The reply is stored as UTF-8 only if both the terminal and the reply driver can handle it
    // for this area. Otherwise the text ends up in an 8-bit set.
    const bool utf8Reply = utf8 && replyDriver && replyDriver->takesUtf8(target);

    // From.
    const char* alias = store_.get(Opt::AliasName);
    const char* email = store_.get(Opt::EmailAddress);
    const char* login = store_.get(Opt::LoginName);
    std::string from;
    bool fromLatin1 = store_.getBool(Opt::FixedCharset) ? mail_.isLatin1() : console.latin1;
    // An alias is used when the area allows one and one is configured. Otherwise the e-mail
    // address is the sender if the driver set has Internet support, and the login name if it has
    // not.
    if (area.isAlias() && alias && *alias) {
        from = alias;
    } else if (drivers->hasInternet()) {
        from = email ? email : "";
        // The e-mail address is taken to be in the console's set even when FixedCharset selects
        // the set of the mail for the other names.
        fromLatin1 = console.latin1;
    } else {
        from = login ? login : "";
    }

    // To.
    const std::string to = recipientFor(area, letter, mode);

    // Subject.
    std::string subject =
        composeSubject(presetSubject_.value_or(""), letter ? letter->subject() : "", isReply,
                       isForward, store_.getBool(Opt::OmitReplyRe), subjectLength);
    const TextEncoding subjectEncoding = letter ? letter->fieldEncoding() : presetSubjectEncoding_;

    // Flags and address.
    int flags = 0;
    if (netmail || area.isPrivateOnly()) {
        flags = ATTR_PRIVATE;
    } else if (isReply && letter->isPrivate() && area.isPrivateAllowed()) {
        flags = ATTR_PRIVATE;
    }
    // A reply address named in the letter takes the place of the sender's address set by the
    // caller.
    if (isReply && letter->replyAddress()) presetAddress_.set(*letter->replyAddress());

    ReplyFields fields;
    // The options are the user's own text; on a byte terminal in the set they were written in.
    // What the reply box shows fits the stored field: bytes of UTF-8, or characters of a set.
    auto fit = [&](std::string text, int length) {
        return utf8 && !utf8Reply ? cutCharacters(std::move(text), length)
                                  : cut(std::move(text), length, utf8);
    };
    fields.from = fit(utf8 ? userText(from.c_str()) : shown(from, fromLatin1), nameLength);
    fields.to = fit(to, nameLength);
    fields.subject = fit(shown(subject, subjectEncoding), subjectLength);
    if (netmail) fields.address = letterAddress(presetAddress_, internet);
    fields.flags = flags;
    const ReplyBoxSpec spec = boxSpec(area);
    // No file exists yet, so leaving the box needs no cleaning up on disk. The area is set back
    // right afterwards, whether the box was accepted or not.
    const bool accepted = host_.replyBox(spec, fields);
    host_.restoreCurrentArea();
    if (!accepted) {
        clearPresets();
        host_.redraw();
        return;
    }
    // Back from the terminal's text into the form the reply is stored in.
    std::vector<Replacement> fieldReplacements;
    // The replacements from all three fields gather in one list and are shown together with those
    // of the body. The length is applied again after the conversion, because that can change the
    // number of bytes.
    auto storedField = [&](const std::string& text, int length) {
        EncodedText stored = storedForm(text, utf8Reply, areaLatin1);
        mergeReplacements(fieldReplacements, stored.replaced);
        return cut(std::move(stored.bytes), length, utf8Reply);
    };
    const std::string storedFrom = storedField(fields.from, nameLength);
    const std::string storedTo = storedField(fields.to, nameLength);
    const std::string storedSubject = storedField(fields.subject, subjectLength);

    const int replyTo = isReply ? letter->msgNumber() : 0;
    const std::string path = newReplyFile(workDirectory(), areas->areaNumberText(target));
    std::string start;
    if (isReply) {
        writeReplyStart(start, area, *letter);
    } else if (isForward) {
        writeForwardStart(start, *letter);
    }
    // A new letter has an empty start and skips this. After a failed write the partial file is
    // removed, so that no half letter is left in the work directory.
    if (!start.empty() && !appendToFile(path, start)) {
        std::remove(path.c_str());
        dialogs().warning("Could not write the letter file", false);
        clearPresets();
        return;
    }

    std::string appendix;
    EncodedText body;
    // The steps under FIRST run once, however often the user goes back to the editor: the letter
    // is marked as replied and the appendix is built. A repeated round runs just the editor and
    // the conversion.
    for (bool first = true;; first = false) {
        if (!editLoop(path)) {
            clearPresets();
            host_.redraw();
            return;
        }
        if (first) {
            if (isReply && letters) {
                const int word = letters->statusWord();
                // The host is told only when the bit was not set before, so a second reply to the
                // same letter causes no further change.
                if (!(word & STATUS_REPLIED)) {
                    letters->setStatusWord(word | STATUS_REPLIED);
                    host_.markLastreadChanged();
                }
            }
            // Signature, tagline and tear line.
            std::optional<std::string> signature;
            if (internet) {
                const char* file = store_.get(Opt::signature);
                // An unreadable signature file leaves the optional empty, and the letter goes on
                // without a signature.
                if (file && *file) signature = readWholeFile(expandHome(file));
                if (signature && utf8) signature = userTextAsUtf8(*signature, console.latin1);
            }
            const AppendixArea kind{internet, netmail, drivers->hasTearline()};
            // The box has to run before letterAppendix(), which reads taglineText_.
            if (wantsTagline(kind, signature.has_value()) && !store_.getBool(Opt::SkipTaglineBox))
                host_.showTaglineBox();
            appendix = letterAppendix(kind, signature, taglineText_, mail_.versionText());
        }
        // A byte terminal's letter is in the console set and converted as it always was.
        if (!utf8) break;
        const std::optional<std::string> edited = readWholeFile(path);
        // The appendix is converted together with the text, so characters lost from a signature or
        // tagline are reported too. The file itself stays untouched until the user agrees, which
        // is why editing again shows the text without the appendix.
        body = storedForm(edited.value_or("") + appendix, utf8Reply, areaLatin1);
        // A fresh copy in each round. Collecting into fieldReplacements itself would go on listing
        // characters the user has since taken out of the body.
        std::vector<Replacement> replaced = fieldReplacements;
        mergeReplacements(replaced, body.replaced);
        if (storeReplaced(replaced)) break;
    }

    dialogs().info("Saving letter...", 0);
    long length;
    if (utf8) {
        // The converted body, appendix included, is already in memory and replaces the whole
        // content of the file.
        length = convertFile(path, [&](std::string& text) { text = std::move(body.bytes); });
    } else {
        // The appendix must be in the file before the conversion, as it is in the console's set
        // like the rest of the letter.
        if (!appendix.empty()) appendToFile(path, appendix);
        length = convertFile(
            path, [&](std::string& text) { toLetterCharset(text, areaLatin1, console); });
    }
    // A negative length means the conversion failed; the size on disk is then what gets recorded
    // for the reply.
    if (length < 0) length = fileSize(path);

    NetAddress address;
    if (netmail) address.set(fields.address);
    std::optional<std::string> references;
    if (!mode.isNew() && letter) references = letter->references();
    // Netmail is stored as private even if the box returned the flag switched off. Letters outside
    // netmail get no address at all, and replyTo is 0 for anything that is not a reply.
    areas->addReply(target, storedFrom, storedTo, storedSubject, replyTo,
                    fields.flags | (netmail ? ATTR_PRIVATE : 0), netmail ? &address : nullptr,
                    storedTo, references, path, static_cast<int>(length), utf8Reply);
    host_.markRepliesChanged();
    clearPresets();
    host_.redraw();
}

// Changes the header of a stored reply, or moves it to another area, by writing it as a new reply
// and deleting the old one. The text is carried over unchanged in its stored encoding.
void LetterComposer::editReplyHeader(bool move) {
    AreaList* areas = mail_.areaList();
    LetterList* letters = mail_.letterList();
    if (!areas || !letters || letters->count() == 0) return;
    // The reply goes away when it is stored again: what is kept of it is copied first.
    const LetterHeader& reply = letters->header();
    const int number = reply.index();
    const int replyTo = reply.replyTo();
    const std::optional<std::string> references = reply.references();
    const TextEncoding fieldEncoding = reply.fieldEncoding();
    const std::string from = reply.from(), subject = reply.subject();
    const int attributes = reply.attributes();
    const std::string text = letters->text();
    // The text stays as it is stored, and the fields go with it.
    const bool utf8Reply = reply.textEncoding().kind == TextEncoding::Kind::Utf8;
    int target = reply.area();
    if (move) {
        target = host_.pickArea(PickMode::Any);
        if (target < 0) return;
    } else if (target == REPLY_AREA) {
        dialogs().info("Cannot edit this letter", 2);
        return;
    }
    setComposeTarget(target, ComposeMode(ComposeFlag::Edit).with(ComposeFlag::OtherArea, move));
    setPresets(reply.to(), fieldEncoding, reply.address(), std::nullopt, fieldEncoding);

    areas->setCurrent(target);
    const AreaHeader& area = areas->header(target);
    if (!mayWrite(area)) {
        clearPresets();
        host_.restoreCurrentArea();
        return;
    }
    const bool utf8 = host_.utf8Terminal();
    const int nameLength = area.maxNameLength(), subjectLength = area.maxSubjectLength();
    ReplyFields fields;
    auto fit = [&](std::string value, int length) {
        return utf8 && !utf8Reply ? cutCharacters(std::move(value), length)
                                  : cut(std::move(value), length, utf8);
    };
    fields.from = fit(shown(from, fieldEncoding), nameLength);
    // In a newsgroup this may choose the group over the stored recipient; elsewhere it returns the
    // name preset above.
    fields.to = fit(recipientFor(area, &reply, composeMode_), nameLength);
    fields.subject = fit(shown(subject, fieldEncoding), subjectLength);
    if (area.isNetmail()) fields.address = letterAddress(presetAddress_, area.isInternet());
    // The stored flags are reduced to those the target area offers, which matters most after a
    // move.
    fields.flags = flagsFor(area, attributes);
    std::string storedFrom, storedTo, storedSubject;
    for (;;) {
        const bool accepted = host_.replyBox(boxSpec(area), fields);
        host_.restoreCurrentArea();
        if (!accepted) {
            clearPresets();
            host_.redraw();
            return;
        }
        // Starts empty in each round, so the question covers just the characters in the fields as
        // they now stand.
        std::vector<Replacement> replaced;
        auto storedField = [&](const std::string& value, int length) {
            EncodedText stored = storedForm(value, utf8Reply, area.isLatin1());
            mergeReplacements(replaced, stored.replaced);
            return cut(std::move(stored.bytes), length, utf8Reply);
        };
        storedFrom = storedField(fields.from, nameLength);
        storedTo = storedField(fields.to, nameLength);
        storedSubject = storedField(fields.subject, subjectLength);
        // Editing again is the reply box again, with the fields as they were typed.
        if (storeReplaced(replaced)) break;
    }
    clearPresets();

    dialogs().info("Saving letter...", 0);
    const std::string path = newReplyFile(workDirectory(), areas->areaNumberText(target));
    // A text without a final line end gets one, and an empty text stays empty. The size of this
    // body is what addReply() is told below, so it must be exactly what is written.
    const std::string body = !text.empty() && text.back() != '\n' ? text + '\n' : text;
    // The new file is written before the old reply is deleted, so a failure here leaves the old
    // reply as it was.
    if (!appendToFile(path, body)) {
        std::remove(path.c_str());
        dialogs().warning("Could not write the letter file", false);
        return;
    }
    NetAddress address;
    if (area.isNetmail()) address.set(fields.address);
    const bool netmail = area.isNetmail();
    // The reply area is current, so that its letter list follows the change.
    areas->setCurrent(REPLY_AREA);
    // NUMBER was read before any change, so the old reply has to be deleted with it before the new
    // one is added.
    areas->deleteReply(number);
    areas->addReply(target, storedFrom, storedTo, storedSubject, replyTo,
                    flagsFor(area, fields.flags), netmail ? &address : nullptr, storedTo,
                    references, path, static_cast<int>(body.size()), utf8Reply);
    host_.markRepliesChanged();
    // The list is asked for again after the change. The selection moves to the end of it, since
    // the reply was added anew and no longer has its old place.
    if (LetterList* now = mail_.letterList(); now && now->count() > 0)
        now->setCurrent(now->count() - 1);
    host_.lettersChanged(false);
}

// Runs the editor on the text of a stored reply. The file is turned into the terminal's form,
// edited, and turned back into its stored form. Returns true only if an editor run changed the
// text.
bool LetterComposer::editReplyBody() {
    AreaList* areas = mail_.areaList();
    LetterList* letters = mail_.letterList();
    if (!areas || !letters || letters->count() == 0) return false;
    const LetterHeader& reply = letters->header();
    const int number = reply.index();
    const bool latin1 = reply.latin1();
    const bool areaLatin1 = areas->isLatin1(reply.area());
    // The length -1 just asks for the file; the call near the end passes the real length once the
    // text has changed.
    const std::string path = areas->replyTextFile(number, -1);
    if (path.empty()) return false;
    const ConsoleCharset console = host_.console();
    const TextEncoding stored = reply.textEncoding();
    const bool utf8Stored = stored.kind == TextEncoding::Kind::Utf8;
    const bool utf8 = host_.utf8Terminal();
    const TextEncoding consoleSet = TextEncoding::console(console.latin1);
    dialogs().info("Preparing letter...", 0);
    // The editor gets the text without the tear line this program wrote; it goes back on the
    // end of whatever the user leaves.
    const std::string version = mail_.versionText();
    bool hadTearLine = false;
    // The charset label the format stored in front of the text is not the user's to edit; it
    // goes back in front of whatever the user leaves.
    std::string label;
    convertFile(path, [&](std::string& text) {
        // The label and the tear line are cut from the stored bytes before any decoding and go
        // back after the encoding, so the label returns byte for byte.
        label = cutLeadingKludges(text);
        hadTearLine = cutTearLine(text, version);
        // An 8-bit text on a byte terminal is mapped directly. The other cases go through UTF-8,
        // which is then encoded for the console if the terminal cannot show it.
        if (!utf8 && !utf8Stored) {
            tessa::toDisplay(text, latin1, console);
            return;
        }
        std::string decoded = TextDecoder(stored).decode(text).utf8;
        text = utf8 ? std::move(decoded) : TextEncoder(consoleSet).encode(decoded).bytes;
    });
    const char* editor = store_.get(Opt::editor);
    EditOutcome outcome;
    std::string result;
    for (;;) {
        const EditOutcome run =
            editFile(path, editor ? editor : "vi",
                     [this](const std::string& line) { return host_.runCommand(line); });
        outcome.status = run.status;
        // Changes add up over the rounds: if the first run changed the text and the second, after
        // "Edit again", did not, the letter still counts as changed.
        outcome.changed = outcome.changed || run.changed;
        if (!utf8) break;
        // The converted text is held in RESULT and not written yet, so another round edits the
        // user's own characters and not their replacements.
        EncodedText edited = storedForm(readWholeFile(path).value_or(""), utf8Stored, areaLatin1);
        if (storeReplaced(edited.replaced)) {
            result = std::move(edited.bytes);
            break;
        }
    }
    dialogs().info("Saving letter...", 0);
    // This runs even when nothing was edited, because the file has been in the terminal's form
    // since the first conversion and must go back to the stored one.
    long length = convertFile(path, [&](std::string& text) {
        if (utf8) {
            text = std::move(result);
        } else if (utf8Stored) {
            text = TextDecoder(consoleSet).decode(text).utf8;
        } else {
            toLetterCharset(text, areaLatin1, console);
        }
        // The tear line goes on first and the label in front last, undoing the two cuts in
        // reverse. The added line end keeps the tear line on a line of its own.
        if (hadTearLine) {
            if (!text.empty() && text.back() != '\n') text += '\n';
            text += "--- " + version + '\n';
        }
        text.insert(0, label);
    });
    // An unchanged text does not mark the replies as changed; the host is still told to refresh
    // the list.
    if (!outcome.changed) {
        host_.lettersChanged(false);
        return false;
    }
    if (length < 0) length = fileSize(path);
    areas->replyTextFile(number, static_cast<int>(length));
    host_.markRepliesChanged();
    host_.lettersChanged(false);
    return true;
}

void LetterComposer::deleteReply() {
    AreaList* areas = mail_.areaList();
    LetterList* letters = mail_.letterList();
    if (!areas || !letters || letters->count() == 0) return;
    // Anything but a clear yes keeps the letter, Esc included.
    if (dialogs().ask("Are you sure you want to delete this letter?") != 1) {
        host_.redraw();
        return;
    }
    // Two different numbers: index() names the reply for deleteReply(), while current() is its
    // place in the list and is used to choose the next selection.
    const int number = letters->header().index();
    const int position = letters->current();
    areas->setCurrent(REPLY_AREA);
    areas->deleteReply(number);
    host_.markRepliesChanged();
    LetterList* now = mail_.letterList();
    const bool empty = !now || now->count() == 0;
    // The selection stays at the same place, which now holds the next letter, or moves to the new
    // last one: after deleting position 4 of five letters, min(4, 3) gives 3.
    if (!empty) now->setCurrent(std::min(position, now->count() - 1));
    host_.lettersChanged(empty);
}

bool LetterComposer::printConfigured() {
    // printOrSave() does not test the print command itself, so this has to be asked before
    // printing.
    const char* print = store_.get(Opt::print);
    if (print && *print) return true;
    dialogs().warning("Configure your print command first", false);
    return false;
}

// Returns one letter as text, in the form for the printer or for a file. LETTER must be the
// current one, since lines_() delivers the body without being told which letter is meant.
std::string LetterComposer::printedLetter(LetterHeader& letter, bool toPrinter) {
    AreaList& areas = *mail_.areaList();
    const int area = letter.globalArea();
    const TextEncoding encoding = letter.fieldEncoding();
    const bool utf8 = host_.utf8Terminal();
    const bool inReplyArea = letter.ofReplyDriver();
    PrintFields f;
    const char* system = store_.get(Opt::SystemName);
    f.system = utf8 ? userText(system) : shown(system ? system : "", letter.latin1());
    f.area = shown(areas.description(area), areas.textEncoding(area));
    if (inReplyArea) f.area += " (Reply)";
    f.date = shown(letter.date(), encoding);
    f.sender = shown(shownSender(letter), encoding);
    f.recipient = shown(letter.to(), encoding);
    f.subject = shown(letter.subject(), encoding);
    const bool internetAddress = letter.address().text() && !letter.address().isNumeric();
    const std::string suffix =
        addressSuffix(letterAddress(letter.address(), internetAddress), internetAddress);
    // In the reply area the letters are the user's own, so the address belongs to the recipient.
    // In a received netmail letter it is the sender's, and in other areas it is left out.
    if (inReplyArea) {
        f.recipient += suffix;
    } else if (areas.hasFlag(AREA_NETMAIL, area)) {
        f.sender += suffix;
    }
    const std::string names = letter.attributeNames();
    if (letter.isPrivate()) {
        f.status = "Pvt " + names;
    } else {
        f.status = names;
    }
    std::string out = printHeader(f, !toPrinter) + linesText(defuseBody(lines_(PLAIN_WIDTH)));
    if (toPrinter) out += '\n';
    return out;
}

// Writes the chosen letters one after another to a file, which is either the user's or a temporary
// one for the print command. Returns true if at least one letter was written.
bool LetterComposer::printOrSave(LetterScope scope, bool toPrinter) {
    LetterList* letters = mail_.letterList();
    if (!letters || !mail_.areaList()) return false;
    std::string path;
    if (toPrinter) {
        path = joinPath(workDirectory(), "Tessaron.prt");
    } else {
        // saveName_ is a member, so the name typed last time is offered again.
        if (dialogs().inputBox("Append to file:", saveName_, 56, false) == EDIT_ESCAPE)
            return false;
        if (saveName_.empty()) {
            dialogs().info("No file name: nothing saved", 2);
            return false;
        }
        const char* save = store_.get(Opt::save);
        // A name from the root or from "~/" is used as a full path. Any other is placed in the
        // save directory: "letters.txt" with a save option of "mail" becomes "mail/letters.txt".
        if (!saveName_.empty() && saveName_[0] == '/') {
            path = saveName_;
        } else if (saveName_.rfind("~/", 0) == 0) {
            path = expandHome(saveName_);
        } else {
            path = joinPath(save ? save : ".", saveName_);
        }
    }
    {
        // Opening the file for appending shows before any work whether it can be written. It also
        // creates the file, which is why an empty one is removed at the end. The block closes it
        // before the first letter is appended.
        FilePtr probe(std::fopen(path.c_str(), "ab"));
        if (!probe) {
            dialogs().warning(appendFailure(path, errno), false);
            return false;
        }
    }
    std::vector<int> chosen;
    if (scope == LetterScope::This) {
        if (letters->count() > 0) chosen.push_back(letters->current());
    } else if (scope == LetterScope::Listed) {
        // Goes over the letters the list shows and translates each row into a letter number; the
        // branch below tests every letter, shown or not.
        for (int i = 0; i < letters->visibleCount(); ++i)
            chosen.push_back(letters->visibleLetter(i));
    } else {
        const int mask = scope == LetterScope::Marked ? STATUS_MARKED : STATUS_PERSONAL;
        for (int i = 0; i < letters->count(); ++i)
            if (letters->header(i).statusWord() & mask) chosen.push_back(i);
    }
    const int saved = letters->current();
    int written = 0;
    bool failed = false;
    for (int n : chosen) {
        // The letter is made current first, because printedLetter() takes the body from lines_(),
        // which works on the current letter.
        letters->setCurrent(n);
        if (appendToFile(path, printedLetter(letters->header(), toPrinter))) {
            ++written;
        } else {
            failed = true;
            break;
        }
    }
    // The user's place in the list is put back before any message appears, also when the loop
    // stopped early.
    letters->setCurrent(saved);
    if (failed) dialogs().warning(appendFailure(path, errno), false);
    // A failure part of the way through does not discard the earlier letters: they are still
    // printed or kept, and the result is true.
    if (written > 0) {
        if (toPrinter) {
            const char* print = store_.get(Opt::print);
            host_.runCommand(commandLine(print ? print : "", path));
            // The temporary file goes once the print command has returned. If it stayed, the next
            // print would append to it and print these letters again.
            std::remove(path.c_str());
        }
        return true;
    }
    static const char* const words[] = {"listed", "marked", "personal", "this"};
    char message[40];
    // The scope is used as an index, so the words must stand in the order of LetterScope.
    // "personal", the longest, has just the 8 letters that %.8s lets through.
    std::snprintf(message, sizeof message, "No %.8s message found", words[static_cast<int>(scope)]);
    dialogs().warning(message, false);
    // Removes the file the probe created, but leaves a file that already held earlier letters.
    if (fileSize(path) == 0) std::remove(path.c_str());
    return false;
}

}  // namespace tessa
