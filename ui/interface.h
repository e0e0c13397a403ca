// The interface: the desktop, the states and the main loop, the keys that work everywhere,
// the dialogs and the questions asked when a service is closed.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/options.h"

#include "ui/closing_questions.h"
#include "ui/color_scheme.h"
#include "ui/dialogs.h"
#include "ui/help.h"
#include "ui/interface_state.h"
#include "ui/list_window.h"
#include "ui/mail_service.h"
#include "ui/progress_line.h"
#include "ui/screen.h"
#include "ui/service_list.h"
#include "ui/state_view.h"
#include "ui/window.h"

namespace tessa {

// A list that opens a service from its current entry (packets, files, reply information).
class ServiceSourceList : public ListWindow {
  public:
    // Opens the entry at the position through the mail core; false leaves its error text.
    virtual bool openChosen() = 0;
};

// The bulletins of the open service as the interface shows them when the service opens.
class BulletinShow {
  public:
    virtual ~BulletinShow() = default;
    virtual int bulletinCount() const = 0;
    // Shows bulletin INDEX in the ANSI view; false (with a message when COMPLAIN) when it
    // cannot be read.
    virtual bool view(int index, bool complain) = 0;
};

// The one object of the user interface. It owns the screen and the desktop; the lists and views
// of the states are plugged in by their owners (setList, setView) and must outlive it.
class Interface : public Dialogs {
  public:
    // Reads the colours, starts curses and installs itself as the program's dialogs and
    // interface. MAIL may be null.
    Interface(Options& store, MailService* mail);
    ~Interface() override;

    // The screen-size check and the desktop.
    void buildDesktop(bool withKeyWindow);

    // The list of state S; the lists that open a service (packets, files, reply information)
    // come through setSourceList, the letter and ANSI views through setView. Null unplugs.
    void setList(State s, ListWindow* list);
    void setSourceList(State s, ServiceSourceList* list);
    void setView(State s, StateView* view) { handler(s).view = view; }
    ListWindow* list(State s) const { return handler(s).list; }
    void setBulletins(BulletinShow* bulletins) { bulletins_ = bulletins; }
    MailService* mailService() const { return mail_; }

    State currentState() const { return currentState_; }
    // The state left for the current one (the one under an overlay).
    State previousState() const { return previousState_; }

    // Leaves the current state and enters S (S again draws it anew). The states over the
    // others (bulletins, offline configuration, area picker, address book, taglines, parts) and
    // the ANSI view read their keys in a loop of their own: entering one returns once it is left.
    void switchTo(State s);
    void redrawState(bool resetView) override;

    // Reads and dispatches keys until the state that started it is left.
    void mainLoop();
    // Hands KEY to the current list as if typed (the start-up service).
    void feedKey(int key);
    // Enter and the back keys; true when the loop that called them must end.
    bool select();
    bool back();
    // Shows the service just opened, from the list of state FROM (the current state when
    // None): the closing questions depend on it.
    void serviceOpened(State from = State::None);
    // Makes leaving state S (the areas of a service opened at start, or the packet list) end
    // the program instead of going back; ended() tells whether that has happened.
    void endWhenLeaving(State s) { exitState_ = s; }
    bool ended() const { return ended_; }

    // Flags of unsaved changes.
    void markRepliesChanged() { closing_.repliesChanged = true; }
    void clearRepliesChanged() { closing_.repliesChanged = false; }
    bool repliesChangedFlag() const { return closing_.repliesChanged; }
    void markLastreadChanged() { closing_.lastreadChanged = true; }
    void markAreaMarksChanged() { closing_.marksChanged = true; }
    void requestBeep() { beepPending_ = true; }
    void setShadows(bool on) { shadows_ = on; }
    bool shadows() const { return shadows_; }
    Screen& screen() { return *screen_; }
    bool translateToggled() const { return translateToggled_; }
    void toggleTranslation();
    // The reply area shows the user's own letters untranslated.
    void resetTranslation() { translateToggled_ = false; }
    int pickedArea() const { return pickedArea_; }
    void setPickedArea(int area) { pickedArea_ = area; }

    // Dialogs.
    int query(std::string_view message, std::span<const char* const> answers) override;
    void warning(std::string_view message, bool redrawAll) override;
    void info(std::string_view message, int seconds) override;
    int inputBox(std::string_view prompt, std::string& text, int maxLen,
                 bool queryColours) override;

    // The shell (Alt-D, or from a line editor).
    void runShell();
    // Runs LINE as an outside command with the screen handed over (an empty line: the shell).
    int runExternal(const std::string& line);

