// Runs a piece of a test in a child process whose files cannot grow past a size, so that writes
// fail as on a full disk (also for root, whom permissions do not stop).
#pragma once

#include <cstddef>
#include <functional>

namespace tessa::test {

// Forks; the child ignores SIGXFSZ, limits file sizes to LIMIT bytes and exits with BODY's
// result. Returns that exit status, or -1 when the child did not exit normally.
int withFileSizeLimit(std::size_t limit, const std::function<int()>& body);

}  // namespace tessa::test
