// The interface: the desktop, the 13 states and the main loop, the keys that work everywhere,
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

Interface* theInterface = nullptr;
Dialogs* theDialogs = nullptr;

constexpr int LOOP_OVERLAY = 1;
constexpr int LOOP_ANSI = 2;

bool isListState(int s) {
    return (s >= STATE_SERVICES && s <= STATE_AREAS) || s == STATE_LETTERS;
}
bool isOverlayState(int s) {
    return s == STATE_BULLETINS || s == STATE_OFFLINE_CONFIG || s == STATE_AREA_PICKER ||
           s == STATE_ADDRESS_BOOK || s == STATE_TAGLINES || s == STATE_MIME_PARTS;
}

// Outside commands hand the terminal over through these.
void beginCommand(const std::string& line) {
    if (theInterface) {
        Screen& screen = theInterface->screen();
        screen.clearScreen();
        Window box(3, 15, 0, (screen.columns() - 15) / 2, colorOf(Opt::SystemCallHeader));
        box.frame(colorOf(Opt::SystemCallHeader), nullptr, 0);
        box.putText(1, 2, "System Call");
        box.present();
        screen.setCursor(1);
        screen.moveCursor(4, 0);
        screen.shellMode("Tessaron: System Call: " +
                         (line.empty() ? std::string("the command shell") : line));
    }
}

void endCommand(int status, const std::string& message) {
    if (!theInterface) return;
    theInterface->screen().programMode();
    theInterface->screen().setCursor(0);
    if (status != 0) theInterface->warning(message, false);
    theInterface->redrawState(true);
}

}  // namespace

Dialogs& dialogs() {
    if (!theDialogs) fatalError("No dialogs.");
    return *theDialogs;
}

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
    screen_ = std::make_unique<Screen>();
    colors_.install();
    const char* charset = store_.get(Opt::ConsoleCharset);
    screen_->setLatin1(charset && (charset[0] == 'L' || charset[0] == 'l'));
    theInterface = this;
    installDialogs(this);
    setCommandHooks({beginCommand, endCommand});
    screen_->setResizeHandler([this] { onResize(); });
    serviceList_ = std::make_unique<ServiceList>(*this, store_);
    lists_[STATE_SERVICES] = serviceList_.get();
    progress_ = std::make_unique<ProgressLine>(
        [this] { return keyWindow_ && keyWindow_->keyPressed(); },
        [this](const std::string& question) { return query(question, YES_NO) == 1; },
        [this] { redrawState(false); }, [this] { showBar(); });
    attachProgress(false);
}

Interface::~Interface() {
    attachProgress(true);
    setCommandHooks({nullptr, nullptr});
    if (theDialogs == this) installDialogs(nullptr);
    help_.hideBar();
    welcomeWindow_.reset();
    mainWindow_.reset();
    keyWindow_.reset();
    screen_.reset();
    theInterface = nullptr;
}

void Interface::setMailService(MailService* mail) {
    attachProgress(true);
    mail_ = mail;
    attachProgress(false);
}

void Interface::attachProgress(bool detach) {
    if (MailManager* manager = mail_ ? mail_->manager() : nullptr)
        manager->setProgressSink(detach ? nullptr : progress_.get());
}

void Interface::buildDesktop(bool withKeyWindow) {
    if (const char* problem = screenSizeProblem(screen_->columns(), screen_->lines()))
        fatalError(problem);
    if (withKeyWindow) keyWindow_ = std::make_unique<Window>(1, 1, 1, 1, backgroundAttr());
    drawDesktop();
}

Attr Interface::backgroundAttr() const {
    const Attr background = colorOf(Opt::MainBackground);
    return store_.getBool(Opt::Transparency) ? background : withFill(background, 0xB0);
}

void Interface::drawDesktop() {
    welcomeWindow_.reset();
    mainWindow_.reset();
    const int lines = screen_->lines(), columns = screen_->columns();
    mainWindow_ = std::make_unique<Window>(0, 0, 0, 0, backgroundAttr());
    char title[64];
    std::snprintf(title, sizeof title, "%s Offline Mail Reader %d.%d", "Tessaron", 1, 2);
    mainWindow_->frame(colorOf(Opt::MainBorder), title, colorOf(Opt::MainBackground) | ATTR_BOLD);
    mainWindow_->setAttr(colorOf(Opt::MainBottomSeparator));
    mainWindow_->hline(lines - 5, columns - 2);
    mainWindow_->stage();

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
    help_.hideBar();
    drawDesktop();
    if (currentState_ != STATE_NONE) redrawState(true);
}

