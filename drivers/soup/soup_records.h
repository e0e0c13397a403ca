// Layouts and fixed names of SOUP packets and reply packets: file names, encodings, the length
// prefix of binary message files, and the lines of AREAS, COMMANDS and REPLIES.
#pragma once

#include <cstddef>

namespace tessa::soup {

// Files of a packet, looked up in the listing ignoring case.
inline constexpr const char* AREAS_FILE = "AREAS";
inline constexpr const char* COMMANDS_FILE = "COMMANDS";
inline constexpr const char* STATUS_FILE = "XTI";
inline constexpr const char* INFO_FILE = "INFO";
inline constexpr const char* LIST_FILE = "LIST";
// Files of a reply packet.
inline constexpr const char* REPLIES_FILE = "REPLIES";

// Extensions of an area's message file and of the index file of an index-only area.
inline constexpr const char* MESSAGE_EXTENSION = "MSG";
inline constexpr const char* INDEX_EXTENSION = "IDX";

// Message types: the first character of an AREAS encoding field.
inline constexpr char TYPE_RNEWS = 'u';        // "#! rnews <count>" batches
inline constexpr char TYPE_MAILBOX = 'm';      // "From " separated mailbox
inline constexpr char TYPE_BINARY = 'b';       // length-prefixed mail
inline constexpr char TYPE_BINARY_NEWS = 'B';  // length-prefixed news
inline constexpr char TYPE_INDEX_ONLY = 'i';   // only the index file, no texts
// Index types of index-only areas: 'c' with message-id and references, 'C' without.
inline constexpr char INDEX_FULL = 'c';
inline constexpr char INDEX_SHORT = 'C';
// The kind letter (third encoding character): mail or news.
inline constexpr char KIND_MAIL = 'm';
inline constexpr char KIND_NEWS = 'n';

// Binary message files: every message is preceded by its length, 4 bytes big-endian.
inline constexpr std::size_t LENGTH_PREFIX_SIZE = 4;

// Text lines of AREAS, COMMANDS and REPLIES are read into a 256-byte buffer: longer lines are
// cut to this many characters and the rest of them is skipped.
inline constexpr std::size_t LINE_LIMIT = 255;
// COMMANDS in a reply packet is read with 128-byte lines.
inline constexpr std::size_t COMMAND_LINE_LIMIT = 127;

// The shown name of the subscription pseudo-area.
inline constexpr const char* SUBSCRIPTION_AREA_NAME =
    "-> Toggle Here to Manually Enter a New Subscription <-";

// Longest name and subject of SOUP areas.
inline constexpr int SOUP_NAME_LENGTH = 511;
inline constexpr int SOUP_SUBJECT_LENGTH = 99;

// The text of every letter of an index-only area.
inline constexpr const char* NO_BODY_TEXT = "(no body available)";

// Reply message files are named "R%07d" after the reply's position; their REPLIES lines carry
// the kind and the encoding "bn" (mail) or "Bn" (news).
inline constexpr const char* REPLY_PREFIX_FORMAT = "R%07d";

}  // namespace tessa::soup
