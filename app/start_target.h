// The command line of tessa: its flags, and the path it is asked to open at start.
#pragma once

#include <optional>
#include <span>
#include <string>

namespace tessa {

// What tessa opens at start instead of the service list.
struct StartTarget {
    enum Kind {
        None,       // the service list
        Packet,     // a packet file, unpacked and opened
        Mailbox,    // a Unix mailbox
        Directory,  // a message base or unpacked packet, else a directory of packets
    } kind = None;
    std::string path;  // absolute, without a trailing '/'
};

// What the arguments ask for.
struct CommandLine {
    enum Action { Run, Help, Version, UsageError } action = Run;
    StartTarget target;  // for Run; PATH not yet examined (kind Packet for a plain PATH)
};

// Reads ARGS (without the program name): nothing, --help, --version, PATH, or -f MAILBOX
// ("--" before a PATH that begins with '-'). Anything else is a usage error.
CommandLine parseCommandLine(std::span<const char* const> args);

// Looks at TARGET's path and settles its kind: a directory stays Directory; a regular file is a
// Mailbox when it was named with -f or begins with "From ", else a Packet. Makes the path
// absolute. Returns the reason it cannot be opened ("No such file or directory", "Not a
// regular file or directory") or nothing.
std::optional<std::string> examineTarget(StartTarget& target);

// The usage text of --help.
const char* usageText();

}  // namespace tessa
