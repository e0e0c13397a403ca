// Record layouts of a Hudson message base and of the stored-message files of its replies.
#pragma once

#include <cstddef>

namespace tessa::hudson {

// Boards of a base: 1 to 200.
inline constexpr int BOARD_COUNT = 200;

// msginfo.bbs: one record.
inline constexpr std::size_t INFO_SIZE = 406;
inline constexpr std::size_t INFO_ACTIVE = 6;  // 200 two-byte counts, board b at (b-1) * 2

// msgidx.bbs: one record per header record.
inline constexpr std::size_t IDX_SIZE = 3;
inline constexpr std::size_t IDX_NUMBER = 0;  // 0xFFFF: deleted
inline constexpr std::size_t IDX_BOARD = 2;
inline constexpr unsigned IDX_DELETED = 0xFFFF;

// msghdr.bbs: one record per message. Strings are a length byte and their room.
inline constexpr std::size_t HDR_SIZE = 187;
inline constexpr std::size_t HDR_NUMBER = 0;
inline constexpr std::size_t HDR_REPLY_TO = 2;
inline constexpr std::size_t HDR_START_BLOCK = 8;
inline constexpr std::size_t HDR_BLOCK_COUNT = 10;
inline constexpr std::size_t HDR_ORIG_NET = 16;
inline constexpr std::size_t HDR_ORIG_NODE = 18;
inline constexpr std::size_t HDR_ORIG_ZONE = 21;
inline constexpr std::size_t HDR_MSG_ATTR = 24;
inline constexpr std::size_t HDR_NET_ATTR = 25;
inline constexpr std::size_t HDR_BOARD = 26;
inline constexpr std::size_t HDR_POST_TIME = 27;  // room 6: up to 5 characters
inline constexpr std::size_t HDR_POST_TIME_ROOM = 6;
inline constexpr std::size_t HDR_POST_DATE = 33;  // room 9: up to 8 characters
inline constexpr std::size_t HDR_POST_DATE_ROOM = 9;
inline constexpr std::size_t HDR_WHO_TO = 42;  // room 36
inline constexpr std::size_t HDR_WHO_FROM = 78;
inline constexpr std::size_t HDR_NAME_ROOM = 36;
inline constexpr std::size_t HDR_SUBJECT = 114;  // room 73
inline constexpr std::size_t HDR_SUBJECT_ROOM = 73;

// msgAttr bits.
inline constexpr unsigned MSG_DELETED = 0x01;
inline constexpr unsigned MSG_NETMAIL = 0x04;
inline constexpr unsigned MSG_PRIVATE = 0x08;
inline constexpr unsigned MSG_RECEIVED = 0x10;
inline constexpr unsigned MSG_UNMOVED_ECHO = 0x20;
inline constexpr unsigned MSG_LOCAL = 0x40;
// netAttr bits.
inline constexpr unsigned NET_KILL_SENT = 0x01;
inline constexpr unsigned NET_SENT = 0x02;
inline constexpr unsigned NET_FILE = 0x04;
inline constexpr unsigned NET_CRASH = 0x08;

// msgtxt.bbs: blocks of a length byte and 255 bytes of text.
inline constexpr std::size_t TXT_BLOCK = 256;
inline constexpr std::size_t TXT_ROOM = 255;

// lastread.bbs: records of 200 two-byte entries; only the first is used.
inline constexpr std::size_t LASTREAD_SIZE = BOARD_COUNT * 2;

// The stored-message header of a reply (written as it is into its message file).
inline constexpr std::size_t MSG_HEADER_SIZE = 190;
inline constexpr std::size_t MSG_FROM = 0;  // 36 bytes, NUL-terminated
inline constexpr std::size_t MSG_TO = 36;
inline constexpr std::size_t MSG_NAME_ROOM = 36;
inline constexpr std::size_t MSG_SUBJECT = 72;  // 72 bytes
inline constexpr std::size_t MSG_SUBJECT_ROOM = 72;
inline constexpr std::size_t MSG_DATE = 144;  // 20 bytes
inline constexpr std::size_t MSG_DATE_ROOM = 20;
inline constexpr std::size_t MSG_TIMES_READ = 164;
inline constexpr std::size_t MSG_DEST_NODE = 166;
inline constexpr std::size_t MSG_ORIG_NODE = 168;
inline constexpr std::size_t MSG_COST = 170;
inline constexpr std::size_t MSG_ORIG_NET = 172;
inline constexpr std::size_t MSG_DEST_NET = 174;
inline constexpr std::size_t MSG_DEST_ZONE = 176;
inline constexpr std::size_t MSG_ORIG_ZONE = 178;
inline constexpr std::size_t MSG_DEST_POINT = 180;
inline constexpr std::size_t MSG_ORIG_POINT = 182;
inline constexpr std::size_t MSG_REPLY_TO = 184;
inline constexpr std::size_t MSG_ATTRIBUTE = 186;
inline constexpr std::size_t MSG_NEXT_REPLY = 188;

}  // namespace tessa::hudson
