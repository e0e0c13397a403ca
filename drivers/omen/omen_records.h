// Record layouts of OMEN packets: the system file, the control bytes of the newmsg file, and
// the reply header record.
#pragma once

#include <cstddef>

namespace tessa::omen {

// System file: a header with the system name as a length-prefixed string, then area records.
inline constexpr std::size_t SYSTEM_HEADER_SIZE = 41;
inline constexpr std::size_t SYSTEM_NAME_LENGTH_OFFSET = 0;
inline constexpr std::size_t SYSTEM_NAME_OFFSET = 1;
inline constexpr std::size_t SYSTEM_NAME_SIZE = 40;

inline constexpr std::size_t AREA_RECORD_SIZE = 20;
inline constexpr std::size_t AREA_NUMBER_LOW_OFFSET = 0;
inline constexpr std::size_t AREA_FLAGS_OFFSET = 1;
inline constexpr std::size_t AREA_NUMBER_HIGH_OFFSET = 2;
inline constexpr std::size_t AREA_NAME_LENGTH_OFFSET = 3;
inline constexpr std::size_t AREA_NAME_OFFSET = 4;
inline constexpr std::size_t AREA_NAME_SIZE = 16;

// Bits of an area record's flags byte.
inline constexpr int OMEN_AREA_WRITABLE = 0x01;
inline constexpr int OMEN_AREA_ADDRESS = 0x04;
inline constexpr int OMEN_AREA_NETMAIL = 0x10;
inline constexpr int OMEN_AREA_ALIAS = 0x20;
inline constexpr int OMEN_AREA_SELECTED = 0x40;

// Control bytes of the newmsg file: a header line starts with SOH, the text lies between STX
// and ETX.
inline constexpr char NEWMSG_SOH = '\x01';
inline constexpr char NEWMSG_STX = '\x02';
inline constexpr char NEWMSG_ETX = '\x03';
// Bytes between the end of a letter's second line and its subject.
inline constexpr std::size_t NEWMSG_SUBJECT_SKIP = 6;
// Lines of the newmsg, info and bnames files are read with a buffer of this size.
inline constexpr std::size_t OMEN_LINE_BUFFER = 256;

// Longest names and subjects of letters and replies.
inline constexpr int OMEN_NAME_MAX = 35;
inline constexpr int OMEN_SUBJECT_MAX = 72;
inline constexpr int OMEN_ALIAS_MAX = 20;

// Reply header record (the header file holds one per reply, little-endian numbers).
inline constexpr std::size_t REPLY_RECORD_SIZE = 150;
inline constexpr std::size_t REPLY_FLAGS_OFFSET = 0;
inline constexpr std::size_t REPLY_AREA_OFFSET = 1;
inline constexpr std::size_t REPLY_REPLYTO_LOW_OFFSET = 3;
inline constexpr std::size_t REPLY_TO_LENGTH_OFFSET = 5;
inline constexpr std::size_t REPLY_TO_OFFSET = 6;
inline constexpr std::size_t REPLY_TO_SIZE = 35;
inline constexpr std::size_t REPLY_SUBJECT_LENGTH_OFFSET = 41;
inline constexpr std::size_t REPLY_SUBJECT_OFFSET = 42;
inline constexpr std::size_t REPLY_SUBJECT_SIZE = 72;
inline constexpr std::size_t REPLY_ZONE_OFFSET = 114;
inline constexpr std::size_t REPLY_NET_OFFSET = 116;
inline constexpr std::size_t REPLY_NODE_OFFSET = 118;
inline constexpr std::size_t REPLY_NETMAIL_FLAGS_OFFSET = 120;
inline constexpr std::size_t REPLY_ALIAS_LENGTH_OFFSET = 121;
inline constexpr std::size_t REPLY_ALIAS_OFFSET = 122;
inline constexpr std::size_t REPLY_ALIAS_SIZE = 20;
inline constexpr std::size_t REPLY_REPLYTO_HIGH_OFFSET = 144;

// Bits of the reply flags byte.
inline constexpr int REPLY_FLAG_VALID = 0x01;
inline constexpr int REPLY_FLAG_PRIVATE = 0x10;
inline constexpr int REPLY_FLAG_ALIAS = 0x20;
// Bits that must be clear in a record read back.
inline constexpr int REPLY_FLAGS_RESERVED = 0x02 | 0x04 | 0x08 | 0x40 | 0x80;

// Bits of the reply netmail flags byte.
inline constexpr int REPLY_NET_KILL_SENT = 0x01;
inline constexpr int REPLY_NET_CRASH = 0x02;

// A reply packet holds at most this many replies (two-digit message file names).
inline constexpr int OMEN_MAX_REPLIES = 100;

}  // namespace tessa::omen
