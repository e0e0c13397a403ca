// Runs the real tessa in a private tmux server for black-box screen tests.
#include "tests/support/tmux_session.h"

#include <atomic>
#include <cstdlib>
#include <regex>
#include <thread>
#include <unistd.h>

#include "tests/support/process.h"

namespace tessa::test {
namespace {

// Each session talks to its own tmux server by running tmux command lines: the constructor starts
// a detached session, the send methods feed it keys, and the screen methods capture its pane as
// text. Nothing signals a change, so waitFor and waitForExit rest on waitUntil, which captures the
// screen repeatedly until a predicate holds or time runs out. Sending keys does not wait for their
// effect, so a test waits for the expected screen before going on.
std::atomic<int> sessionCounter{0};

constexpr auto kPollInterval = std::chrono::milliseconds(25);

}  // namespace

TmuxSession::TmuxSession(const Config& config) {
    // The process id keeps parallel test processes apart, the counter the sessions within one
    // process: process 4711 names its first socket tessa-test-4711-1.
    socket_ = "tessa-test-" + std::to_string(getpid()) + "-" + std::to_string(++sessionCounter);
    std::string program = config.program;
    if (program.empty()) {
        const char* override = std::getenv("TESSA_TEST_BINARY");
        // A variable that is set but empty counts as unset.
        program = override && *override ? override : TESSA_BINARY;
    }
    std::string env = "env LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM=tmux-256color";
    for (const auto& [name, value] : config.environment)
        env += " " + name + "=" + shellQuote(value);
    if (config.interactiveShell) {
        // The inner quoting keeps the prompt's trailing blank; the outer makes the whole command
        // one tmux argument.
        tmux("-f /dev/null new-session -d -s tessa -x " + std::to_string(config.columns) + " -y " +
             std::to_string(config.lines) + " " +
             shellQuote(env + " PS1=" + shellQuote(SHELL_PROMPT) + " sh -i"));
        tmux("set-option -g status off");
        sendText(shellQuote(program));
        sendKeys({"Enter"});
        return;
    }
    // After tessa the shell reports its status and the terminal flags it left behind, then
    // keeps the window open for the test to read.
    const std::string script =
        env + " " + shellQuote(program) +
        "; echo \"[exit $?]\"; echo \"[tty $(stty -a | tr ' ;' '\\n\\n' | grep -x -e echo -e "
        "-echo -e icanon -e -icanon | sort | tr '\\n' ' ')]\"; exec sleep 600";
    // The script is quoted twice because two shells unwrap it before sh -c receives it as one
    // argument.
    tmux("-f /dev/null new-session -d -s tessa -x " + std::to_string(config.columns) + " -y " +
         std::to_string(config.lines) + " " + shellQuote("sh -c " + shellQuote(script)));
    tmux("set-option -g status off");
}

TmuxSession::~TmuxSession() {
    tmux("kill-server");
}

std::string TmuxSession::tmux(const std::string& arguments) const {
    return runProcess("tmux -L " + shellQuote(socket_) + " " + arguments).output;
}

void TmuxSession::sendKeys(const std::vector<std::string>& keys) {
    std::string line = "send-keys -t tessa";
    for (const std::string& k : keys) line += " " + shellQuote(k);
    tmux(line);
}

void TmuxSession::sendText(const std::string& text) {
    // With -l, "Enter" is typed as five letters instead of pressing the key.
    tmux("send-keys -t tessa -l " + shellQuote(text));
}

void TmuxSession::resize(int columns, int lines) {
    tmux("resize-window -t tessa -x " + std::to_string(columns) + " -y " + std::to_string(lines));
}

int TmuxSession::panePid() const {
    const std::string out = tmux("display-message -p -t tessa '#{pane_pid}'");
    return out.empty() ? -1 : std::atoi(out.c_str());
}

std::string TmuxSession::screen() const {
    return tmux("capture-pane -p -t tessa");
}

std::string TmuxSession::styledScreen() const {
    return tmux("capture-pane -p -e -t tessa");
}

testing::AssertionResult TmuxSession::waitFor(const std::string& text, bool present,
                                              std::chrono::milliseconds timeout) {
    return waitUntil(
        [&](const std::string& shown) {
            // With present false this already holds if the text has not appeared yet, so wait for
            // it to appear first.
            return (shown.find(text) != std::string::npos) == present;
        },
        (present ? "never appeared: \"" : "never went: \"") + text + "\"", nullptr, timeout);
}

testing::AssertionResult TmuxSession::waitUntil(
    const std::function<bool(const std::string&)>& ready, const std::string& what,
    std::string* shown, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    std::string last;
    bool done = false;
    for (;;) {
        last = screen();
        // The predicate is tested before the clock, so even a zero timeout gets one look at the
        // screen.
        if ((done = ready(last)) || std::chrono::steady_clock::now() > end) break;
        std::this_thread::sleep_for(kPollInterval);
    }
    if (shown) *shown = last;
    if (done) return testing::AssertionSuccess();
    return testing::AssertionFailure() << what << "\nscreen:\n" << last;
}

int TmuxSession::waitForExit(std::chrono::milliseconds timeout) {
    if (!waitFor("[exit ", true, timeout)) return -1;
    std::smatch m;
    const std::string s = screen();
    static const std::regex exitLine(R"(\[exit (\d+)\])");
    // "[exit 3]" gives 3.
    return std::regex_search(s, m, exitLine) ? std::stoi(m[1]) : -1;
}

}  // namespace tessa::test
