// Outside commands: shell quoting, command lines and running them through /bin/sh.
#include "app/commands.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/command_errors.h"

extern char** environ;

namespace tessa {
namespace {

CommandHooks hooks{nullptr, nullptr};
std::string errorFile;
std::string lastFailure;

// A failure message shows this many lines of what the command said; they fit a message box.
constexpr std::size_t kErrorLines = 6;
constexpr std::size_t kErrorWidth = 72;

// The kernel refuses a single argument longer than this (MAX_ARG_STRLEN).
constexpr std::size_t kMaxArgument = 32 * 4096 - 1;

// A watched command is looked at this often; a stopped one has this long to end before it is
// killed.
constexpr int kWatchMs = 20;
constexpr int kStopGraceMs = 1000;

// Starts ARGV[0] with the terminal signals at their defaults in the child, and its standard
// error into STDERRFILE unless that is empty; returns its pid or -1. A DETACHED child leaves
// the terminal alone: its standard input is /dev/null, its standard output goes where its
// standard error goes (/dev/null without STDERRFILE), and it leads a process group of its own.
pid_t spawn(const char* path, char* const argv[], const std::string& stderrFile = {},
            bool detached = false) {
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return -1;
    const std::string output = detached && stderrFile.empty() ? "/dev/null" : stderrFile;
    bool ok = true;
    if (!output.empty())
        ok = posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, output.c_str(),
                                              O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600) == 0;
    if (ok && detached)
        ok = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) ==
                 0 &&
             posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO) == 0;
    if (!ok) {
        posix_spawn_file_actions_destroy(&actions);
        return -1;
    }
    posix_spawnattr_t attr;
    if (posix_spawnattr_init(&attr) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return -1;
    }
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) sigaddset(&defaults, sig);
    sigset_t mask;
    sigemptyset(&mask);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &mask);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (detached) {
        posix_spawnattr_setpgroup(&attr, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attr, flags);
    pid_t pid = -1;
    if (posix_spawn(&pid, path, &actions, &attr, argv, environ) != 0) pid = -1;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The result of a wait status.
int exitStatus(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 127;
}

// Waits for PID as system() does: the terminal's interrupt and quit keys go to the command only.
int waitFor(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return 127;
    }
    return exitStatus(status);
}

// Whether PID has ended within about MS milliseconds of waiting. It is not reaped: while it is
// a zombie, the id of its process group stays taken.
bool endsWithin(pid_t pid, int ms) {
    for (int waited = 0;; waited += kWatchMs) {
        siginfo_t info{};
        const int rc = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
        if ((rc == 0 && info.si_pid == pid) || (rc < 0 && errno != EINTR)) return true;
        if (waited >= ms) return false;
        ::usleep(kWatchMs * 1000);
    }
}

int spawnAndWait(const std::string& line) {
    if (line.size() > kMaxArgument) return 127;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction oldInt, oldQuit;
    sigaction(SIGINT, &ignore, &oldInt);
    sigaction(SIGQUIT, &ignore, &oldQuit);

    pid_t pid = -1;
    if (line.empty()) {
        const char* shell = std::getenv("SHELL");
        if (shell && *shell) {
            char* argv[] = {const_cast<char*>(shell), nullptr};
            pid = spawn(shell, argv);
        }
        if (pid < 0) {
            char* argv[] = {const_cast<char*>("sh"), nullptr};
            pid = spawn("/bin/sh", argv);
        }
    } else {
        char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"),
                        const_cast<char*>(line.c_str()), nullptr};
        pid = spawn("/bin/sh", argv, errorFile);
    }
    int status = pid < 0 ? 127 : waitFor(pid);

    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    return status;
}

}  // namespace

std::string shellQuote(std::string_view text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += '\'';
    return quoted;
}

std::string commandLine(std::string_view command, std::string_view argument) {
    return commandLine(command, {argument});
}

std::string commandLine(std::string_view command,
                        std::initializer_list<std::string_view> arguments) {
    std::string line(command);
    for (std::string_view argument : arguments) {
        line += ' ';
        // A file name that begins with '-' would be read as a switch.
        line += shellQuote(argument.starts_with('-') ? "./" + std::string(argument)
                                                     : std::string(argument));
    }
    return line;
}

void setCommandHooks(CommandHooks newHooks) {
    hooks = newHooks;
}

int runCommand(const std::string& line) {
    std::error_code ec;
    std::filesystem::path directory = std::filesystem::current_path(ec);
    if (hooks.begin) hooks.begin(line);
    int status = spawnAndWait(line);
    // The command runs in a child of its own; what may have moved us is the interface's code
    // around it, so the directory is set back before the interface takes the screen again.
    if (!ec) std::filesystem::current_path(directory, ec);
    lastFailure.clear();
    if (status != 0) {
        std::vector<std::string> said;
        if (!line.empty() && !errorFile.empty())
            said = lastLinesOfFile(errorFile, kErrorLines, kErrorWidth);
        lastFailure = failureMessage(line, status, said, kErrorWidth);
    }
    if (hooks.end) hooks.end(status, lastFailure);
    return status;
}

int runWatchedCommand(const std::string& line, const std::function<bool()>& watch) {
    lastFailure.clear();
    if (line.empty() || line.size() > kMaxArgument) return 127;
    char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"),
                    const_cast<char*>(line.c_str()), nullptr};
    const pid_t pid = spawn("/bin/sh", argv, errorFile, true);
    if (pid < 0) return 127;
    bool stopped = false;
    while (!endsWithin(pid, 0)) {
        if (watch && !watch()) {
            stopped = true;
            ::kill(-pid, SIGTERM);
            endsWithin(pid, kStopGraceMs);
            // The shell and whatever it started (an archiver's own children too), also those
            // that outlived it: its zombie still holds the group's id.
            ::kill(-pid, SIGKILL);
            break;
        }
        ::usleep(kWatchMs * 1000);
    }
    const int status = waitFor(pid);
    if (stopped) {
        lastFailure = commandName(line) + " was stopped.";
        return COMMAND_STOPPED;
    }
    if (status != 0) {
        std::vector<std::string> said;
        if (!errorFile.empty()) said = lastLinesOfFile(errorFile, kErrorLines, kErrorWidth);
        lastFailure = failureMessage(line, status, said, kErrorWidth);
        if (hooks.end) hooks.end(status, lastFailure);
    }
    return status;
}

void setCommandErrorFile(const std::string& path) {
    errorFile = path;
}

const std::string& lastCommandFailure() {
    return lastFailure;
}

std::string envReference(std::string_view name) {
    std::string text = "\"${";
    text += name;
    text += "}\"";
    return text;
}

}  // namespace tessa
