// Record layouts of Blue Wave packets and reply packets: field offsets and sizes in bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessa::bluewave {

// The information file (.INF): a header, then one area record per packet area.
inline constexpr std::size_t INF_HEADER_SIZE = 1230;  // minimum header length
inline constexpr std::size_t INF_READER_FILES = 1;    // five bulletin names of 13 bytes
inline constexpr std::size_t INF_READER_FILE_SIZE = 13;
inline constexpr std::size_t INF_READER_FILE_COUNT = 5;
inline constexpr std::size_t INF_LOGIN_NAME = 76;
inline constexpr std::size_t INF_LOGIN_NAME_SIZE = 43;
inline constexpr std::size_t INF_ALIAS_NAME = 119;
inline constexpr std::size_t INF_ALIAS_NAME_SIZE = 43;
inline constexpr std::size_t INF_PASSWORD = 162;
inline constexpr std::size_t INF_PASSWORD_SIZE = 21;
inline constexpr std::size_t INF_PASSWORD_TYPE = 183;
inline constexpr std::size_t INF_USER_NET = 186;
inline constexpr std::size_t INF_USER_NODE = 188;
inline constexpr std::size_t INF_SYSOP_NAME = 192;
inline constexpr std::size_t INF_SYSOP_NAME_SIZE = 41;
inline constexpr std::size_t INF_CONTROL_FLAGS = 233;
inline constexpr std::size_t INF_SYSTEM_NAME = 235;
inline constexpr std::size_t INF_SYSTEM_NAME_SIZE = 65;
inline constexpr std::size_t INF_USER_FLAGS = 307;
inline constexpr std::size_t INF_KEYWORDS = 309;  // keywords, filters and macros
inline constexpr std::size_t INF_HEADER_LENGTH = 976;
inline constexpr std::size_t INF_AREA_LENGTH = 978;
inline constexpr std::size_t INF_MIX_LENGTH = 980;
inline constexpr std::size_t INF_FTI_LENGTH = 982;
inline constexpr std::size_t INF_NAME_LENGTH = 985;
inline constexpr std::size_t INF_SUBJECT_LENGTH = 986;
inline constexpr std::size_t INF_PACKET_ID = 987;
inline constexpr std::size_t INF_PACKET_ID_SIZE = 9;

// Control flags of the header.
inline constexpr std::uint16_t INF_NO_CONFIG = 0x1;  // offline configuration not allowed

// INF area record.
inline constexpr std::size_t INF_AREA_SIZE = 80;  // minimum record length
inline constexpr std::size_t AREA_NUMBER = 0;
inline constexpr std::size_t AREA_NUMBER_SIZE = 6;
inline constexpr std::size_t AREA_ECHO_TAG = 6;
inline constexpr std::size_t AREA_ECHO_TAG_SIZE = 21;
inline constexpr std::size_t AREA_TITLE = 27;
inline constexpr std::size_t AREA_TITLE_SIZE = 50;
inline constexpr std::size_t AREA_FLAGS = 77;
inline constexpr std::size_t AREA_NETWORK = 79;

// Area flags and network types of an INF area record.
inline constexpr std::uint16_t INF_SCANNING = 0x1;
inline constexpr std::uint16_t INF_ALIAS_NAME_FLAG = 0x2;
inline constexpr std::uint16_t INF_NETMAIL = 0x10;
inline constexpr std::uint16_t INF_POST = 0x20;
inline constexpr std::uint16_t INF_NO_PRIVATE = 0x40;
inline constexpr std::uint16_t INF_NO_PUBLIC = 0x80;
inline constexpr std::uint16_t INF_NO_HIGHBIT = 0x200;  // the door takes 7-bit text only
inline constexpr std::uint8_t INF_NET_INTERNET = 1;

// Message index (.MIX): one record per area with letters.
inline constexpr std::size_t MIX_SIZE = 14;  // minimum record length
inline constexpr std::size_t MIX_AREA_NUMBER = 0;
inline constexpr std::size_t MIX_AREA_NUMBER_SIZE = 6;
inline constexpr std::size_t MIX_TOTAL = 6;
inline constexpr std::size_t MIX_PERSONAL = 8;
inline constexpr std::size_t MIX_FTI_OFFSET = 10;

// Message headers (.FTI): one record per letter, consecutive per area.
inline constexpr std::size_t FTI_SIZE = 186;  // minimum record length
inline constexpr std::size_t FTI_FROM = 0;
inline constexpr std::size_t FTI_TO = 36;
inline constexpr std::size_t FTI_NAME_SIZE = 36;
inline constexpr std::size_t FTI_SUBJECT = 72;
inline constexpr std::size_t FTI_SUBJECT_SIZE = 72;
inline constexpr std::size_t FTI_DATE = 144;
inline constexpr std::size_t FTI_DATE_SIZE = 20;
inline constexpr std::size_t FTI_MSG_NUMBER = 164;
inline constexpr std::size_t FTI_REPLY_TO = 166;
inline constexpr std::size_t FTI_DAT_OFFSET = 170;
inline constexpr std::size_t FTI_DAT_LENGTH = 174;
inline constexpr std::size_t FTI_ATTRIBUTES = 178;
inline constexpr std::size_t FTI_ORIG_ZONE = 180;
inline constexpr std::size_t FTI_ORIG_NET = 182;
inline constexpr std::size_t FTI_ORIG_NODE = 184;

