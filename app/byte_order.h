// Little- and big-endian readers and writers for binary records, and the MBF number reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace tessa {

// Each reader takes the record and the offset of the field in it. A field that does not lie
// inside the record is a broken invariant of the caller (which checks sizes first) and ends the
// program with "Record field out of bounds.".
std::uint8_t readU8(std::span<const std::byte> bytes, std::size_t offset = 0);
std::uint16_t readU16LE(std::span<const std::byte> bytes, std::size_t offset = 0);
std::uint32_t readU32LE(std::span<const std::byte> bytes, std::size_t offset = 0);
std::uint32_t readU32BE(std::span<const std::byte> bytes, std::size_t offset = 0);

// The same over a text buffer (a record read into a std::string).
inline std::span<const std::byte> asBytes(std::string_view text) {
    return std::as_bytes(std::span<const char>(text.data(), text.size()));
}
inline std::uint16_t readU16LE(std::string_view bytes, std::size_t offset = 0) {
    return readU16LE(asBytes(bytes), offset);
}
inline std::uint32_t readU32LE(std::string_view bytes, std::size_t offset = 0) {
    return readU32LE(asBytes(bytes), offset);
}
inline std::uint32_t readU32BE(std::string_view bytes, std::size_t offset = 0) {
    return readU32BE(asBytes(bytes), offset);
}

// The inverse writers; the same rule for fields outside the record.
void writeU16LE(std::span<std::byte> bytes, std::size_t offset, std::uint16_t value);
void writeU32LE(std::span<std::byte> bytes, std::size_t offset, std::uint32_t value);
void writeU32BE(std::span<std::byte> bytes, std::size_t offset, std::uint32_t value);

// The integer value of the 4-byte Microsoft Binary Format single-precision number at OFFSET:
// the 24-bit mantissa (bit 23 forced to 1, the sign ignored) shifted right by
// ((24 - exponent) mod 32) bits; 0 when the exponent byte is 0.
std::uint32_t readMbfInteger(std::span<const std::byte> bytes, std::size_t offset = 0);

}  // namespace tessa
