// Keeps the current directory across an operation that works in another one.
#pragma once

namespace tessa {

// Remembers the current directory when made and returns to it when destroyed (also when it
// has been renamed meanwhile, since it is held open).
class DirectoryGuard {
  public:
    DirectoryGuard();
    ~DirectoryGuard();
    DirectoryGuard(const DirectoryGuard&) = delete;
    DirectoryGuard& operator=(const DirectoryGuard&) = delete;

  private:
    int fd_;
};

}  // namespace tessa
