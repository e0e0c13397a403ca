// The line coding of BBBS text files: plain lines and lines compressed with a fixed prefix code.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace tessa::bbbs {

// The code tree: node N (223..443) has the children TREE[N - 223]; a child below 223 is a leaf
// for the character child + 32.
inline constexpr int TREE_FIRST_NODE = 223;
inline constexpr int TREE_ROOT = 443;
extern const std::array<std::array<std::uint16_t, 2>, 221> CODE_TREE;

// The characters coded in BITS (read from each byte's lowest bit upwards); bits after the last
// whole character are ignored.
std::string decodeBits(std::span<const std::uint8_t> bits);

// One stored line: LENGTH is its length byte, DATA its following bytes (plain below 0x80,
// coded from 0x80 on).
std::string decodeLine(std::uint8_t length, std::span<const std::uint8_t> data);

}  // namespace tessa::bbbs
