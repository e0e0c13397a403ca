// The block syntax of Hippo data and reply files: keywords, limits and flag words.
#pragma once

#include <cstddef>
#include <string_view>

namespace tessa::hippo {

// Keywords at the start of a line (compared ignoring case).
inline constexpr std::string_view KW_COMMAND = "Command: ";
inline constexpr std::string_view KW_LINES = "Lines: ";
inline constexpr std::string_view KW_AREA = "Area: ";
inline constexpr std::string_view KW_STATUS = "Status: ";
inline constexpr std::string_view KW_NUMBER = "Number: ";
inline constexpr std::string_view KW_REPLY = "Reply: ";
inline constexpr std::string_view KW_FROM = "From: ";
inline constexpr std::string_view KW_TO = "To: ";
inline constexpr std::string_view KW_SUBJECT = "Subject: ";
inline constexpr std::string_view KW_DATE = "Date: ";
inline constexpr std::string_view KW_SYSTEM = "System: ";
inline constexpr std::string_view KW_SYSOP = "SysOp: ";
inline constexpr std::string_view KW_ADDRESS = "Address: ";
inline constexpr std::string_view KW_DESTINATION = "Destination: ";
// The area description lines of an Info block take no blank after the colon.
inline constexpr std::string_view KW_AREA_STATUS = "Status:";
inline constexpr std::string_view KW_AREA_ACCESS = "Access:";

// Command words.
inline constexpr std::string_view CMD_MESSAGE = "Message";
inline constexpr std::string_view CMD_INFO = "Info";
inline constexpr std::string_view CMD_POST = "Post";
inline constexpr std::string_view CMD_JOIN = "Join";
inline constexpr std::string_view CMD_RESIGN = "Resign";

// Keyword lines are used up to this many characters.
inline constexpr std::size_t HIPPO_LINE_MAX = 255;

// Longest names and subjects.
inline constexpr int HIPPO_NAME_MAX = 71;
inline constexpr int HIPPO_SUBJECT_MAX = 71;

// A "Date: " value: YYYYMMDDhhmmss.
inline constexpr std::size_t HIPPO_DATE_DIGITS = 14;

}  // namespace tessa::hippo
