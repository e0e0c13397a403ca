// Where a user's options file and data directory live: TESSA, a tessa.rc in HOME, or the XDG
// base directories.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace tessa {

// The base of the data directory (the option home) and the options file of a run.
struct UserFiles {
    std::string home;         // the data directory is "tessa" in here unless tessa.rc says else
    std::string optionsFile;  // the path of tessa.rc
    bool makeOptionsDirectory = false;  // the XDG directory of tessa.rc is made when missing
};

// Reads an environment variable: its text, or null when it is unset or empty.
using Environment = std::function<const char*(const char*)>;

// Where the files are, in this order: TESSA names the directory of both; else an existing
// $HOME/tessa.rc keeps its place and the data stay beside it in $HOME; else the XDG base
// directories: $XDG_CONFIG_HOME/tessa/tessa.rc and data under $XDG_DATA_HOME (a value that is
// not an absolute path counts as unset, giving ~/.config and ~/.local/share); without HOME,
// the start-up directory. One trailing '/' of each directory is removed. EXISTS tells whether a
// path names anything at all.
UserFiles locateUserFiles(const Environment& env, const std::string& startDirectory,
                          const std::function<bool(const std::string&)>& exists);

// The same with the process's environment and file system.
UserFiles locateUserFiles(const std::string& startDirectory);

// Makes sure PATH is a directory: each missing directory on the way is created with mode 0700,
// and CREATING is called once, with PATH, before the first is made. Nothing when PATH is a
// directory afterwards; else the system's reason ("Permission denied", "Not a directory").
std::optional<std::string> makeDirectories(const std::string& path,
                                           const std::function<void(const std::string&)>& creating);

}  // namespace tessa
