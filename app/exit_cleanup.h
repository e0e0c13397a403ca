// What every way out of the program undoes: the screen and the run's work directory.
#pragma once

#include <string>

namespace tessa {

// Registers RESTORE as the function that gives the terminal back (ends curses); null removes it.
// The interface registers it while the screen belongs to curses.
void setScreenRestorer(void (*restore)());

// Calls the registered screen restorer, if any, and forgets it, so it runs at most once.
void restoreScreen();

// Registers PATH as the run's work directory, removed on any way out of the program; an empty
// path forgets it. Ends the program with "Path too long." when PATH exceeds 4095 characters.
void registerWorkDirectory(const std::string& path);

// Removes the registered work directory with everything in it (links are never followed) and
// forgets it. Async-signal-safe.
void removeRegisteredWorkDirectory();

// Installs handlers for SIGINT, SIGTERM and SIGHUP (a signal that is ignored stays ignored): the
// screen is restored, the work directory removed, and the program ends by the same signal.
void installSignalCleanup();

}  // namespace tessa
