// The command line of tessa and the path it opens at start.
#include "app/start_target.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "app/paths.h"

namespace tessa {

// Turns the arguments into an action and a target, then checks that target against the file
// system. parseCommandLine touches no files, so its path is still as typed and its Packet kind
// provisional. examineTarget must follow before the target is used: it rewrites the same object,
// first the path and then the kind, and a returned text means the target cannot be opened.
const char* usageText() {
    return "Usage: tessa [PATH | -f MAILBOX]\n"
           "       tessa --help | --version\n"
           "Full-screen offline mail reader. Without arguments it opens the service list.\n"
           "PATH opens at once: a packet, a mailbox, a Hudson or BBBS message base directory,\n"
           "or a directory of packets shown as the packet list; leaving it ends tessa.\n"
           "-f MAILBOX opens MAILBOX as a Unix mailbox.\n";
}

CommandLine parseCommandLine(std::span<const char* const> args) {
    CommandLine line;
    if (args.empty()) return line;
    std::string_view first = args[0];
    if (args.size() == 1) {
        if (first == "--help") {
            line.action = CommandLine::Help;
        } else if (first == "--version") {
            line.action = CommandLine::Version;
        } else if (!first.empty() && first[0] != '-') {
            line.target = {StartTarget::Packet, std::string(first)};
        } else {
            line.action = CommandLine::UsageError;
        }
        return line;
    }
    // With "--" even "-x" is taken as a path; an empty second argument falls through to the usage
    // error.
    if (args.size() == 2 && (first == "-f" || first == "--") && *args[1]) {
        line.target = {first == "-f" ? StartTarget::Mailbox : StartTarget::Packet, args[1]};
        return line;
    }
    line.action = CommandLine::UsageError;
    return line;
}

std::optional<std::string> examineTarget(StartTarget& target) {
    if (target.kind == StartTarget::None) return std::nullopt;
    struct stat st;
    if (stat(target.path.c_str(), &st) != 0) return std::string(std::strerror(errno));
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(target.path, ec);
    if (ec) return ec.message();
    target.path = absolute.lexically_normal().string();
    // The root "/" is spared, since stripping it would leave an empty path.
    if (target.path.size() > 1) target.path = stripTrailingSeparator(target.path);
    if (S_ISDIR(st.st_mode)) {
        if (target.kind == StartTarget::Mailbox) return std::string(std::strerror(EISDIR));
        target.kind = StartTarget::Directory;
        // Listing a directory needs read permission, reaching its entries needs search permission.
        if (access(target.path.c_str(), R_OK | X_OK) != 0) return std::string(std::strerror(errno));
        return std::nullopt;
    }
    // Checked before the open below, which could block on a FIFO without a writer.
    if (!S_ISREG(st.st_mode)) return std::string("Not a regular file or directory");
    // Opened even for a target named with -f, so that an unreadable file is reported here.
    int fd = open(target.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::string(std::strerror(errno));
    char head[5] = {};
    ssize_t n = read(fd, head, sizeof head);
    close(fd);
    // Fewer than five bytes read, as from an empty file, means Packet.
    if (target.kind != StartTarget::Mailbox)
        target.kind = n == 5 && std::memcmp(head, "From ", 5) == 0 ? StartTarget::Mailbox
                                                                   : StartTarget::Packet;
    return std::nullopt;
}

}  // namespace tessa
