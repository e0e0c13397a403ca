// The windows and the state of letter writing for one run of the interface: the address book,
// the tagline box and the composer, with the composition keys of the letter view and the lists.
#include "ui/writing_windows.h"

#include <cstdlib>

#include "text/terminal_text.h"

#include "core/area_list.h"
#include "core/letter_list.h"
#include "core/mail_manager.h"

#include "ui/area_picker.h"
#include "ui/display_text.h"
#include "ui/interface.h"
#include "ui/keys.h"
#include "ui/letter_viewer.h"
#include "ui/reading_windows.h"
#include "ui/reply_box.h"

namespace tessa {
namespace {

// Joins the letter composer to the running interface in both directions. Keys from the letter
// view, letter list and area list come in through callbacks set by the constructor and become
// composer calls; the composer reaches screens, lists and redraws through Host. The address book
// and tagline box hand their picks to the composer, which keeps them until a reply needs them. The
// composer exists only if a mail manager was there at construction, so the key handlers and pick
// callbacks test for it first. The callbacks and lists point into this object, so the destructor
// must take them out of the interface again.
MailManager* managerOf(Interface& ui) {
    MailService* mail = ui.mailService();
    return mail ? mail->manager() : nullptr;
}

// FALLBACK replaces only a null value; an option set to an empty string is returned as it is.
const char* optionOr(const Options& store, Opt id, const char* fallback) {
    const char* value = store.get(id);
    return value ? value : fallback;
}

}  // namespace

// Composition's view of the running interface.
class WritingWindows::Host : public ComposeHost {
  public:
    // The terminal's encoding is read once here and stays fixed for the life of the host, while
    // console() asks displayCharset() at each call.
    Host(Interface& ui, Options& store, ReadingWindows& reading)
        : ui_(ui), store_(store), reading_(reading), utf8_(TerminalText::fromLocale().utf8()) {}

    // The composer takes the host in its own constructor, so the host must exist first and learns
    // of the composer afterwards. Until then composer_ is null.
    void setComposer(LetterComposer* composer) { composer_ = composer; }

    bool replyBox(const ReplyBoxSpec& spec, ReplyFields& fields) override {
        // The pick does not come back as a return value: the address book's callback stores it as
        // the composer's presets, and they are read once showAddressBook() returns. A callback
        // with no entry clears the presets, so presetTo() is then empty and the reply box gets no
        // pick.
        return runReplyBox(ui_, store_, spec, fields, [this]() -> std::optional<AddressPick> {
            showAddressBook();
            if (!composer_ || !composer_->presetTo()) return std::nullopt;
            const NetAddress& a = composer_->presetAddress();
            // Falls back in steps: format(false) if it gives a text, else format(true), else an
            // empty string, so a pick always carries some address text.
            std::string address = a.format(false).value_or(a.format(true).value_or(""));
            return AddressPick{*composer_->presetTo(), address,
                               composer_->presetSubject().value_or("")};
        });
    }
    int pickArea(PickMode mode) override { return reading_.areaPicker().pick(mode); }
    void showAddressBook() override {
        if (ui_.list(State::AddressBook)) ui_.switchTo(State::AddressBook);
    }
    void showTaglineBox() override {
        if (ui_.list(State::Taglines)) ui_.switchTo(State::Taglines);
    }
    int runCommand(const std::string& line) override { return ui_.runExternal(line); }
    void restoreCurrentArea() override {
        if (ListWindow* areas = ui_.list(State::Areas)) areas->release();
    }
    void redraw() override { ui_.redrawState(false); }
    // Brings the screen back in step after the set of letters changed. The viewer's body is
    // dropped first, so that it cannot show a letter that has gone. If the list still has letters,
    // the current one is found again and redrawn.
    void lettersChanged(bool empty) override {
        reading_.letterViewer().forgetBody();
        LetterListWindow& letters = reading_.letterList();
        // Taken before any back() call, because back() changes the state that is tested here.
        const bool inView = ui_.currentState() == State::LetterView;
        if (!letters.lettersReloaded()) {
            // Nothing is listed any more: the view goes, and the letter list too unless the
            // filter hid the replies that are left and ClearFilter lets it show them.
            if (inView) ui_.back();
            letters.dropFilter();
            // Leaving from the letter view with EMPTY true therefore goes back twice: once out of
            // the view and once out of the letter list. With letters left and ClearFilter on,
            // control falls through and the list is shown without its filter.
            if (empty || !store_.getBool(Opt::ClearFilter)) {
                ui_.back();
                return;
            }
        }
        letters.findCurrent();
        letters.syncCurrent();
        ui_.redrawState(true);
        // The state is asked for again instead of using inView, since the view may have been left
        // above; show() must run only if it is still open.
        if (ui_.currentState() == State::LetterView) reading_.letterViewer().show(1);
    }
    void markRepliesChanged() override { ui_.markRepliesChanged(); }
    void markLastreadChanged() override { ui_.markLastreadChanged(); }
    ConsoleCharset console() const override { return displayCharset(); }
    bool utf8Terminal() const override { return utf8_; }