  private:
    // What one state does. An empty action does nothing; an empty select, back or key returns
    // false (the loop goes on).
    struct StateHandler {
        std::function<void()> enter, leave;
        // Enter, the back keys and the state's own keys; true ends the loop that read the key.
        std::function<bool()> select, back;
        std::function<bool(int)> key;
        // Shows the state's key bar; for a state over the others, what it does to the bar under
        // it as it opens.
        std::function<void()> bar, overBar;
        std::function<void()> help;
        // Shows the state again after a warning box that did not redraw everything.
        std::function<void()> refresh;
        // A full-screen view, searched through its StateView; else its list is searched.
        bool isView = false;
        // The key bar has a second page ('>').
        bool flipsPages = false;
        ListWindow* list = nullptr;
        ServiceSourceList* source = nullptr;
        StateView* view = nullptr;
    };

    StateHandler& handler(State s) { return states_[static_cast<std::size_t>(s)]; }
    const StateHandler& handler(State s) const { return states_[static_cast<std::size_t>(s)]; }
    StateHandler& current() { return handler(currentState_); }

    // Fills the table of states.
    void buildStates();
    // What the lists and the states over them have in common; a list ON BARE DESKTOP is drawn
    // on the desktop without the welcome box.
    StateHandler listState(State s, bool onBareDesktop = false);
    StateHandler overlayState(State s);
    void enterState(State s);
    void leaveState(State s);
    // Draws the state under the overlay S, then S with its list; reads keys until it is left.
    void openOverlay(State s);
    void leaveOverlay();
    bool closeOverlay();
    // A key of a list, or of a state over the others, that the interface does not handle.
    void listKey(int key);
    // Enter in the service list; in the list S of packets, files or reply information.
    bool chooseService();
    bool openSource(State s);
    // The back keys in the list S of packets, files or reply information; in the area list.
    bool leaveSource(State s);
    bool closeService();
    BarConditionTest holds() const {
        return [this](BarCondition c) { return barCondition(c); };
    }

    void drawDesktop();
    // MainBackground with the light shade as fill, unless Transparency is on.
    Attr backgroundAttr() const;
    void showBar();
    void showHelp();
    bool barCondition(BarCondition c) const;
    // Whether the open service's current area is the reply area.
    bool viewingReplies() const;
    // Whether the letters shown are those of the personal area.
    bool viewingPersonal() const;
    void onResize();
    // Hands the progress line to the mail core of mail_, or takes it back with DETACH.
    void attachProgress(bool detach);
    // The global services: search ("/"), find next ("."), the user program (Alt-P).
    void search();
    void searchNext();
    void callUserProgram();

    Options& store_;
    MailService* mail_;
    Help help_;
    ColorScheme colors_;
    std::unique_ptr<Screen> screen_;
    std::unique_ptr<Window> keyWindow_, mainWindow_, welcomeWindow_;
    std::unique_ptr<ServiceList> serviceList_;
    std::array<StateHandler, kStateCount> states_;
    BulletinShow* bulletins_ = nullptr;
    std::unique_ptr<ProgressLine> progress_;

    State currentState_ = State::None;
    State previousState_ = State::None;
    ListWindow* currentList_ = nullptr;
    int lastKey_ = 0;
    int pickedArea_ = -1;
    // A state over the others, or the ANSI view, runs its own loop; one at a time of each.
    bool inOverlayLoop_ = false;
    bool inAnsiLoop_ = false;
    // What changed in the open service, and the list it came from (where leaving its areas
    // returns).
    ClosingState closing_;
    bool beepPending_ = false;
    bool backToServices_ = false;
    bool exitNow_ = false;
    State exitState_ = State::None;
    bool ended_ = false;
    bool translateToggled_ = false;
    std::string searchText_;
    bool newSearch_ = false;
    bool shadows_ = true;
};

// The interface that exists, or null.
Interface* currentInterface();

// Where the run of the interface starts: the service list; a service that was opened before
// (tessa PATH); or the packet list of the packet option. For the last two, leaving that service
// or list ends the program.
enum class StartScreen { Services, OpenedService, Packets };

// The run of the interface from program entry: builds the desktop, enters the service list
// (typing the first letter of StartupService when it is set) or the START screen, runs the main
// loop until the user quits and ends curses again.
void runUserInterface(Options& store, MailService* mail, StartScreen start = StartScreen::Services);

}  // namespace tessa
