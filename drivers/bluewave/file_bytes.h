// Whole-file reads with a size limit for the Blue Wave driver pair.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>

namespace tessa::bluewave {

// Longest packet or reply file the drivers read into memory.
inline constexpr std::size_t MAX_FILE_BYTES = std::size_t{64} << 20;

// The rest of FILE; nothing on a read error or when it holds more than LIMIT bytes.
std::optional<std::string> readWhole(std::FILE* file, std::size_t limit = MAX_FILE_BYTES);

}  // namespace tessa::bluewave