// Reply index (.UPL): a header, then one record per reply.
inline constexpr std::size_t UPL_HEADER_SIZE = 256;
inline constexpr std::size_t UPL_VERSION = 10;  // "1.2", 10 added to every character
inline constexpr std::size_t UPL_VERSION_SIZE = 20;
inline constexpr std::size_t UPL_MAJOR = 30;
inline constexpr std::size_t UPL_MINOR = 31;
inline constexpr std::size_t UPL_READER_NAME = 32;
inline constexpr std::size_t UPL_READER_NAME_SIZE = 80;
inline constexpr std::size_t UPL_HEADER_LENGTH = 112;
inline constexpr std::size_t UPL_RECORD_LENGTH = 114;
inline constexpr std::size_t UPL_LOGIN_NAME = 116;
inline constexpr std::size_t UPL_ALIAS_NAME = 160;
inline constexpr std::size_t UPL_USER_NAME_SIZE = 44;
inline constexpr std::size_t UPL_READER_TEAR = 204;
inline constexpr std::size_t UPL_READER_TEAR_SIZE = 16;

inline constexpr std::size_t UPL_RECORD_SIZE = 320;
inline constexpr std::size_t UPL_FROM = 0;
inline constexpr std::size_t UPL_TO = 36;
inline constexpr std::size_t UPL_NAME_SIZE = 36;
inline constexpr std::size_t UPL_SUBJECT = 72;
inline constexpr std::size_t UPL_SUBJECT_SIZE = 72;
inline constexpr std::size_t UPL_DEST_ZONE = 144;
inline constexpr std::size_t UPL_DEST_NET = 146;
inline constexpr std::size_t UPL_DEST_NODE = 148;
inline constexpr std::size_t UPL_DEST_POINT = 150;
inline constexpr std::size_t UPL_MSG_FLAGS = 152;
inline constexpr std::size_t UPL_NET_ATTRIBUTES = 154;
inline constexpr std::size_t UPL_TIME = 156;
inline constexpr std::size_t UPL_REPLY_TO = 160;
inline constexpr std::size_t UPL_FILE_NAME = 164;
inline constexpr std::size_t UPL_FILE_NAME_SIZE = 13;
inline constexpr std::size_t UPL_ECHO_TAG = 177;
inline constexpr std::size_t UPL_ECHO_TAG_SIZE = 21;
inline constexpr std::size_t UPL_NETWORK = 219;
inline constexpr std::size_t UPL_NET_DEST = 220;
inline constexpr std::size_t UPL_NET_DEST_SIZE = 100;

// Message flags of a UPL record.
inline constexpr std::uint16_t UPL_PRIVATE = 0x2;
inline constexpr std::uint16_t UPL_IS_NETMAIL = 0x10;
inline constexpr std::uint16_t UPL_IS_REPLY = 0x20;
// Netmail attributes a reply may carry.
inline constexpr std::uint16_t UPL_ATTRIBUTE_MASK = 0x9F92;

// Older reply index (.UPI) for echo replies.
inline constexpr std::size_t UPI_HEADER_SIZE = 55;
inline constexpr std::size_t UPI_VERSION = 9;
inline constexpr std::size_t UPI_VERSION_SIZE = 12;
inline constexpr std::size_t UPI_RECORD_SIZE = 184;
inline constexpr std::size_t UPI_FROM = 0;
inline constexpr std::size_t UPI_TO = 36;
inline constexpr std::size_t UPI_SUBJECT = 72;
inline constexpr std::size_t UPI_TIME = 144;
inline constexpr std::size_t UPI_FILE_NAME = 148;
inline constexpr std::size_t UPI_ECHO_TAG = 161;
inline constexpr std::size_t UPI_FLAGS = 182;
inline constexpr std::uint8_t UPI_PRIVATE = 0x40;

// Older netmail reply index (.NET): a Fidonet stored-message header and the reply's fields.
inline constexpr std::size_t NET_RECORD_SIZE = 232;
inline constexpr std::size_t NET_FROM = 0;
inline constexpr std::size_t NET_TO = 36;
inline constexpr std::size_t NET_SUBJECT = 72;
inline constexpr std::size_t NET_DATE = 144;
inline constexpr std::size_t NET_DATE_SIZE = 20;
inline constexpr std::size_t NET_DEST_NODE = 166;
inline constexpr std::size_t NET_ORIG_NODE = 168;
inline constexpr std::size_t NET_ORIG_NET = 172;
inline constexpr std::size_t NET_DEST_NET = 174;
inline constexpr std::size_t NET_REPLY_TO = 184;
inline constexpr std::size_t NET_ATTRIBUTES = 186;
inline constexpr std::size_t NET_FILE_NAME = 190;
inline constexpr std::size_t NET_ECHO_TAG = 203;
inline constexpr std::size_t NET_DEST_ZONE = 224;
inline constexpr std::size_t NET_DEST_POINT = 226;
inline constexpr std::size_t NET_TIME = 228;

// Offline configuration (.PDQ): a header from the INF, then one area tag per subscribed area.
inline constexpr std::size_t PDQ_HEADER_SIZE = 678;
inline constexpr std::size_t PDQ_KEYWORDS = 0;
inline constexpr std::size_t PDQ_KEYWORDS_SIZE = 654;
inline constexpr std::size_t PDQ_PASSWORD = 654;
inline constexpr std::size_t PDQ_PASSWORD_TYPE = 675;
inline constexpr std::size_t PDQ_FLAGS = 676;
inline constexpr std::size_t PDQ_RECORD_SIZE = 21;
inline constexpr std::uint16_t PDQ_AREA_CHANGES = 0x4;

}  // namespace tessa::bluewave
