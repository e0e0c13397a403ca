// A complete mail environment for driver tests: a temporary home with the packet, reply, inf,
// save and work directories, an installed options store, and a MailManager over the program's
// table of formats.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "app/options.h"

#include "core/mail_manager.h"

#include "tests/support/temp_dir.h"

namespace tessa::test {

class MailEnvironment {
  public:
    // Makes the directories, fills their options and installs the store; the current
    // directory is restored on destruction.
    MailEnvironment();
    ~MailEnvironment();
    MailEnvironment(const MailEnvironment&) = delete;
    MailEnvironment& operator=(const MailEnvironment&) = delete;

    Options& options() { return options_; }
    const TempDir& dir() const { return dir_; }
    // Path of the directory NAME ("packet", "reply", "inf", "save", "work", "downwork",
    // "upwork", "infwork") or of any other entry of the home.
    std::filesystem::path path(const std::string& name) const { return dir_ / name; }

    // The manager, made on first use with the program's table of formats.
    MailManager& mgr();
    // Closes the service and deletes the manager, as the program does at its end; the next
    // mgr() starts a new run with the same directories (the work directories emptied).
    void restart();

  private:
    TempDir dir_;
    Options options_;
    Options* previous_ = nullptr;
    std::filesystem::path start_;
    std::unique_ptr<MailManager> mgr_;
};

}  // namespace tessa::test
