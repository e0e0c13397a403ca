// Dialogs that answer from a script and record what was asked, for tests without a terminal.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "ui/dialogs.h"

namespace tessa::test {

class ScriptedDialogs : public Dialogs {
  public:
    // Answers given in order to query (as its result) and to inputBox (text and result).
    std::deque<int> queryAnswers;
    struct Input {
        std::string text;
        int result;
    };
    std::deque<Input> inputs;
    // Everything shown, in order: "query:<text>", "warning:<text>", "info:<text>",
    // "input:<prompt>".
    std::vector<std::string> shown;

    int query(std::string_view message, std::span<const char* const>) override {
        shown.push_back("query:" + std::string(message));
        if (queryAnswers.empty()) return -1;
        const int a = queryAnswers.front();
        queryAnswers.pop_front();
        return a;
    }
    void warning(std::string_view message, bool) override {
        shown.push_back("warning:" + std::string(message));
    }
    void info(std::string_view message, int) override {
        shown.push_back("info:" + std::string(message));
    }
    int inputBox(std::string_view prompt, std::string& text, int, bool) override {
        shown.push_back("input:" + std::string(prompt));
        if (inputs.empty()) return EDIT_ESCAPE;
        Input in = inputs.front();
        inputs.pop_front();
        text = in.text;
        return in.result;
    }
    void redrawState(bool) override {}
};

// Installs D as the program's dialogs for the lifetime of the guard.
class DialogsGuard {
  public:
    explicit DialogsGuard(Dialogs& d) : old_(installDialogs(&d)) {}
    ~DialogsGuard() { installDialogs(old_); }

  private:
    Dialogs* old_;
};

}  // namespace tessa::test
