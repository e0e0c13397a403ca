// Record layouts of QWK packets and reply packets: 128-byte blocks, header fields, index records.
#pragma once

#include <cstddef>

namespace tessa::qwk {

// messages.dat and the reply .msg file are made of blocks of this size; block 0 is a banner
// (packets) or the BBS id (replies), then every letter is a header block and its text blocks.
inline constexpr std::size_t BLOCK_SIZE = 128;

// Header block fields: offset and size.
inline constexpr std::size_t HDR_STATUS = 0;  // '*' or '+' private; 0x00 or 0xFF an empty block
inline constexpr std::size_t HDR_NUMBER = 1;  // message number (replies: conference number)
inline constexpr std::size_t HDR_NUMBER_SIZE = 7;
inline constexpr std::size_t HDR_DATE = 8;  // MM-DD-YY
inline constexpr std::size_t HDR_DATE_SIZE = 8;
inline constexpr std::size_t HDR_TIME = 16;  // HH:MM
inline constexpr std::size_t HDR_TIME_SIZE = 5;
inline constexpr std::size_t HDR_TO = 21;
inline constexpr std::size_t HDR_FROM = 46;
inline constexpr std::size_t HDR_SUBJECT = 71;
inline constexpr std::size_t HDR_NAME_SIZE = 25;  // to, from and subject
inline constexpr std::size_t HDR_PASSWORD = 96;
inline constexpr std::size_t HDR_PASSWORD_SIZE = 12;
inline constexpr std::size_t HDR_REPLY_TO = 108;  // number of the letter replied to
inline constexpr std::size_t HDR_REPLY_TO_SIZE = 8;
inline constexpr std::size_t HDR_BLOCKS = 116;  // blocks of the letter, this header included
inline constexpr std::size_t HDR_BLOCKS_SIZE = 6;
inline constexpr std::size_t HDR_ACTIVE = 122;      // 0xE1 (some producers write 0xFF)
inline constexpr std::size_t HDR_CONFERENCE = 123;  // 16 bits, little-endian
inline constexpr std::size_t HDR_TRAILER = 125;     // 3 bytes, not used
inline constexpr std::size_t HDR_TRAILER_SIZE = 3;

inline constexpr unsigned char HDR_ACTIVE_MARK = 0xE1;

// Text blocks store each line end as this byte.
inline constexpr unsigned char QWK_LINE_END = 0xE3;
// Soft carriage return of some editors, dropped with StripSoftCR.
inline constexpr unsigned char QWK_SOFT_CR = 0x8D;

// Index files (<conference>.ndx, personal.ndx): records of 5 bytes, the number of the header
// block as an MBF single (block 1 is the first block of messages.dat), then the conference.
inline constexpr std::size_t NDX_RECORD_SIZE = 5;
inline constexpr std::size_t NDX_BLOCK = 0;
inline constexpr std::size_t NDX_CONFERENCE = 4;

// Conference numbers are 16 bits in the header block, so no packet can use more of them.
inline constexpr long MAX_CONFERENCE = 65535;

// Longest names and subjects an area takes: those of the extended lines, which carry what does
// not fit the header fields in QWK and QWKE replies alike.
inline constexpr int QWK_NAME_LENGTH = 60;
inline constexpr int QWK_SUBJECT_LENGTH = 80;

}  // namespace tessa::qwk
