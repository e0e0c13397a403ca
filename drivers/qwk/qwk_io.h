// Positioned reads of the QWK driver pair through a file descriptor.
#pragma once

#include <cstdint>
#include <string>

namespace tessa::qwk {

// Reads up to SIZE bytes of the file FD at OFFSET into OUT; fewer at the end of the file.
// False on a read error.
bool readAt(int fd, std::uint64_t offset, std::size_t size, std::string& out);

}  // namespace tessa::qwk