bool Interface::barCondition(BarCondition c) const {
    switch (c) {
        case BarCondition::Always:
            return true;
        case BarCondition::DemoShown:
            return !store_.getBool(Opt::OmitDemoService);
        case BarCondition::RepliesChanged:
            return closing_.repliesChanged && mail_ && mail_->hasReplyDriver();
        case BarCondition::SkipLetterList:
            return store_.getBool(Opt::SkipLetterList);
        case BarCondition::ReadBit:
            return mail_ && mail_->keepsReadBit();
        case BarCondition::MarkBit:
            return mail_ && mail_->keepsMarkBits();
        case BarCondition::NotPersonal:
            return !viewingPersonal();
        case BarCondition::LeavingReturns:
            return currentState_ != exitState_;
        case BarCondition::LeavingEnds:
            return currentState_ == exitState_;
        case BarCondition::SenderToPick:
        case BarCondition::AddressColumn:
        case BarCondition::SubjectColumn:
            return currentList_ && currentList_->listCondition(c);
    }
    return false;
}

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
    const int s = currentState_;
    ListWindow* l = s == STATE_OFFLINE_CONFIG ? lists_[s] : list(s);
    if (!l) return;
    if (s == STATE_LETTERS && store_.getBool(Opt::FullsizeLetterList)) return;
    if (!isListState(s) && s != STATE_OFFLINE_CONFIG) return;
    help_.showBar(l->keyTable(), [this](BarCondition c) { return barCondition(c); });
}

void Interface::enterState(int s) {
    currentList_ = nullptr;
    if (s != currentState_) {
        previousState_ = currentState_;
        currentState_ = s;
        help_.firstPage();
    }
    if (isListState(s)) {
        // The area and letter lists cover the welcome box, but a short list uncovers part of
        // it: those lists stand on the bare desktop.
        if (s >= STATE_AREAS && mainWindow_) mainWindow_->redraw();
        currentList_ = lists_[static_cast<std::size_t>(s)];
        if (currentList_) currentList_->open();
        showBar();
    } else if (s == STATE_BULLETINS) {
        previousState_ = STATE_AREAS;
        openOverlay(s, lists_[STATE_BULLETINS]);
    } else if (isOverlayState(s)) {
        openOverlay(s, lists_[static_cast<std::size_t>(s)]);
    } else if (s == STATE_LETTER_VIEW) {
        const char* clock = store_.get(Opt::ClockMode);
        if (!(clock && (clock[0] == 'O' || clock[0] == 'o'))) keyWindow_->setBlocking(false);
        if (StateView* v = views_[STATE_LETTER_VIEW]) v->open(previousState_ == STATE_LETTERS);
        showBar();
    } else if (s == STATE_ANSI_VIEW) {
        if (StateView* v = views_[STATE_ANSI_VIEW]) v->open(true);
        if (!(loopFlags_ & LOOP_ANSI)) {
            loopFlags_ |= LOOP_ANSI;
            mainLoop();
        }
        showBar();
    }
}

void Interface::openOverlay(int s, ListWindow* overlay) {
    enterState(previousState_);
    previousState_ = currentState_;
    currentState_ = s;
    if (s == STATE_OFFLINE_CONFIG) {
        help_.hideBar();
        showBar();
    } else if (s == STATE_ADDRESS_BOOK) {
        // The book reaches over all but the last row of the bar below and shows its own keys;
        // a row of keys that do not work in the book would stick out under it.
        help_.blankBar();
    }
    currentList_ = overlay;
    if (currentList_) currentList_->open();
    if (!(loopFlags_ & LOOP_OVERLAY)) {
        loopFlags_ |= LOOP_OVERLAY;
        mainLoop();
    }
}

void Interface::leaveState(int s) {
    help_.hideBar();
    if (isListState(s)) {
        if (ListWindow* l = lists_[static_cast<std::size_t>(s)]) l->close();
    } else if (s == STATE_LETTER_VIEW) {
        keyWindow_->setBlocking(true);
        if (StateView* v = views_[STATE_LETTER_VIEW]) v->close();
    } else if (s == STATE_ANSI_VIEW) {
        if (StateView* v = views_[STATE_ANSI_VIEW]) v->close();
    } else if (isOverlayState(s)) {
        // The picker moved the area list; its own position is the current area again.
        if (s == STATE_AREA_PICKER && lists_[STATE_AREAS]) lists_[STATE_AREAS]->release();
        if (currentList_) currentList_->close();
        leaveState(previousState_);
    }
    if (mainWindow_) mainWindow_->redraw();
    if (welcomeWindow_) welcomeWindow_->redraw();
}

