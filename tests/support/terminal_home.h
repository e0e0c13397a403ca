// A private home for one run of the real tessa in tmux: the tessa.rc, the packet directory,
// zipped packets put there, and reading rows of a captured screen.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "tests/support/temp_dir.h"
#include "tests/support/tmux_session.h"

namespace tessa::test {

class TerminalHome {
  public:
    // Makes the empty home and temporary directories inside a fresh TempDir.
    TerminalHome();

    // Writes home/tessa.rc with the user name "Test User" and OPTIONS (whole "Name: value"
    // lines), and returns a session configuration of COLUMNS x LINES with TESSA, HOME, TEMP
    // and SHELL pointing into this home.
    TmuxSession::Config config(const std::string& options = "", int columns = 80,
                               int lines = 24) const;

    const TempDir& dir() const { return dir_; }
    // The home directory that TESSA names, and the packet directory tessa reads by default.
    std::filesystem::path home() const { return dir_ / "home"; }
    std::filesystem::path packetDirectory() const { return home() / "tessa" / "down"; }

    // Zips every file of the directory UNPACKED, without paths, with the real zip into the
    // packet directory as NAME. Fails the current test when zip fails.
    void zipPacket(const std::filesystem::path& unpacked, const std::string& name) const;

    // Whether the temporary directory tessa was given is empty (its work directory is gone).
    bool tempIsEmpty() const;

  private:
    TempDir dir_;
};

// Ends tessa from the service list: Esc, the quit question confirmed, then waits for the exit.
// Fails with the screen unless tessa ends with status 0.
testing::AssertionResult quitFromServiceList(TmuxSession& session);

// Waits until the service list's frame fills a screen of LINES rows: its corners in the first
// and last rows and the key bar ("Q: Quit Tessaron") in the row above the last. SHOWN, when
// given, receives the last screen read.
testing::AssertionResult waitForServiceFrame(TmuxSession& session, int lines,
                                             std::string* shown = nullptr);

// The name and bytes of every regular file directly in DIRECTORY.
std::map<std::string, std::string> filesIn(const std::filesystem::path& directory);

// Row ROW (from 0) of a captured SCREEN; empty past its end.
std::string screenRow(const std::string& screen, int row);
// The first row of SCREEN that holds TEXT; empty when none does.
std::string screenRowWith(const std::string& screen, const std::string& text);

}  // namespace tessa::test
