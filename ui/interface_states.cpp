// The table of the interface's states: what each screen does as it is entered and left, on
// Enter, on the back keys and on its own keys, and which key bar and help it shows.
#include <span>

#include "core/mail_manager.h"

#include "ui/interface.h"
#include "ui/keys.h"

namespace tessa {

// Builds the table of screen hooks and moves the interface from screen to screen through it.
// listState() and overlayState() supply the common hooks; buildStates() adds or replaces those
// that differ, then assigns the whole handler. switchTo() runs the leave hook of the current
// screen and the enter hook of the next, while enterState() tracks the current and previous
// screen. Overlays and the ANSI view run a nested mainLoop() from their enter hook, which a hook
// ends by returning true. Hooks look up lists and views in the table only when they run.
void Interface::buildStates() {
    StateHandler services = listState(State::Services);
    services.select = [this] { return chooseService(); };
    services.back = [this] {
        // With exitNow_ set the question is skipped, because || stops at the first true operand.
        if (exitNow_ || query("Do you really want to quit Tessaron?", YES_NO) == 1) {
            leaveState(State::Services);
            return true;
        }
        redrawState(true);
        return false;
    };
    handler(State::Services) = std::move(services);

    for (const State s : {State::Packets, State::Files, State::ReplyManager}) {
        StateHandler source = listState(s);
        // S is captured by value because the hook outlives the loop variable.
        source.select = [this, s] { return openSource(s); };
        source.back = [this, s] { return leaveSource(s); };
        handler(s) = std::move(source);
    }

    StateHandler areas = listState(State::Areas, true);
    areas.select = [this] {
        if (currentList_) currentList_->enter();
        return false;
    };
    areas.back = [this] { return closeService(); };
    areas.refresh = [this] {
        if (currentList_) currentList_->refresh();
    };
    areas.flipsPages = true;
    handler(State::Areas) = std::move(areas);

    StateHandler letters = listState(State::Letters, true);
    letters.select = [this] {
        if (currentList_) currentList_->enter();
        return false;
    };
    letters.back = [this] {
        if (currentList_) currentList_->release();
        switchTo(State::Areas);
        // The flag is true only for a plain step back to the areas, not on the way out of the
        // program or to the service list.
        if (StateView* v = handler(State::LetterView).view)
            v->lettersLeft(!exitNow_ && !backToServices_);
        return false;
    };
    letters.refresh = [this] {
        if (currentList_) currentList_->refresh();
    };
    letters.flipsPages = true;
    // A full-size letter list has no bar; it shows one while the help box is up.
    letters.bar = [this] {
        ListWindow* l = handler(State::Letters).list;
        if (l && !store_.getBool(Opt::FullsizeLetterList)) help_.showBar(l->keyTable(), holds());
    };
    letters.help = [this] {
        // Same option as in letters.bar: when it is on, that hook drew nothing, so the bar put up
        // here is taken down again; when it is off, the standing bar is left alone.
        const bool tempBar = store_.getBool(Opt::FullsizeLetterList) && currentList_;
        if (tempBar) help_.showBar(currentList_->keyTable(), holds());
        help_.showListHelp(currentList_ ? currentList_->keyTable() : std::span<const KeyBinding>(),
                           holds());
        if (tempBar) help_.hideBar();
    };
    handler(State::Letters) = std::move(letters);

    StateHandler view;
    view.enter = [this] {
        const char* clock = store_.get(Opt::ClockMode);
        // Only a value starting with O or o keeps key reads blocking; an unset option counts as
        // any other value. The leave hook restores blocking for the other screens.
        if (!(clock && (clock[0] == 'O' || clock[0] == 'o'))) keyWindow_->setBlocking(false);
        // True only on arrival from the letter list. When an overlay opens or closes over the
        // letter, enterState() has just put the overlay in previousState_, so the view gets false.
        if (StateView* v = handler(State::LetterView).view)
            v->open(previousState_ == State::Letters);
        showBar();
    };
    view.leave = [this] {
        keyWindow_->setBlocking(true);
        if (StateView* v = handler(State::LetterView).view) v->close();
    };
    view.select = [this] {
        if (StateView* v = handler(State::LetterView).view) v->handleKey(key::Enter);
        return false;
    };
    view.back = [this] {
        // Names Letters outright, since previousState_ holds the overlay or the ANSI view once one
        // of them has closed over the letter.
        switchTo(State::Letters);
        return false;
    };
    view.key = [this](int k) {
        if (StateView* v = handler(State::LetterView).view) v->handleKey(k);
        return false;
    };
    view.help = [this] {
        help_.showLetterHelp(viewingReplies(), barCondition(BarCondition::RepliesChanged));
    };
    view.refresh = [this] {
        if (StateView* v = handler(State::LetterView).view) v->open(false);
    };
    view.isView = true;
    handler(State::LetterView) = std::move(view);

    // The ANSI view reads its keys in a loop of its own. Over the bulletins shown as the service
    // opens, Enter, Left and Right end that loop as a back key does; the key says which comes next.
    StateHandler ansi;
    ansi.enter = [this] {
        if (StateView* v = handler(State::AnsiView).view) v->open(true);
        // Entering again while the loop runs must not nest a second one.
        if (!inAnsiLoop_) {
            inAnsiLoop_ = true;
            mainLoop();
        }
        showBar();
    };
    ansi.leave = [this] {
        if (StateView* v = handler(State::AnsiView).view) v->close();
    };
    ansi.select = [this] { return previousState_ == State::Areas ? back() : false; };
    ansi.back = [this] {
        switchTo(previousState_);
        inAnsiLoop_ = false;
        return true;
    };
    ansi.key = [this](int k) {
        if (previousState_ == State::Areas && (k == key::Left || k == key::Right)) return back();
        if (StateView* v = handler(State::AnsiView).view) v->handleKey(k);
        return false;
    };
    ansi.help = [this] { help_.showAnsiHelp(); };
    ansi.isView = true;
    handler(State::AnsiView) = std::move(ansi);

    // The bulletins are always shown over the area list.
    StateHandler bulletins = overlayState(State::Bulletins);
    bulletins.enter = [this] {
        // enterState() has just stored the screen that was left, which openOverlay() would
        // otherwise enter underneath.
        previousState_ = State::Areas;
        openOverlay(State::Bulletins);
    };
    bulletins.select = [this] {
        if (currentList_) currentList_->enter();
        return false;
    };
    handler(State::Bulletins) = std::move(bulletins);

    // The offline configuration shows its own key bar in place of the area list's.
    StateHandler config = overlayState(State::OfflineConfig);
    config.overBar = [this] {
        // By now the area list has drawn its bar and currentState_ is already the overlay.
        help_.hideBar();
        showBar();
    };
    config.bar = [this] {
        if (ListWindow* l = handler(State::OfflineConfig).list)
            help_.showBar(l->keyTable(), holds());
    };
    config.key = [this](int k) {
        // Goes straight to the list, past Interface::listKey(), so no key switches to the address
        // book from here.
        if (currentList_) currentList_->listKey(k == ' ' ? key::Space : k);
        return false;
    };
    handler(State::OfflineConfig) = std::move(config);

    // The picker moves the area list; leaving it makes the current area its position again.
    StateHandler picker = overlayState(State::AreaPicker);
    picker.leave = [this] {
        // Must come before leaveOverlay(), which closes the area list underneath; closeOverlay()
        // then opens it again.
        if (ListWindow* a = handler(State::Areas).list) a->release();
        leaveOverlay();
    };
    picker.select = [this] {
        // The choice is carried out first, because back() runs picker.back, which drops the filter
        // and closes the list.
        if (currentList_) currentList_->enter();
        return back();
    };
    picker.back = [this] {
        if (currentList_) currentList_->dropFilter();
        return closeOverlay();
    };
    handler(State::AreaPicker) = std::move(picker);

    // The book reaches over all but the last row of the bar below and shows its own keys; a row
    // of keys that do not work in the book would stick out under it.
    StateHandler book = overlayState(State::AddressBook);
    book.overBar = [this] { help_.blankBar(); };
    book.select = [this] {
        if (currentList_) currentList_->handleKey(key::Enter);
        return back();
    };
    handler(State::AddressBook) = std::move(book);

    StateHandler taglines = overlayState(State::Taglines);
    taglines.select = [this] {
        if (currentList_) currentList_->handleKey(key::Enter);
        return back();
    };
    handler(State::Taglines) = std::move(taglines);

    StateHandler parts = overlayState(State::MimeParts);
    parts.select = [this] {
        // Returning false keeps the list of parts open after Enter, unlike the address book and
        // the taglines.
        if (currentList_) currentList_->handleKey(key::Enter);
        return false;
    };
    handler(State::MimeParts) = std::move(parts);
}

// Leaves select and back empty for the caller to set; select() and back() treat an empty hook as
// false.
Interface::StateHandler Interface::listState(State s, bool onBareDesktop) {
    StateHandler h;
    h.enter = [this, s, onBareDesktop] {
        // The area and letter lists cover the welcome box, but a short list uncovers part of
        // it: those lists stand on the bare desktop.
        if (onBareDesktop && mainWindow_) mainWindow_->redraw();
        currentList_ = handler(s).list;
        if (currentList_) currentList_->open();
        showBar();
    };
    h.leave = [this, s] {
        if (ListWindow* l = handler(s).list) l->close();
    };
    h.key = [this](int k) {
        listKey(k);
        return false;
    };
    h.bar = [this, s] {
        if (ListWindow* l = handler(s).list) help_.showBar(l->keyTable(), holds());
    };
    return h;
}

// A replaced back hook must still end in closeOverlay(), or the nested loop would not end.
Interface::StateHandler Interface::overlayState(State s) {
    StateHandler h;
    h.enter = [this, s] { openOverlay(s); };
    h.leave = [this] { leaveOverlay(); };
    h.back = [this] { return closeOverlay(); };
    h.key = [this](int k) {
        listKey(k);
        return false;
    };
    return h;
}

void Interface::enterState(State s) {
    // A screen that sets no list, such as the letter view, thus leaves this null, which the list
    // hooks check for.
    currentList_ = nullptr;
    // Entering the current screen again keeps the way back and the help page; without the test
    // previousState_ would become the screen itself.
    if (s != currentState_) {
        previousState_ = currentState_;
        currentState_ = s;
        help_.firstPage();
    }
    if (const auto& action = handler(s).enter) action();
}

// The windows are redrawn after the leave hook has closed the screen's own, the main window before
// the welcome box.
void Interface::leaveState(State s) {
    help_.hideBar();
    if (const auto& action = handler(s).leave) action();
    if (mainWindow_) mainWindow_->redraw();
    if (welcomeWindow_) welcomeWindow_->redraw();
}

// S is passed by value, so a caller may hand in previousState_ although enterState() overwrites
// it.
void Interface::switchTo(State s) {
    leaveState(currentState_);
    enterState(s);
}

bool Interface::select() {
    const auto& action = current().select;
    return action && action();
}

bool Interface::back() {
    const auto& action = current().back;
    return action && action();
}

// Example: for the address book over the letters, enterState() has set previous to Letters and
// current to AddressBook. Entering Letters to draw it underneath swaps the two, so both are set
// back before the book opens.
void Interface::openOverlay(State s) {
    enterState(previousState_);
    previousState_ = currentState_;
    currentState_ = s;
    if (const auto& action = handler(s).overBar) action();
    currentList_ = handler(s).list;
    if (currentList_) currentList_->open();
    // The loop runs inside the enter hook, which returns only after it ends; an overlay entered
    // meanwhile uses the running loop.
    if (!inOverlayLoop_) {
        inOverlayLoop_ = true;
        mainLoop();
    }
}

// Closes the overlay's list, then leaves the screen below, which openOverlay() had entered;
// previousState_ must still name it.
void Interface::leaveOverlay() {
    if (currentList_) currentList_->close();
    leaveState(previousState_);
}

// Enters the screen below afresh, since leaveOverlay() has left that one too.
bool Interface::closeOverlay() {
    switchTo(previousState_);
    inOverlayLoop_ = false;
    return true;
}

void Interface::listKey(int k) {
    if (!currentList_) return;
    if (currentList_->actionOf(k) == LIST_ADDRESS_BOOK) {
        // Done before the switch closes this list. The key counts as used even when there is no
        // address book to open.
        currentList_->syncPosition();
        if (list(State::AddressBook)) switchTo(State::AddressBook);
        return;
    }
    currentList_->listKey(k);
}

// Returns false on every path, so the loop goes on whether a service opened or a warning was
// shown.
bool Interface::chooseService() {
    switch (serviceList_->choose()) {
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

// A stopped search also makes openChosen() fail, so it is tested before the general warning.
bool Interface::openSource(State s) {
    ServiceSourceList* source = handler(s).source;
    if (!source) return false;
    if (source->openChosen()) {
        serviceOpened();
    } else if (mail_ && mail_->errorText() == ERR_STOPPED) {
        // The user chose to stop it and knows; the list stays as it was.
        redrawState(false);
    } else {
        warning(mail_ ? mail_->errorText() : "", true);
    }
    return false;
}

// Example: with exitState_ at Packets, going back from Packets ends the program, while going back
// from Files leads to the services.
bool Interface::leaveSource(State s) {
    if (s == exitState_) {
        leaveState(s);
        ended_ = true;
        return true;
    }
    switchTo(State::Services);
    return false;
}

bool Interface::closeService() {
    if (mail_) {
        // A refusal by saveStatus() skips saveReplies(); the service closes only after both return
        // true.
        if (!saveStatus(closing_, *mail_, *this, store_) ||
            !saveReplies(closing_, *mail_, *this, store_)) {
            // Cancels a pending exit too; left set, exitNow_ would skip the question at the next
            // quit.
            backToServices_ = exitNow_ = false;
            redrawState(true);
            return false;
        }
        mail_->closeService();
    }
    if (exitState_ == State::Areas) {
        leaveState(State::Areas);
        ended_ = true;
        return true;
    }
    if (ListWindow* config = list(State::OfflineConfig)) config->setCurrent(0);
    // A returnState other than None takes precedence over the service list.
    switchTo(closing_.returnState != State::None ? closing_.returnState : State::Services);
    return false;
}

}  // namespace tessa
