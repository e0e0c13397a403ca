// Keeps the current directory across an operation that works in another one.
#pragma once

namespace tessa {

// Remembers the current directory when made and returns to it when destroyed (also when it
// has been renamed meanwhile, since it is held open), unless told to stay.
class DirectoryGuard {
  public:
    DirectoryGuard();
    ~DirectoryGuard();
    DirectoryGuard(const DirectoryGuard&) = delete;
    DirectoryGuard& operator=(const DirectoryGuard&) = delete;

    // The directory that is current now stays current: the guard no longer returns.
    void stay();

  private:
    int fd_;
};

}  // namespace tessa