void Interface::switchTo(int s) {
    leaveState(currentState_);
    enterState(s);
}

void Interface::redrawState(bool /*resetView*/) {
    // A redraw never opens the shown letter as new: it keeps its position and is not marked read
    // again (after a dialog, an outside command or a resize). Whoever changed the letter shows it
    // from the top itself.
    if (currentState_ == STATE_LETTER_VIEW) previousState_ = STATE_AREA_PICKER;
    if (currentState_ != STATE_NONE) switchTo(currentState_);
}

void Interface::toggleTranslation() {
    translateToggled_ = !translateToggled_;
    redrawState(false);
}

void Interface::feedKey(int key) {
    if (currentList_) currentList_->listKey(key);
}

void Interface::mainLoop() {
    for (;;) {
        if (exitNow_ || (backToServices_ && currentState_ != STATE_SERVICES)) {
            lastKey_ = 'Q';
        } else {
            backToServices_ = false;
            screen_->flush();
            if (beepPending_) {
                screen_->beep();
                beepPending_ = false;
            }
            lastKey_ = keyWindow_->getKey();
        }
        if (lastKey_ >= 'a' && lastKey_ <= 'z') lastKey_ -= 'a' - 'A';
        switch (lastKey_) {
            case key::CtrlH:
            case key::Escape:
            case 'Q':
            case key::Backspace:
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
                if ((currentState_ == STATE_AREAS || currentState_ == STATE_LETTERS) &&
                    currentList_ && hasSecondPage(currentList_->keyTable()))
                    help_.flipPage(currentList_->keyTable(),
                                   [this](BarCondition c) { return barCondition(c); });
                break;
            case '?':
            case key::F1: {
                const int s = currentState_;
                const BarConditionTest holds = [this](BarCondition c) { return barCondition(c); };
                // A full-size letter list shows its key bar while the help box is up.
                const bool tempBar =
                    s == STATE_LETTERS && store_.getBool(Opt::FullsizeLetterList) && currentList_;
                if (tempBar) help_.showBar(currentList_->keyTable(), holds);
                if (s == STATE_LETTER_VIEW)
                    help_.showLetterHelp(viewingReplies(), holds(BarCondition::RepliesChanged));
                else if (s == STATE_ANSI_VIEW)
                    help_.showAnsiHelp();
                else
                    help_.showListHelp(
                        currentList_ ? currentList_->keyTable() : std::span<const KeyBinding>(),
                        holds);
                if (tempBar) help_.hideBar();
                redrawState(s != STATE_LETTER_VIEW);
                break;
            }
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
                backToServices_ = true;
                break;
            case key::Exit:
                exitNow_ = true;
                break;
            default:
                if (dispatch(lastKey_)) return;
                break;
        }
    }
}

bool Interface::dispatch(int k) {
    switch (currentState_) {
        case STATE_LETTER_VIEW:
            if (StateView* v = views_[STATE_LETTER_VIEW]) v->handleKey(k);
            return false;
        case STATE_ANSI_VIEW:
            // A bulletin shown as the service opened goes on with Left and Right, which end the
            // view's loop as a back key does.
            if (previousState_ == STATE_AREAS && (k == key::Left || k == key::Right)) return back();
            if (StateView* v = views_[STATE_ANSI_VIEW]) v->handleKey(k);
            return false;
        case STATE_OFFLINE_CONFIG:
            if (currentList_) currentList_->listKey(k == ' ' ? key::Space : k);
            return false;
        default:
            if (!currentList_) return false;
            if (currentList_->actionOf(k) == LIST_ADDRESS_BOOK) {
                currentList_->syncPosition();
                if (lists_[STATE_ADDRESS_BOOK]) switchTo(STATE_ADDRESS_BOOK);
                return false;
            }
            currentList_->listKey(k);
            return false;
    }
}

