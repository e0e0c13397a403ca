// Reading the drivers' packet and base files into memory: whole files with a size limit,
// records at an offset, and byte views of what was read for the parse functions; writing a
// record back in place.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tessa {

// Longest packet or reply file the drivers read into memory at once.
inline constexpr std::size_t MAX_FILE_BYTES = std::size_t{64} << 20;

// The rest of FILE; nothing on a read error or when it holds more than LIMIT bytes.
std::optional<std::string> readWhole(std::FILE* file, std::size_t limit = MAX_FILE_BYTES);

// Up to SIZE bytes at OFFSET of FILE, without moving its position; fewer at its end, none on a
// read error.
std::string readAt(std::FILE* file, long offset, std::size_t size);

// Writes BYTES at OFFSET of FILE in one write and flushes them to the disk; false when either
// fails (a short write included).
bool writeAt(std::FILE* file, long offset, std::string_view bytes);

// The bytes of TEXT, for the parse functions; valid as long as TEXT is.
inline std::span<const std::byte> bytesOf(std::string_view text) {
    return std::as_bytes(std::span<const char>(text.data(), text.size()));
}

}  // namespace tessa
