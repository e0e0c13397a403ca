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

// Starts ARGV[0] with the terminal signals at their defaults in the child, and its standard
// error into STDERRFILE unless that is empty; returns its pid or -1.
pid_t spawn(const char* path, char* const argv[], const std::string& stderrFile = {}) {
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return -1;
    if (!stderrFile.empty() &&
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600) != 0) {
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
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    if (posix_spawn(&pid, path, &actions, &attr, argv, environ) != 0) pid = -1;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits for PID as system() does: the terminal's interrupt and quit keys go to the command only.
int waitFor(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return 127;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 127;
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