bool Interface::select() {
    switch (currentState_) {
        case STATE_SERVICES: {
            const int chosen = serviceList_->choose();
            switch (chosen) {
                case CHOICE_OPENED:
                    serviceOpened();
                    break;
                case CHOICE_NO_PACKETS:
                    warning("No packets found", true);
                    break;
                case CHOICE_NO_FILES:
                    warning("No files/databases found", true);
                    break;
                case CHOICE_NO_REPLY_INFO:
                    warning("No reply information found", true);
                    break;
                case CHOICE_FAILED:
                    warning(mail_ ? mail_->errorText() : "", true);
                    break;
                default:
                    break;
            }
            return false;
        }
        case STATE_PACKETS:
        case STATE_FILES:
        case STATE_REPLY_MANAGER:
            if (auto* source = static_cast<ServiceSourceList*>(currentList_)) {
                if (source->openChosen()) {
                    serviceOpened();
                } else if (mail_ && mail_->errorText() == ERR_STOPPED) {
                    // The user chose to stop it and knows; the list stays as it was.
                    redrawState(false);
                } else {
                    warning(mail_ ? mail_->errorText() : "", true);
                }
            }
            return false;
        case STATE_AREAS:
        case STATE_BULLETINS:
        case STATE_LETTERS:
            if (currentList_) currentList_->enter();
            return false;
        case STATE_LETTER_VIEW:
            if (StateView* v = views_[STATE_LETTER_VIEW]) v->handleKey(key::Enter);
            return false;
        case STATE_AREA_PICKER:
            if (currentList_) currentList_->enter();
            return back();
        case STATE_ADDRESS_BOOK:
        case STATE_TAGLINES:
            if (currentList_) currentList_->handleKey(key::Enter);
            return back();
        case STATE_MIME_PARTS:
            if (currentList_) currentList_->handleKey(key::Enter);
            return false;
        case STATE_ANSI_VIEW:
            return previousState_ == STATE_AREAS ? back() : false;
        default:
            return false;
    }
}

bool Interface::back() {
    switch (currentState_) {
        case STATE_SERVICES:
            if (exitNow_ || query("Do you really want to quit Tessaron?", YES_NO) == 1) {
                leaveState(STATE_SERVICES);
                return true;
            }
            redrawState(true);
            return false;
        case STATE_PACKETS:
        case STATE_FILES:
        case STATE_REPLY_MANAGER:
            if (currentState_ == exitState_) {
                leaveState(currentState_);
                ended_ = true;
                return true;
            }
            switchTo(STATE_SERVICES);
            return false;
        case STATE_AREAS:
            if (mail_) {
                if (!saveStatus(closing_, *mail_, *this, store_) ||
                    !saveReplies(closing_, *mail_, *this, store_)) {
                    backToServices_ = exitNow_ = false;
                    redrawState(true);
                    return false;
                }
                mail_->closeService();
            }
            if (exitState_ == STATE_AREAS) {
                leaveState(STATE_AREAS);
                ended_ = true;
                return true;
            }
            if (ListWindow* config = lists_[STATE_OFFLINE_CONFIG]) config->setCurrent(0);
            switchTo(closing_.returnState ? closing_.returnState : STATE_SERVICES);
            return false;
        case STATE_LETTERS:
            if (currentList_) currentList_->release();
            switchTo(STATE_AREAS);
            if (StateView* v = views_[STATE_LETTER_VIEW])
                v->lettersLeft(!exitNow_ && !backToServices_);
            return false;
        case STATE_LETTER_VIEW:
            switchTo(STATE_LETTERS);
            return false;
        case STATE_AREA_PICKER:
            if (currentList_) currentList_->dropFilter();
            [[fallthrough]];
        case STATE_BULLETINS:
        case STATE_OFFLINE_CONFIG:
        case STATE_ADDRESS_BOOK:
        case STATE_TAGLINES:
        case STATE_MIME_PARTS:
            switchTo(previousState_);
            loopFlags_ &= ~LOOP_OVERLAY;
            return true;
        case STATE_ANSI_VIEW:
            switchTo(previousState_);
            loopFlags_ &= ~LOOP_ANSI;
            return true;
        default:
            return false;
    }
}

