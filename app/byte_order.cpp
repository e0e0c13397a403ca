// Little- and big-endian readers and writers for binary records, and the MBF number reader.
#include "app/byte_order.h"

#include "app/fatal_error.h"

namespace tessa {
namespace {

void checkField(std::size_t size, std::size_t offset, std::size_t width) {
    // The order of the two tests matters: once offset is known not to exceed size, the unsigned
    // subtraction cannot wrap, and no sum of offset and width is formed that could overflow. With
    // size 6 and width 4, offset 2 passes and offset 4 fails, since only 2 bytes remain.
    if (offset > size || size - offset < width) fatalError("Record field out of bounds.");
}

// Widens to unsigned 32 bits so that a shift by 24 keeps the top bit without touching a sign. The
// index is not checked here, so callers run checkField first.
std::uint32_t byteAt(std::span<const std::byte> bytes, std::size_t i) {
    return std::to_integer<std::uint32_t>(bytes[i]);
}

}  // namespace

std::uint8_t readU8(std::span<const std::byte> bytes, std::size_t offset) {
    checkField(bytes.size(), offset, 1);
    return static_cast<std::uint8_t>(byteAt(bytes, offset));
}

std::uint16_t readU16LE(std::span<const std::byte> bytes, std::size_t offset) {
    checkField(bytes.size(), offset, 2);
    return static_cast<std::uint16_t>(byteAt(bytes, offset) | byteAt(bytes, offset + 1) << 8);
}

std::uint32_t readU32LE(std::span<const std::byte> bytes, std::size_t offset) {
    checkField(bytes.size(), offset, 4);
    return byteAt(bytes, offset) | byteAt(bytes, offset + 1) << 8 |
           byteAt(bytes, offset + 2) << 16 | byteAt(bytes, offset + 3) << 24;
}

std::uint32_t readU32BE(std::span<const std::byte> bytes, std::size_t offset) {
    checkField(bytes.size(), offset, 4);
    return byteAt(bytes, offset) << 24 | byteAt(bytes, offset + 1) << 16 |
           byteAt(bytes, offset + 2) << 8 | byteAt(bytes, offset + 3);
}

void writeU16LE(std::span<std::byte> bytes, std::size_t offset, std::uint16_t value) {
    checkField(bytes.size(), offset, 2);
    bytes[offset] = static_cast<std::byte>(value & 0xFF);
    bytes[offset + 1] = static_cast<std::byte>(value >> 8);
}

void writeU32LE(std::span<std::byte> bytes, std::size_t offset, std::uint32_t value) {
    checkField(bytes.size(), offset, 4);
    // The cast keeps the low 8 bits of each shifted value, so 0x12345678 is stored as 78 56 34 12.
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::byte>(value >> (8 * i));
}

void writeU32BE(std::span<std::byte> bytes, std::size_t offset, std::uint32_t value) {
    checkField(bytes.size(), offset, 4);
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::byte>(value >> (24 - 8 * i));
}

std::uint32_t readMbfInteger(std::span<const std::byte> bytes, std::size_t offset) {
    checkField(bytes.size(), offset, 4);
    std::uint32_t exponent = byteAt(bytes, offset + 3);
    if (exponent == 0) return 0;
    // The top bit of the third byte holds the sign, and the implied leading one takes its place.
    // Bytes 00 00 20 84 give mantissa 0xA00000 and exponent 132; 24 - 132 is 20 modulo 32, and
    // 0xA00000 >> 20 is 10.
    std::uint32_t mantissa = byteAt(bytes, offset) | byteAt(bytes, offset + 1) << 8 |
                             (byteAt(bytes, offset + 2) & 0x7F) << 16 | 0x800000;
    // Unsigned arithmetic makes (24 - exponent) mod 32 well defined for every exponent byte.
    return mantissa >> ((24u - exponent) & 31u);
}

}  // namespace tessa
