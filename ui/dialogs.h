// The short conversations with the user, as the lists and the closing questions call them.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace tessa {

// The answers of a yes/no question.
inline constexpr const char* YES_NO[] = {"Yes", "No"};

// Results of a line edit and of the input box.
enum EditResult : int { EDIT_ESCAPE = 0, EDIT_ENTER = 1, EDIT_UP = 2, EDIT_DOWN = 3 };

// The dialogs of the program. The interface provides them on the screen; tests provide scripted
// answers.
class Dialogs {
  public:
    virtual ~Dialogs() = default;
    // Asks MESSAGE with ANSWERS; answer i gives size - 1 - i, Esc gives -1 (so with YES_NO:
    // Yes 1, No 0).
    virtual int query(std::string_view message, std::span<const char* const> answers) = 0;
    int ask(std::string_view message) { return query(message, YES_NO); }
    // MESSAGE with "Ok"; afterwards the whole state is drawn again when REDRAWALL, else only
    // the window under the box.
    virtual void warning(std::string_view message, bool redrawAll) = 0;
    // MESSAGE for SECONDS seconds.
    virtual void info(std::string_view message, int seconds) = 0;
    // PROMPT with a line editor on TEXT (at most MAXLEN characters); returns an EditResult.
    // TEXT holds the edited text afterwards, also after Esc.
    virtual int inputBox(std::string_view prompt, std::string& text, int maxLen,
                         bool queryColours) = 0;
    // Draws the current state again. The letter view keeps its letter, position and read mark
    // whatever RESETVIEW says; a caller that changed the letter shows it afresh itself.
    virtual void redrawState(bool resetView) = 0;
};

// The program's dialogs; ends the program through fatalError when none are installed.
Dialogs& dialogs();

// Makes D the program's dialogs (null uninstalls) and returns the previous ones.
Dialogs* installDialogs(Dialogs* d);

}  // namespace tessa
