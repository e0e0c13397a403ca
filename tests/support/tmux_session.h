// Runs the real tessa in a private tmux server for black-box screen tests.
#pragma once

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace tessa::test {

// One tessa in a detached tmux window of a given size, on a socket of its own. After tessa ends,
// the window keeps showing the terminal, then "[exit N]" with tessa's exit status and
// "[tty <flags>]" with the echo and icanon flags of the terminal as tessa left it.
class TmuxSession {
  public:
    struct Config {
        int columns = 80;
        int lines = 24;
        // Variables set for tessa (TESSA, TEMP, SHELL, ...); LANG=C.UTF-8 and TERM are added.
        std::vector<std::pair<std::string, std::string>> environment;
        // The program; TESSA_BINARY unless TESSA_TEST_BINARY is set in the test's environment.
        std::string program;
        // Starts the program from the prompt (SHELL_PROMPT) of an interactive sh with job
        // control, as a user does, instead of under sh -c. The window then shows the shell
        // after the program ends, and waitForExit cannot tell the status.
        bool interactiveShell = false;
    };

    static constexpr const char* SHELL_PROMPT = "tessa-shell$ ";

    explicit TmuxSession(const Config& config);
    // Kills the tmux server.
    ~TmuxSession();
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    // Sends tmux key names ("Escape", "F1", "M-d", "Enter", "q").
    void sendKeys(const std::vector<std::string>& keys);
    // Sends TEXT literally.
    void sendText(const std::string& text);
    // Changes the window size.
    void resize(int columns, int lines);
    // The process id of the window's first process (the shell that runs the program).
    int panePid() const;
    // The visible screen, one line per row.
    std::string screen() const;
    // The same with the colours and attributes as SGR escape sequences where they change.
    std::string styledScreen() const;

    // Polls the screen until TEXT appears (or, with PRESENT false, is gone); on time-out the
    // result fails and shows the screen.
    testing::AssertionResult waitFor(const std::string& text, bool present = true,
                                     std::chrono::milliseconds timeout = defaultTimeout());
    // Polls the screen until READY holds for it; on time-out the result fails with WHAT and the
    // screen. SHOWN, when given, receives the last screen read.
    testing::AssertionResult waitUntil(const std::function<bool(const std::string&)>& ready,
                                       const std::string& what, std::string* shown = nullptr,
                                       std::chrono::milliseconds timeout = defaultTimeout());
    // Polls until tessa has ended and returns its exit status (-1 on time-out).
    int waitForExit(std::chrono::milliseconds timeout = defaultTimeout());

    static std::chrono::milliseconds defaultTimeout() { return std::chrono::seconds(15); }

  private:
    std::string tmux(const std::string& arguments) const;

    std::string socket_;
};

}  // namespace tessa::test
