// Outside commands: shell quoting, command lines and running them through /bin/sh.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tessa {

// TEXT as one shell word: in single quotes, each ' written as '\''. Nothing inside is expanded.
std::string shellQuote(std::string_view text);

// COMMAND (the user's text from the options, left as written so that it may hold switches), then
// for each file-name argument one blank and the name quoted as one shell word ("./" in front of
// a name that begins with '-'). Nothing is cut.
std::string commandLine(std::string_view command, std::string_view argument);
std::string commandLine(std::string_view command,
                        std::initializer_list<std::string_view> arguments);

// Hooks of the interface around an outside command: BEGIN gets the command line (empty for the
// interactive shell) and hands the terminal to the command, END gets its status and, when that
// is not 0, the message to show (failureMessage: the command's name, its status and the last
// lines of its standard error), and takes the screen back.
struct CommandHooks {
    void (*begin)(const std::string& line);
    void (*end)(int status, const std::string& message);
};

// Registers the hooks runCommand calls; null pointers (the default) call nothing.
void setCommandHooks(CommandHooks hooks);

// Where runCommand captures the standard error of the commands it runs, so that nothing of it
// is written over the screen (a file in the work directory, made anew for each command); empty
// (the default) leaves it the program's own. The interactive shell always keeps it.
void setCommandErrorFile(const std::string& path);

// Runs LINE through /bin/sh -c, or, when LINE is empty, the interactive shell named by SHELL
// (else /bin/sh), and waits for it. The current directory is the same afterwards. Returns the
// exit status; 128 + the signal number when the command was killed; 127 when it could not be
// started (also when LINE is longer than the system takes as one argument).
int runCommand(const std::string& line);

// What runWatchedCommand returns for a command that its watch stopped.
inline constexpr int COMMAND_STOPPED = -1;

// Runs LINE through /bin/sh -c without handing the terminal over: the screen stays as it is,
// the command's standard input is /dev/null and its standard output and error go to the
// error file (setCommandErrorFile; else /dev/null), in a process group of its own. WATCH is
// called about every 20 ms while it runs; when it returns false the whole process group is
// ended (SIGTERM, and SIGKILL a second later) and the result is COMMAND_STOPPED, with
// lastCommandFailure "NAME was stopped.". Otherwise the result is runCommand's; a failure is
// handed to the END hook (the BEGIN hook is not called).
int runWatchedCommand(const std::string& line, const std::function<bool()>& watch);

// The message of the last command that runCommand or runWatchedCommand ran, when it failed (as the
// END hook got it); empty when it succeeded.
const std::string& lastCommandFailure();

// The interactive shell: runCommand of an empty line.
inline int runShell() {
    return runCommand(std::string());
}

// The text with which a generated shell script names the environment variable NAME:
// "${NAME}" in double quotes.
std::string envReference(std::string_view name);

}  // namespace tessa
