// File reading helpers of the QWK driver pair.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace tessa::qwk {

// The whole content of FILE from its current position; nothing on a read error or when the
// file holds more than LIMIT bytes.
std::optional<std::string> readWhole(std::FILE* file, std::size_t limit);

// Reads up to SIZE bytes of the file FD at OFFSET into OUT; fewer at the end of the file.
// False on a read error.
bool readAt(int fd, std::uint64_t offset, std::size_t size, std::string& out);

}  // namespace tessa::qwk
