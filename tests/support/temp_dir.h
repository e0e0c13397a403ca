// A temporary directory for one test, removed with everything in it at the end.
#pragma once

#include <filesystem>
#include <string>

namespace tessa::test {

class TempDir {
  public:
    // Creates a fresh directory under $TMPDIR (or /tmp); aborts the test run on failure.
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Path of NAME inside the directory.
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

    // Writes BYTES to NAME inside the directory and returns its path.
    std::filesystem::path write(const std::string& name, const std::string& bytes) const;
    // Reads the whole file NAME (relative to the directory, or absolute).
    std::string read(const std::filesystem::path& name) const;

  private:
    std::filesystem::path path_;
};

}  // namespace tessa::test
