// A new version of a file, written under a hidden temporary name beside it and renamed over it.
#pragma once

#include <string>
#include <string_view>

namespace tessa {

// Writes the new content of TARGET under a unique hidden name in TARGET's directory (listings
// leave out names beginning with "."), so that the old file stays until the new one is complete.
// Destroying it without a successful commit removes the temporary file.
class ReplacementFile {
  public:
    // Creates the temporary file (mode 0600, then TARGET's mode when TARGET exists, else 0666
    // less the umask). ok() tells whether that worked.
    explicit ReplacementFile(std::string target);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    bool ok() const { return fd_ >= 0; }
    // The temporary file's path, for writers that open it themselves (in append mode).
    const std::string& temporaryPath() const { return temporary_; }

    // Writes all of BYTES; false on any error, after which commit fails.
    bool write(std::string_view bytes);

    // Flushes the content to disk, closes the file and renames it over the target. False when
    // any step or any earlier write failed; the temporary file is then removed and the target
    // is left as it was.
    bool commit();

  private:
    std::string target_;
    std::string temporary_;
    int fd_ = -1;
    bool failed_ = false;
};

}  // namespace tessa