  private:
    Interface& ui_;
    Options& store_;
    ReadingWindows& reading_;
    LetterComposer* composer_ = nullptr;
    bool utf8_;
};

// Member order matters here: host_ is declared before composer_, so it is built first and
// destroyed last, and the composer's reference to it stays valid throughout.
WritingWindows::WritingWindows(Interface& ui, Options& store, ReadingWindows& reading)
    : ui_(ui),
      store_(store),
      reading_(reading),
      viewer_(reading.letterViewer()),
      host_(std::make_unique<Host>(ui, store, reading)),
      addressBook_(
          &ui, store, optionOr(store, Opt::addressbook, "address.bk"),
          [this](const AddressEntry* e) {
              if (!composer_) return;
              // The book holds the terminal's text.
              const bool latin1 = displayCharset().latin1;
              // The same encoding is passed for name and subject, as both come from the book; the
              // address is a NetAddress and needs none.
              const TextEncoding typed =
                  utf8Display() ? TextEncoding::utf8(latin1) : TextEncoding::console(latin1);
              if (e) {
                  composer_->setPresets(e->name, typed, e->address, e->subject, typed);
              } else {
                  // A null entry overwrites the presets with nothing, so an earlier pick cannot
                  // slip into the next reply.
                  composer_->setPresets(std::nullopt, typed, NetAddress(), std::nullopt, typed);
              }
          },
          [this] { return currentSender(); }),
      taglines_(
          &ui, store, optionOr(store, Opt::taglines, "taglines"),
          [this](std::optional<std::string> t) {
              if (composer_) composer_->setTagline(std::move(t));
          },
          [] { return std::rand(); }) {
    if (MailManager* mail = managerOf(ui)) {
        composer_ = std::make_unique<LetterComposer>(*mail, store, *host_, [this](int width) {
            // The viewer has one set of lines, borrowed here: laid out at WIDTH and collected for
            // the composer.
            viewer_.buildLines(width);
            std::vector<BodyLine> lines;
            for (const ViewLine& v : viewer_.lines())
                lines.push_back({v.text, v.quotable, v.kind == LineKind::Quoted, v.quotePrefix});
            // Lays the lines out for the screen again; without this the letter view would go on
            // with the composer's WIDTH.
            viewer_.buildLines(ui_.screen().columns());
            return lines;
        });
        host_->setComposer(composer_.get());
    }
    ui.setList(State::AddressBook, &addressBook_);
    ui.setList(State::Taglines, &taglines_);
    viewer_.setComposeKeys([this](ViewAction action) { return viewerKey(action); });
    reading_.letterList().setComposeKeys([this](int key) { return letterListKey(key); });
    reading_.areaList().setComposeKeys([this](int key) { return areaListKey(key); });
}

// The body runs before the members are destroyed, so no key callback or list pointer is left in
// the interface when the lists and the composer go.
WritingWindows::~WritingWindows() {
    viewer_.setComposeKeys(nullptr);
    reading_.letterList().setComposeKeys(nullptr);
    reading_.areaList().setComposeKeys(nullptr);
    ui_.setList(State::AddressBook, nullptr);
    ui_.setList(State::Taglines, nullptr);
}

// False as well when there is no manager or no letter list. Only the LETTERS_REPLY bit is tested,
// so other mode bits may be set beside it.
bool WritingWindows::inReplyArea() const {
    MailManager* mail = managerOf(ui_);
    LetterList* letters = mail ? mail->letterList() : nullptr;
    return letters && (letters->mode() & LETTERS_REPLY);
}

// Gives nothing in the reply area or for an empty list; the count is tested before header() is
// asked for the current letter.
std::optional<LetterSender> WritingWindows::currentSender() const {
    MailManager* mail = managerOf(ui_);
    LetterList* letters = mail ? mail->letterList() : nullptr;
    if (!letters || letters->count() == 0 || inReplyArea()) return std::nullopt;
    const LetterHeader& h = letters->header();
    return LetterSender{displayText(h.from(), h.fieldEncoding()), h.address()};
}

// Handled means that the action belongs here, not that it succeeded: Print without a configured
// printer still redraws and returns Handled.
KeyResult WritingWindows::viewerKey(ViewAction action) {
    if (!composer_) return KeyResult::Ignored;
    switch (action) {
        case ViewAction::Print:
            if (composer_->printConfigured()) composer_->printOrSave(LetterScope::This, true);
            ui_.redrawState(false);
            break;
        case ViewAction::Save:
            composer_->printOrSave(LetterScope::This, false);
            ui_.redrawState(false);
            break;
        case ViewAction::EditHeader:
            composer_->editReplyHeader(false);
            break;
        case ViewAction::MoveToArea:
            composer_->editReplyHeader(true);
            break;
        case ViewAction::EditBody:
            composer_->editReplyBody();
            break;
        case ViewAction::Kill:
            composer_->deleteReply();
            break;
        case ViewAction::Reply:
            composer_->reply(false);
            break;
        case ViewAction::ReplyToAddressee:
            composer_->reply(true);
            break;
        case ViewAction::ReplyElsewhere:
            composer_->replyElsewhere();
            break;
        case ViewAction::NetmailReply:
            composer_->netmailReply();
            break;
        case ViewAction::NewLetter:
            composer_->newLetter(-1);
            break;
        case ViewAction::Forward:
            composer_->forward();
            break;
        case ViewAction::Taglines:
            if (ui_.list(State::Taglines)) ui_.switchTo(State::Taglines);
            break;
        case ViewAction::OfferTagline: {
            MailManager* mail = managerOf(ui_);
            LetterList* letters = mail ? mail->letterList() : nullptr;
            // With no current letter the tagline is converted as not Latin-1, and header() is not
            // called.
            const bool latin1 = letters && letters->count() > 0 && letters->header().latin1();
            taglines_.offer(displayText(viewer_.tagline(), latin1));
            break;
        }
        default:
            return KeyResult::Ignored;
    }
    return KeyResult::Handled;
}

// Uses composer_ without a test, so callers must have checked it, as letterListKey does. Printing
// that is not configured ends before the question is asked.
void WritingWindows::printOrSaveFromList(bool toPrinter) {
    static constexpr const char* kAnswers[] = {"This", "Personal", "Marked", "Listed", "Quit"};
    if (toPrinter && !composer_->printConfigured()) {
        ui_.redrawState(true);
        return;
    }
    const int answer = ui_.query(toPrinter ? "Print which?" : "Save which?", kAnswers);
    // Answers count from the last one: Listed 1, Marked 2, Personal 3, This 4; Quit 0.
    static constexpr LetterScope kScopes[] = {LetterScope::Listed, LetterScope::Marked,
                                              LetterScope::Personal, LetterScope::This};
    // "This" is first of the five answers and gives 4, so kScopes[3] is LetterScope::This. Quit
    // gives 0 and, like any value outside 1 to 4, skips to the redraw.
    if (answer >= 1 && answer <= 4) {
        const LetterScope scope = kScopes[answer - 1];
        // printOrSave stands first in the condition so that it runs for every scope. The list
        // moves down only after a single letter was done successfully, ready for the next one.
        if (composer_->printOrSave(scope, toPrinter) && scope == LetterScope::This) {
            if (ListWindow* letters = ui_.list(State::Letters)) letters->move(ListMove::Down);
        }
    }
    ui_.redrawState(true);
}

KeyResult WritingWindows::letterListKey(int key) {
    if (!composer_) return KeyResult::Ignored;
    switch (key) {
        // In the reply area E edits the header of the existing reply; elsewhere it starts a new
        // letter in the current area. The key counts as handled even if there is no area list.
        case 'E':
            if (inReplyArea()) {
                composer_->editReplyHeader(false);
            } else if (MailManager* mail = managerOf(ui_); mail && mail->areaList()) {
                composer_->newLetter(mail->areaList()->current());
                ui_.redrawState(true);
            }
            return KeyResult::Handled;
        case 'D':
            // Outside the reply area D, like K and Delete below, is returned as Ignored, so no
            // reply is touched from an ordinary area.
            if (!inReplyArea()) return KeyResult::Ignored;
            composer_->editReplyHeader(true);
            return KeyResult::Handled;
        case 'K':
        case key::Delete:
            if (!inReplyArea()) return KeyResult::Ignored;
            composer_->deleteReply();
            return KeyResult::Handled;
        case 'P':
            printOrSaveFromList(true);
            return KeyResult::Handled;
        case 'S':
            printOrSaveFromList(false);
            return KeyResult::Handled;
        default:
            return KeyResult::Ignored;
    }
}

KeyResult WritingWindows::areaListKey(int key) {
    if (!composer_ || key != 'E') return KeyResult::Ignored;
    MailManager* mail = managerOf(ui_);
    AreaList* areas = mail ? mail->areaList() : nullptr;
    if (!areas) return KeyResult::Handled;
    // The reply area cannot be the target of a new letter, so the key ends in a message and is
    // still consumed.
    if (areas->current() == REPLY_AREA) {
        ui_.info("Cannot enter letter there", 2);
        return KeyResult::Handled;
    }
    composer_->newLetter(areas->current());
    ui_.redrawState(true);
    return KeyResult::Handled;
}

}  // namespace tessa