void Interface::serviceOpened(int from) {
    if (ListWindow* bulletins = lists_[STATE_BULLETINS]) bulletins->rebuild();
    closing_.repliesChanged = closing_.lastreadChanged = closing_.marksChanged = false;
    closing_.returnState = from != STATE_NONE ? from : currentState_;
    switchTo(STATE_AREAS);
    if (!mail_) return;
    const int bulletinCount = bulletins_ ? bulletins_->bulletinCount() : 0;
    if (store_.getBool(Opt::OmitBulletins)) {
        if (!mail_->bulletins().empty()) info("Bulletins available", 2);
    } else {
        // One bulletin after another: Left goes back, Right and Enter go on, any other key
        // ends the sequence.
        for (int i = 0; i < bulletinCount;) {
            if (!bulletins_->view(i, false)) {
                ++i;
                continue;
            }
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
        back();
        return;
    }
    // Marks the listing hides are told about; marked areas in view speak for themselves.
    if (mail_->anyAreaMarked() && !mail_->anyListedAreaMarked() && !mail_->isReplyInfo() &&
        !store_.getBool(Opt::OmitAreaMarkInfo))
        info("Area marks exist", 2);
    if (ListWindow* areas = lists_[STATE_AREAS]; areas && currentState_ == STATE_AREAS)
        areas->positionAfterOpen();
}

int Interface::query(std::string_view message, std::span<const char* const> answers) {
    return queryBox(*keyWindow_, message, answers, shadows_);
}

void Interface::warning(std::string_view message, bool redrawAll) {
    static constexpr const char* kOk[] = {"Ok"};
    query(message, kOk);
    if (redrawAll) {
        redrawState(false);
    } else if (currentState_ == STATE_AREAS || currentState_ == STATE_LETTERS) {
        if (currentList_) currentList_->refresh();
    } else if (currentState_ == STATE_LETTER_VIEW) {
        if (StateView* v = views_[STATE_LETTER_VIEW]) v->open(false);
    }
}

void Interface::info(std::string_view message, int seconds) {
    infoBox(message, seconds, [this] { redrawState(true); });
}

int Interface::inputBox(std::string_view prompt, std::string& text, int maxLen, bool queryColours) {
    return tessa::inputBox(prompt, text, maxLen, queryColours, shadows_,
                           store_.getBool(Opt::Pos1Input), [this] { runShell(); });
}

void Interface::search() {
    const int result = inputBox("Search for:", searchText_, 56, true);
    const bool view = currentState_ == STATE_LETTER_VIEW || currentState_ == STATE_ANSI_VIEW;
    if (result != EDIT_ESCAPE && view) {
        if (StateView* v = views_[static_cast<std::size_t>(currentState_)]) v->resetSearch();
    }
    redrawState(currentState_ != STATE_LETTER_VIEW);
    if (result == EDIT_ESCAPE) return;
    newSearch_ = true;
    searchNext();
}

void Interface::searchNext() {
    if (currentState_ == STATE_LETTER_VIEW || currentState_ == STATE_ANSI_VIEW) {
        newSearch_ = false;
        if (searchText_.empty()) {
            redrawState(false);
            return;
        }
        if (StateView* v = views_[static_cast<std::size_t>(currentState_)])
            v->searchNext(searchText_);
        return;
    }
    if (!currentList_) return;
    if (newSearch_) {
        currentList_->savePosition();
        currentList_->setCurrent(-1);
    }
    SearchResult result = SEARCH_NOT_FOUND;
    if (!searchText_.empty()) result = currentList_->searchFrom(searchText_);
    if (result != SEARCH_FOUND && newSearch_) {
        currentList_->restorePosition();
        currentList_->draw();
    }
    newSearch_ = false;
    if (!searchText_.empty() && result == SEARCH_NOT_FOUND) warning("No further matches", true);
}

void Interface::callUserProgram() {
    const char* program = store_.get(Opt::userpgm);
    if (!program || !*program) {
        info("No user program: set userpgm in tessa.rc", 2);
        return;
    }
    std::string line = program;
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
    runExternal(std::string());
}

int Interface::runExternal(const std::string& line) {
    return runCommand(line);
}

void runUserInterface(Options& store, MailService* mail, StartScreen start) {
    Interface ui(store, mail);
    ReadingWindows windows(ui, store);
    WritingWindows writing(ui, store, windows);
    ui.buildDesktop(true);
    ui.switchTo(STATE_SERVICES);
    if (start == StartScreen::OpenedService) {
        ui.endWhenLeaving(STATE_AREAS);
        // The service is closed as if it had been opened from its list, so that leaving asks
        // whether to save what was read.
        const MailManager* manager = mail ? mail->manager() : nullptr;
        const bool packet = manager && manager->serviceKind() == ServiceKind::Packet;
        ui.serviceOpened(packet ? STATE_PACKETS : STATE_FILES);
    } else if (start == StartScreen::Packets) {
        ui.endWhenLeaving(STATE_PACKETS);
        ui.feedKey('P');
    } else if (const char* service = store.get(Opt::StartupService); service && *service) {
        int first = static_cast<unsigned char>(service[0]);
        if (first >= 'a' && first <= 'z') first -= 'a' - 'A';
        ui.feedKey(first);
    }
    if (!ui.ended()) ui.mainLoop();
}

}  // namespace tessa
