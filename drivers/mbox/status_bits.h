// The read-status bits that a mailbox's Status and X-Status lines carry.
#pragma once

namespace tessa::mbox {

inline constexpr int kStatusRead = 0x1;
inline constexpr int kStatusReplied = 0x2;
inline constexpr int kStatusMarked = 0xF00;

}  // namespace tessa::mbox
