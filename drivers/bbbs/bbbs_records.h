// Record layouts of a BBBS message base.
#pragma once

#include <cstddef>

namespace tessa::bbbs {

// areacfg4.dat: a header holding the area count, then one record per area.
inline constexpr std::size_t CFG_HEADER_SIZE = 16;
inline constexpr std::size_t CFG_RECORD_SIZE = 320;
inline constexpr std::size_t CFG_FLAGS = 4;
inline constexpr std::size_t CFG_NAME = 8;
inline constexpr std::size_t CFG_NAME_ROOM = 144;
inline constexpr std::size_t CFG_INTERNET = 224;

// Area record flags, and the flag the driver adds for an Internet area.
inline constexpr unsigned AREA_BIT_FIDO_NETMAIL = 0x8;  // bit 3
inline constexpr unsigned AREA_BIT_NETMAIL = 0x10;      // bit 4
inline constexpr unsigned AREA_BIT_PRIVATE = 0x20;      // bit 5
inline constexpr unsigned AREA_BIT_ALIAS = 0x800;       // bit 11
inline constexpr unsigned AREA_BIT_INTERNET = 0x8000;   // bit 15

// Index record of an area's "%08x.dat": one per letter.
inline constexpr std::size_t IDX_SIZE = 268;
inline constexpr std::size_t IDX_NUMBER = 0;
inline constexpr std::size_t IDX_FROM = 4;
inline constexpr std::size_t IDX_TO = 76;
inline constexpr std::size_t IDX_NAME_ROOM = 72;
inline constexpr std::size_t IDX_SUBJECT = 148;
inline constexpr std::size_t IDX_SUBJECT_ROOM = 80;
inline constexpr std::size_t IDX_LINES = 228;
inline constexpr std::size_t IDX_TEXT_OFFSET = 232;
inline constexpr std::size_t IDX_DATE = 236;
inline constexpr std::size_t IDX_REPLY_TO = 240;
inline constexpr std::size_t IDX_FLAGS = 254;
inline constexpr std::size_t IDX_ZONE = 256;
inline constexpr std::size_t IDX_NET = 258;
inline constexpr std::size_t IDX_NODE = 260;
inline constexpr std::size_t IDX_POINT = 262;

// Letter flags.
inline constexpr unsigned LETTER_MARKED = 0x1;
inline constexpr unsigned LETTER_PRIVATE = 0x4;
inline constexpr unsigned LETTER_RECEIVED = 0x10;
inline constexpr unsigned LETTER_KLUDGES = 0x20;

// areausr4.dat: per user one entry of 8 bytes per area; the first 4 are the last-read number.
inline constexpr std::size_t USR_ENTRY_SIZE = 8;

}  // namespace tessa::bbbs
