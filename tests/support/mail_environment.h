// A complete mail environment for driver tests: a temporary home with the packet, reply, inf,
// save and work directories, an installed options store, and a MailManager over a table of
// formats (the program's, or a test's own).
#pragma once

#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "app/options.h"

#include "core/area_list.h"
#include "core/driver_set.h"
#include "core/letter_list.h"
#include "core/mail_manager.h"

#include "tests/support/temp_dir.h"

namespace tessa::test {

class MailEnvironment {
  public:
    // Makes the directories, fills their options and installs the store; the current
    // directory is restored on destruction. The manager uses FORMATS, which must outlive the
    // environment; by default the program's table.
    MailEnvironment();
    explicit MailEnvironment(std::span<const FormatEntry> formats);
    ~MailEnvironment();
    MailEnvironment(const MailEnvironment&) = delete;
    MailEnvironment& operator=(const MailEnvironment&) = delete;

    Options& options() { return options_; }
    const TempDir& dir() const { return dir_; }
    // Path of the directory NAME ("packet", "reply", "inf", "save", "work", "downwork",
    // "upwork", "infwork") or of any other entry of the home.
    std::filesystem::path path(const std::string& name) const;

    // The manager, made on first use with the table of formats.
    MailManager& mgr();
    // The area list of the open service; the manager must have opened one.
    AreaList& areas() { return *mgr().areaList(); }
    // Makes AREA (a global area number) the current one and opens its letter list.
    std::unique_ptr<LetterList> letters(int area);
    // Writes TEXT as the file NAME of the work directory, as letter composition leaves a
    // reply's text there; returns its path.
    std::string writeWorkFile(const std::string& name, const std::string& text) const;
    // Closes the service and deletes the manager, as the program does at its end; the next
    // mgr() starts a new run with the same directories (the work directories emptied).
    void restart();

  private:
    TempDir dir_;
    std::span<const FormatEntry> formats_;
    Options options_;
    Options* previous_ = nullptr;
    std::filesystem::path start_;
    std::unique_ptr<MailManager> mgr_;
};

}  // namespace tessa::test
