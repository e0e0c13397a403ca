// A private home for one run of the real tessa in tmux.
#include "tests/support/terminal_home.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include "tests/support/process.h"

namespace tessa::test {

namespace fs = std::filesystem;

// Prepares the directories and settings for a run of tessa and inspects what it shows and leaves
// behind. The constructor makes home and tmp, config points the environment at them, and zipPacket
// makes the packet directory when it is first needed. The free functions drive a session by
// waiting for a text before sending the next key, or pick rows out of a captured screen.
TerminalHome::TerminalHome() {
    fs::create_directories(home());
    fs::create_directories(dir_ / "tmp");
}

TmuxSession::Config TerminalHome::config(const std::string& options, int columns, int lines) const {
    // Each call replaces the file, so the options of the last call count.
    dir_.write("home/tessa.rc", "UserName: Test User\n" + options);
    TmuxSession::Config c;
    c.columns = columns;
    c.lines = lines;
    c.environment = {{"TESSA", home().string()},
                     {"HOME", home().string()},
                     {"TEMP", (dir_ / "tmp").string()},
                     {"SHELL", "/bin/sh"}};
    return c;
}

void TerminalHome::zipPacket(const fs::path& unpacked, const std::string& name) const {
    fs::create_directories(packetDirectory());
    const ProcessResult result =
        runProcess("cd " + shellQuote(unpacked.string()) + " && zip -j -q " +
                   shellQuote((packetDirectory() / name).string()) + " *");
    // A failed ASSERT leaves only this function; the calling test runs on unless it checks for the
    // failure.
    ASSERT_EQ(result.status, 0) << result.output;
}

bool TerminalHome::tempIsEmpty() const {
    return fs::is_empty(dir_ / "tmp");
}

testing::AssertionResult quitFromServiceList(TmuxSession& session) {
    if (testing::AssertionResult shown = session.waitFor("Services available"); !shown)
        return shown;
    // Esc is sent only once the list is on screen; sent earlier, it could reach tessa in another
    // state.
    session.sendKeys({"Escape"});
    if (testing::AssertionResult asked = session.waitFor("Do you really want to quit Tessaron?");
        !asked)
        return asked;
    session.sendKeys({"Enter"});
    const int status = session.waitForExit();
    if (status == 0) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "tessa ended with " << status << "\nscreen:\n"
                                       << session.screen();
}

testing::AssertionResult waitForServiceFrame(TmuxSession& session, int lines, std::string* shown) {
    return session.waitUntil(
        [lines](const std::string& screen) {
            // Rows count from 0: with 24 lines the bottom corners must be in row 23 and the key
            // bar in row 22, so a frame drawn for a smaller screen does not pass.
            const std::string last = screenRow(screen, lines - 1);
            return screenRow(screen, 0).find("\u2510") != std::string::npos &&
                   last.find("\u2514") != std::string::npos &&
                   last.find("\u2518") != std::string::npos &&
                   screenRow(screen, lines - 2).find("Q: Quit Tessaron") != std::string::npos;
        },
        "the service list's frame does not fill " + std::to_string(lines) + " rows", shown);
}

std::map<std::string, std::string> filesIn(const fs::path& directory) {
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path().filename().string()] =
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

std::string screenRow(const std::string& screen, int row) {
    std::istringstream in(screen);
    std::string line;
    // Row 2 needs three successful reads; a screen with fewer lines gives the empty string.
    for (int i = 0; i <= row; ++i)
        if (!std::getline(in, line)) return std::string();
    return line;
}

std::string screenRowWith(const std::string& screen, const std::string& text) {
    std::istringstream in(screen);
    for (std::string line; std::getline(in, line);)
        if (line.find(text) != std::string::npos) return line;
    return std::string();
}

}  // namespace tessa::test
