// The interface: the desktop and the main loop, the keys that work everywhere,
// the dialogs and the questions asked when a service is closed.
#include "ui/interface.h"

#include <algorithm>
#include <cstdio>

#include "app/commands.h"
#include "app/fatal_error.h"

#include "core/area_list.h"
#include "core/letter_list.h"
#include "core/mail_manager.h"

#include "ui/dialog_boxes.h"
#include "ui/keys.h"
#include "ui/reading_windows.h"
#include "ui/writing_windows.h"

namespace tessa {
namespace {

// Runs the user interface: sets up the screen, draws the desktop, reads keys and passes them to
// the state that is current. runUserInterface() builds the Interface, then the windows that work
// with it, then the desktop, and enters the service list before mainLoop() starts. The loop
// handles the keys common to the program itself and leaves the rest to the actions in the table of
// states. Quitting and returning to the service list are flags which the loop turns into repeated
// Q presses, so states are left one by one in the usual way. The two pointers here let outside
// commands and the rest of the program reach the interface and its dialogs while it exists.
Interface* theInterface = nullptr;
Dialogs* theDialogs = nullptr;

// Outside commands hand the terminal over through these.
void beginCommand(const std::string& line) {
    if (theInterface) {
        Screen& screen = theInterface->screen();
        screen.clearScreen();
        Window box(3, 15, 0, (screen.columns() - 15) / 2, colorOf(Opt::SystemCallHeader));
        box.frame(colorOf(Opt::SystemCallHeader), nullptr, 0);
        box.putText(1, 2, "System Call");
        box.present();
        // The cursor is turned on for the command and put in row 4, below the box in rows 0 to 2;
        // endCommand() turns it off again.
        screen.setCursor(1);
        screen.moveCursor(4, 0);
        screen.shellMode("Tessaron: System Call: " +
                         (line.empty() ? std::string("the command shell") : line));
    }
}

void endCommand(int status, const std::string& message) {
    if (!theInterface) return;
    // The screen has to be back in program mode before the warning box can be drawn on it.
    theInterface->screen().programMode();
    theInterface->screen().setCursor(0);
    // Passes false because the full redraw below follows in either case.
    if (status != 0) theInterface->warning(message, false);
    theInterface->redrawState(true);
}

}  // namespace

// Hands out a reference, so there must be an installed object; a call before installDialogs() or
// after the interface is gone ends in the fatal error.
Dialogs& dialogs() {
    if (!theDialogs) fatalError("No dialogs.");
    return *theDialogs;
}

// Returns the object installed before, so that a caller can put it back. Ownership stays with the
// callers.
Dialogs* installDialogs(Dialogs* d) {
    Dialogs* old = theDialogs;
    theDialogs = d;
    return old;
}

Interface* currentInterface() {
    return theInterface;
}

Interface::Interface(Options& store, MailService* mail)
    : store_(store), mail_(mail), colors_(store) {
    // Fills the table of states before setList() below stores the service list in one of its
    // entries.
    buildStates();
    screen_ = std::make_unique<Screen>();
    colors_.install();
    const char* charset = store_.get(Opt::ConsoleCharset);
    // Any value that does not start with L or l, or none at all, selects the IBM PC set.
    screen_->setLatin1(charset && (charset[0] == 'L' || charset[0] == 'l'));
    theInterface = this;
    installDialogs(this);
    setCommandHooks({beginCommand, endCommand});
    screen_->setResizeHandler([this] { onResize(); });
    serviceList_ = std::make_unique<ServiceList>(*this, store_);
    setList(State::Services, serviceList_.get());
    // The key test checks keyWindow_ because that window does not exist until buildDesktop(true)
    // has run. All four callbacks hold this, which is why the destructor detaches the progress
    // line first.
    progress_ = std::make_unique<ProgressLine>(
        [this] { return keyWindow_ && keyWindow_->keyPressed(); },
        [this](const std::string& question) { return query(question, YES_NO) == 1; },
        [this] { redrawState(false); }, [this] { showBar(); });
    attachProgress(false);
}

Interface::~Interface() {
    // The mail manager holds a plain pointer to progress_, so it is taken back while the object
    // still exists. MAIL must therefore outlive the interface.
    attachProgress(true);
    setCommandHooks({nullptr, nullptr});
    // Leaves the pointer alone if another object has been installed in the meantime.
    if (theDialogs == this) installDialogs(nullptr);
    // Windows go before the screen they were made on. For the bar this must be explicit: help_ is
    // declared before screen_, so automatic destruction would end the screen first.
    help_.hideBar();
    welcomeWindow_.reset();
    mainWindow_.reset();
    keyWindow_.reset();
    screen_.reset();
    theInterface = nullptr;
}

// Clears the source as well, so a state that held a ServiceSourceList keeps no stale pointer to
// it.
void Interface::setList(State s, ListWindow* list) {
    handler(s).list = list;
    handler(s).source = nullptr;
}

void Interface::setSourceList(State s, ServiceSourceList* list) {
    handler(s).list = list;
    handler(s).source = list;
}

// Does nothing without a mail service or manager; otherwise sets the sink to the progress line, or
// to null with DETACH.
void Interface::attachProgress(bool detach) {
    if (MailManager* manager = mail_ ? mail_->manager() : nullptr)
        manager->setProgressSink(detach ? nullptr : progress_.get());
}

void Interface::buildDesktop(bool withKeyWindow) {
    // Checked before any window is made, since the positions below are computed from the screen
    // size and need the minimum.
    if (const char* problem = screenSizeProblem(screen_->columns(), screen_->lines()))
        fatalError(problem);
    if (withKeyWindow) {
        // Keys are read through this cell of the desktop's shading. Staged now, with the
        // desktop, so that the first key read does not draw it over whatever covers it then.
        keyWindow_ = std::make_unique<Window>(1, 1, 1, 1, backgroundAttr());
        keyWindow_->stage();
    }
    drawDesktop();
}

Attr Interface::backgroundAttr() const {
    const Attr background = colorOf(Opt::MainBackground);
    return store_.getBool(Opt::Transparency) ? background : withFill(background, 0xB0);
}

void Interface::drawDesktop() {
    // The old windows are destroyed first, the welcome box before the desktop under it, so that
    // old and new do not exist side by side.
    welcomeWindow_.reset();
    mainWindow_.reset();
    const int lines = screen_->lines(), columns = screen_->columns();
    mainWindow_ = std::make_unique<Window>(0, 0, 0, 0, backgroundAttr());
    char title[64];
    std::snprintf(title, sizeof title, "%s Offline Mail Reader %d.%d", "Tessaron", 1, 2);
    mainWindow_->frame(colorOf(Opt::MainBorder), title, colorOf(Opt::MainBackground) | ATTR_BOLD);
    mainWindow_->setAttr(colorOf(Opt::MainBottomSeparator));
    // Separates the work area from the key bar: on 24 lines the rule is in row 19, the bar in rows
    // 20 to 22 and the border in row 23.
    mainWindow_->hline(lines - 5, columns - 2);
    mainWindow_->stage();

    // Staged after the desktop so that it lies on top. Half of its 56 columns is 28, which centres
    // it: on 80 columns it starts at column 12.
    welcomeWindow_ =
        std::make_unique<Window>(6, 56, 2, columns / 2 - 28, colorOf(Opt::WelcomeText));
    welcomeWindow_->frame(colorOf(Opt::WelcomeBorder), nullptr, 0);
    welcomeWindow_->setAttr(colorOf(Opt::WelcomeHeader));
    welcomeWindow_->putText(1, 8, "Welcome to Tessaron Offline Mail Reader!");
    welcomeWindow_->setAttr(colorOf(Opt::WelcomeText));
    welcomeWindow_->putText(3, 2, "Blue Wave, QWK, SOUP, OMEN and Hippo packets, Hudson");
    welcomeWindow_->putText(4, 2, "and BBBS message bases and Unix mailboxes, offline.");
    welcomeWindow_->stage();
}

void Interface::onResize() {
    // The bar was placed for the old size, so it is dropped here and the redraw of the state
    // brings it back at the new one.
    help_.hideBar();
    drawDesktop();
    // Before the first switchTo() there is no state to draw, and the desktop alone is enough.
    if (currentState_ != State::None) redrawState(true);
}

bool Interface::barCondition(BarCondition c) const {
    switch (c) {
        case BarCondition::Always:
            return true;
        case BarCondition::DemoShown:
            return !store_.getBool(Opt::OmitDemoService);
        case BarCondition::RepliesChanged:
            // The changed flag alone is not enough: without a reply driver the condition does not
            // hold.
            return closing_.repliesChanged && mail_ && mail_->hasReplyDriver();
        case BarCondition::SkipLetterList:
            return store_.getBool(Opt::SkipLetterList);
        case BarCondition::ReadBit:
            return mail_ && mail_->keepsReadBit();
        case BarCondition::MarkBit:
            return mail_ && mail_->keepsMarkBits();
        case BarCondition::NotPersonal:
            return !viewingPersonal();
        // This and the next case are exact opposites, so two entries for one slot can carry them
        // and just one of them shows.
        case BarCondition::LeavingReturns:
            return currentState_ != exitState_;
        case BarCondition::LeavingEnds:
            return currentState_ == exitState_;
        case BarCondition::SenderToPick:
        case BarCondition::AddressColumn:
        case BarCondition::SubjectColumn:
            // These depend on what the list shows at the moment, so the list itself answers;
            // without a list they do not hold.
            return currentList_ && currentList_->listCondition(c);
    }
    return false;
}

// A missing mail service, manager or area list counts as no, so it can be asked with no service
// open.
bool Interface::viewingReplies() const {
    MailManager* manager = mail_ ? mail_->manager() : nullptr;
    const AreaList* areas = manager ? manager->areaList() : nullptr;
    return areas && areas->current() == REPLY_AREA;
}

bool Interface::viewingPersonal() const {
    MailManager* manager = mail_ ? mail_->manager() : nullptr;
    const LetterList* letters = manager ? manager->letterList() : nullptr;
    return letters && (letters->mode() & LETTERS_PERSONAL);
}

void Interface::showBar() {
    if (const auto& action = current().bar) action();
}

void Interface::redrawState(bool /*resetView*/) {
    // A redraw never opens the shown letter as new: it keeps its position and is not marked read
    // again (after a dialog, an outside command or a resize). Whoever changed the letter shows it
    // from the top itself.
    if (currentState_ == State::LetterView) previousState_ = State::AreaPicker;
    // Entering the current state again is how it gets redrawn.
    if (currentState_ != State::None) switchTo(currentState_);
}

void Interface::toggleTranslation() {
    translateToggled_ = !translateToggled_;
    redrawState(false);
}

// Goes straight to the list, past the common keys and the folding to capitals in mainLoop(); the
// caller has to pass a letter as a capital.
void Interface::feedKey(int key) {
    if (currentList_) currentList_->listKey(key);
}

void Interface::mainLoop() {
    for (;;) {
        // Leaves one state per round by pretending that Q was pressed. After Alt-Q in a deep state
        // this repeats until the service list is current, where the other branch clears the flag;
        // exitNow_ stays set until back() ends the loop. Both flags are members, so when a nested
        // loop returns, the loop outside it carries on leaving.
        if (exitNow_ || (backToServices_ && currentState_ != State::Services)) {
            lastKey_ = 'Q';
        } else {
            backToServices_ = false;
            // Brings pending drawing to the terminal before the beep and before waiting for a key.
            screen_->flush();
            if (beepPending_) {
                screen_->beep();
                beepPending_ = false;
            }
            lastKey_ = keyWindow_->getKey();
        }
        // Folds letters once for all the cases below: 'q' is 113 and becomes 81, 'Q'. Other key
        // codes pass unchanged.
        if (lastKey_ >= 'a' && lastKey_ <= 'z') lastKey_ -= 'a' - 'A';
        switch (lastKey_) {
            case key::CtrlH:
            case key::Escape:
            case 'Q':
            case key::Backspace:
                // The filter is dropped before back() leaves the state, while currentList_ is
                // still the list that has it.
                if (currentList_) currentList_->dropFilter();
                if (back()) return;
                break;
            case '/':
                search();
                break;
            case '.':
                searchNext();
                break;
            case '>':
                // The state must allow pages and the table must have a second one, or the flip
                // would show an empty bar.
                if (current().flipsPages && currentList_ && hasSecondPage(currentList_->keyTable()))
                    help_.flipPage(currentList_->keyTable(), holds());
                break;
            case '?':
            case key::F1:
                showHelp();
                break;
            case key::Enter:
                if (select()) return;
                break;
            case key::Shell:
                runShell();
                break;
            case key::UserProgram:
                callUserProgram();
                break;
            case key::ServiceList:
                // Sets the flag and nothing else; the next round of the loop starts leaving the
                // states.
                backToServices_ = true;
                break;
            case key::Exit:
                exitNow_ = true;
                break;
            default:
                // The reference stays good even if the action changes the state, because the
                // handlers sit in a fixed array. An empty action counts as false and the loop goes
                // on.
                if (const auto& action = current().key; action && action(lastKey_)) return;
                break;
        }
    }
}

void Interface::showHelp() {
    // Kept from before the help action, so the redraw argument depends on the state in which help
    // was asked for.
    const State s = currentState_;
    if (const auto& action = current().help)
        action();
    else
        help_.showListHelp(currentList_ ? currentList_->keyTable() : std::span<const KeyBinding>(),
                           holds());
    redrawState(s != State::LetterView);
}

void Interface::serviceOpened(State from) {
    if (ListWindow* bulletins = list(State::Bulletins)) bulletins->rebuild();
    // Starts with a clean record, so the questions at closing concern changes made in this service
    // and not in the one before.
    closing_.repliesChanged = closing_.lastreadChanged = closing_.marksChanged = false;
    // Has to come before switchTo(), which changes currentState_, the fallback for the list to
    // return to.
    closing_.returnState = from != State::None ? from : currentState_;
    switchTo(State::Areas);
    if (!mail_) return;
    const int bulletinCount = bulletins_ ? bulletins_->bulletinCount() : 0;
    if (store_.getBool(Opt::OmitBulletins)) {
        if (!mail_->bulletins().empty()) info("Bulletins available", 2);
    } else {
        // One bulletin after another: Left goes back, Right and Enter go on, any other key
        // ends the sequence.
        for (int i = 0; i < bulletinCount;) {
            // A bulletin that cannot be read is passed over without a message.
            if (!bulletins_->view(i, false)) {
                ++i;
                continue;
            }
            // lastKey_ is the key that ended the view, left there by the loop that read it. Left
            // on the first bulletin stays at index 0 and shows it again.
            if (lastKey_ == key::Left) {
                i = std::max(i - 1, 0);
            } else if (lastKey_ == key::Right || lastKey_ == key::Enter) {
                ++i;
            } else {
                break;
            }
        }
    }
    if (mail_->areaCount() == 0) {
        warning("No areas available", true);
        // The result is dropped because no loop is waiting for it here; a run that ends this way
        // is noticed through ended() in runUserInterface().
        back();
        return;
    }
    // Marks the listing hides are told about; marked areas in view speak for themselves.
    if (mail_->anyAreaMarked() && !mail_->anyListedAreaMarked() && !mail_->isReplyInfo() &&
        !store_.getBool(Opt::OmitAreaMarkInfo))
        info("Area marks exist", 2);
    // The state is tested again because the bulletins shown above read keys of their own, and the
    // area list may no longer be current.
    if (ListWindow* areas = list(State::Areas); areas && currentState_ == State::Areas)
        areas->positionAfterOpen();
}

// Needs the key window, so buildDesktop(true) must have run before the first question, warning or
// input of this kind.
int Interface::query(std::string_view message, std::span<const char* const> answers) {
    return queryBox(*keyWindow_, message, answers, shadows_);
}

void Interface::warning(std::string_view message, bool redrawAll) {
    static constexpr const char* kOk[] = {"Ok"};
    query(message, kOk);
    if (redrawAll) {
        redrawState(false);
    } else if (const auto& action = current().refresh) {
        action();
    }
}

void Interface::info(std::string_view message, int seconds) {
    infoBox(message, seconds, [this] { redrawState(true); });
}

int Interface::inputBox(std::string_view prompt, std::string& text, int maxLen, bool queryColours) {
    // The qualifier reaches the free function, which the member of the same name hides. The last
    // argument lets the line editor start the shell.
    return tessa::inputBox(prompt, text, maxLen, queryColours, shadows_,
                           store_.getBool(Opt::Pos1Input), [this] { runShell(); });
}

void Interface::search() {
    // Edits searchText_ in place, so the text remains for later presses of the find-next key.
    const int result = inputBox("Search for:", searchText_, 56, true);
    if (result != EDIT_ESCAPE && current().isView) {
        if (StateView* v = current().view) v->resetSearch();
    }
    // Comes before the Escape test because the input box has to be cleared from the screen in both
    // cases.
    redrawState(currentState_ != State::LetterView);
    if (result == EDIT_ESCAPE) return;
    // Tells searchNext() to search a list from its beginning and not from the current entry.
    newSearch_ = true;
    searchNext();
}

void Interface::searchNext() {
    // A view keeps its own search position, reset in search(), so the flag meant for lists is
    // simply cleared.
    if (current().isView) {
        newSearch_ = false;
        if (searchText_.empty()) {
            redrawState(false);
            return;
        }
        if (StateView* v = current().view) v->searchNext(searchText_);
        return;
    }
    if (!currentList_) return;
    if (newSearch_) {
        // A new search starts before the first entry, so entry 0 can match too. The position is
        // saved first, for a search that finds nothing.
        currentList_->savePosition();
        currentList_->setCurrent(-1);
    }
    SearchResult result = SEARCH_NOT_FOUND;
    if (!searchText_.empty()) result = currentList_->searchFrom(searchText_);
    // Any result but a match puts the user back where a new search began. A repeated search leaves
    // the position to searchFrom().
    if (result != SEARCH_FOUND && newSearch_) {
        currentList_->restorePosition();
        currentList_->draw();
    }
    newSearch_ = false;
    // An empty text also arrives here as not found, but gives no message.
    if (!searchText_.empty() && result == SEARCH_NOT_FOUND) warning("No further matches", true);
}

void Interface::callUserProgram() {
    const char* program = store_.get(Opt::userpgm);
    if (!program || !*program) {
        info("No user program: set userpgm in tessa.rc", 2);
        return;
    }
    std::string line = program;
    // Asks for a parameter if the line contains "@P" and replaces the first one: "prog @P -x" with
    // the answer "abc" runs "prog abc -x". Escape cancels the whole call.
    const std::size_t at = line.find("@P");
    if (at != std::string::npos) {
        std::string parameter;
        if (inputBox("Parameter:", parameter, 56, true) == EDIT_ESCAPE) {
            redrawState(true);
            return;
        }
        line.replace(at, 2, parameter);
    }
    runExternal(line);
}

void Interface::runShell() {
    // The empty line stands for the shell; beginCommand() tests for it when it names the command
    // in the title.
    runExternal(std::string());
}

int Interface::runExternal(const std::string& line) {
    return runCommand(line);
}

void runUserInterface(Options& store, MailService* mail, StartScreen start) {
    // Declared first, so it is destroyed last: the two window objects below hold references to it.
    Interface ui(store, mail);
    ReadingWindows windows(ui, store);
    WritingWindows writing(ui, store, windows);
    ui.buildDesktop(true);
    // Entered for every kind of start, so the other two begin with the service list beneath them.
    ui.switchTo(State::Services);
    if (start == StartScreen::OpenedService) {
        // Set before serviceOpened(), which may itself go back when the service has no areas;
        // ended() is then already true below and no loop starts.
        ui.endWhenLeaving(State::Areas);
        // The service is closed as if it had been opened from its list, so that leaving asks
        // whether to save what was read.
        const MailManager* manager = mail ? mail->manager() : nullptr;
        const bool packet = manager && manager->serviceKind() == ServiceKind::Packet;
        ui.serviceOpened(packet ? State::Packets : State::Files);
    } else if (start == StartScreen::Packets) {
        ui.endWhenLeaving(State::Packets);
        // Goes to the service list entered above, as if P had been typed there.
        ui.feedKey('P');
    } else if (const char* service = store.get(Opt::StartupService); service && *service) {
        // The cast keeps bytes above 127 from turning into negative key codes. The letter is then
        // folded as mainLoop() would do it, since feedKey() does not.
        int first = static_cast<unsigned char>(service[0]);
        if (first >= 'a' && first <= 'z') first -= 'a' - 'A';
        ui.feedKey(first);
    }
    if (!ui.ended()) ui.mainLoop();
}

}  // namespace tessa
