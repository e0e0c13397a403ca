// Removal of a directory tree that never follows symbolic links.
#pragma once

namespace tessa {

// Removes PATH with everything below it. Symbolic links are removed, never followed, and
// directories on another file system (mount points) are left alone. Unreadable directories that
// the user owns are made accessible first. Returns true when PATH no longer exists.
// Uses only async-signal-safe system calls, so a signal handler may call it.
bool removeTree(const char* path);

}  // namespace tessa
