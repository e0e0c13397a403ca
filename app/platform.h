// The platform's name, the version text and the start-directory guard.
#pragma once

#include <ctime>
#include <string>

namespace tessa {

// The name of the platform in the version text: "Linux".
const char* platformName();

// The version text of the program (at most 40 characters): "Tessaron 1.2" when OMITSYSTEM,
// else "Tessaron/Linux 1.2".
std::string versionText(bool omitSystem);

// Records the calendar time at which the run started; main calls it once.
void recordStartTime();

// The calendar time recorded by recordStartTime (the clock's "ELAPSED" mode counts from it).
std::time_t startTime();

// Holds the directory that was current when it was made and changes back to it when it is
// destroyed. Its constructor also makes a failed allocation end the program with
// "Out of memory."; "Path too long." when the current directory cannot be read.
class StartDirectory {
  public:
    StartDirectory();
    ~StartDirectory();
    StartDirectory(const StartDirectory&) = delete;
    StartDirectory& operator=(const StartDirectory&) = delete;

    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

}  // namespace tessa
