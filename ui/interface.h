// The interface: the desktop, the 13 states and the main loop, the keys that work everywhere,
// the dialogs and the questions asked when a service is closed.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "app/options.h"

#include "ui/closing_questions.h"
#include "ui/color_scheme.h"
#include "ui/dialogs.h"
#include "ui/help.h"
#include "ui/list_window.h"
#include "ui/mail_service.h"
#include "ui/progress_line.h"
#include "ui/screen.h"
#include "ui/service_list.h"
#include "ui/state_view.h"
#include "ui/window.h"

namespace tessa {

// The states of the interface.
enum State : int {
    STATE_NONE = 0,
    STATE_SERVICES = 1,
    STATE_PACKETS = 2,
    STATE_FILES = 3,
    STATE_REPLY_MANAGER = 4,
    STATE_AREAS = 5,
    STATE_BULLETINS = 6,
    STATE_OFFLINE_CONFIG = 7,
    STATE_LETTERS = 8,
    STATE_LETTER_VIEW = 9,
    STATE_AREA_PICKER = 10,
    STATE_ADDRESS_BOOK = 11,
    STATE_TAGLINES = 12,
    STATE_ANSI_VIEW = 13,
    STATE_MIME_PARTS = 14,  // the parts of the letter shown, over the letter view
};
inline constexpr int STATE_COUNT = 15;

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
    // interface. MAIL may be null until a mail core is attached.
    Interface(Options& store, MailService* mail);
    ~Interface() override;

    // The screen-size check and the desktop.
    void buildDesktop(bool withKeyWindow);

    // The list of state S (1-8, 10-12, 14) and the view of state 9 or 13.
    void setList(int s, ListWindow* list) { lists_[static_cast<std::size_t>(s)] = list; }
    void setView(int s, StateView* view) { views_[static_cast<std::size_t>(s)] = view; }
    ListWindow* list(int s) const { return lists_[static_cast<std::size_t>(s)]; }
    void setBulletins(BulletinShow* bulletins) { bulletins_ = bulletins; }
    ServiceList& serviceList() { return *serviceList_; }
    // Attaches MAIL (may be null); long work of its mail core reports on the progress line.
    void setMailService(MailService* mail);
    MailService* mailService() const { return mail_; }

    int currentStateNumber() const { return currentState_; }
    int previousStateNumber() const { return previousState_; }
    // The key being dispatched (the one that ended a nested loop, after it returned).
    int lastKey() const { return lastKey_; }

    void enterState(int s);
    void leaveState(int s);
    void switchTo(int s);
    void openOverlay(int s, ListWindow* list);
    void redrawState(bool resetView) override;

    // Reads and dispatches keys until the state that started it is left.
    void mainLoop();
    // Hands KEY to the current list as if typed (the start-up service).
    void feedKey(int key);
    // Enter and the back keys; true when the loop that called them must end.
    bool select();
    bool back();
    // Shows the service just opened, from the list of state FROM (the current state when
    // STATE_NONE): the closing questions depend on it.
    void serviceOpened(int from = STATE_NONE);
    // Makes leaving state S (the areas of a service opened at start, or the packet list) end
    // the program instead of going back; ended() tells whether that has happened.
    void endWhenLeaving(int s) { exitState_ = s; }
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
    Window& keyWindow() { return *keyWindow_; }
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

    // The global services: search ("/"), find next ("."), the user program (Alt-P), the
    // shell (Alt-D).
    void search();
    void searchNext();
    void callUserProgram();
    void runShell();
    // Runs LINE as an outside command with the screen handed over (an empty line: the shell).
    int runExternal(const std::string& line);

    const std::string& searchText() const { return searchText_; }

  private:
    void drawDesktop();
    // MainBackground with the light shade as fill, unless Transparency is on.
    Attr backgroundAttr() const;
    void showBar();
    // The keys of the current state; true when the loop that read KEY must end.
    bool dispatch(int key);
    bool barCondition(BarCondition c) const;
    // Whether the open service's current area is the reply area.
    bool viewingReplies() const;
    // Whether the letters shown are those of the personal area.
    bool viewingPersonal() const;
    void onResize();
    // Hands the progress line to the mail core of mail_, or takes it back with DETACH.
    void attachProgress(bool detach);

    Options& store_;
    MailService* mail_;
    Help help_;
    ColorScheme colors_;
    std::unique_ptr<Screen> screen_;
    std::unique_ptr<Window> keyWindow_, mainWindow_, welcomeWindow_;
    std::unique_ptr<ServiceList> serviceList_;
    std::array<ListWindow*, STATE_COUNT> lists_{};
    std::array<StateView*, STATE_COUNT> views_{};
    BulletinShow* bulletins_ = nullptr;
    std::unique_ptr<ProgressLine> progress_;

    int currentState_ = STATE_NONE;
    int previousState_ = STATE_NONE;
    ListWindow* currentList_ = nullptr;
    int lastKey_ = 0;
    int pickedArea_ = -1;
    int loopFlags_ = 0;
    ClosingState closing_;
    bool beepPending_ = false;
    bool backToServices_ = false;
    bool exitNow_ = false;
    int exitState_ = STATE_NONE;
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
