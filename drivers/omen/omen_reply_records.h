// OMEN reply packet contents: the reply header record, the file names of a reply packet, the
// message files and the area selection file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "drivers/omen/omen_records.h"

namespace tessa::omen {

// One record of the reply header file.
struct ReplyRecord {
    int flags = REPLY_FLAG_VALID;  // REPLY_FLAG_* bits
    int area = 0;                  // area number (16 bits)
    std::uint32_t replyTo = 0;     // number of the message answered
    std::string to;                // at most 35 characters
    std::string subject;           // at most 72 characters
    int zone = 0, net = 0, node = 0;
    int netFlags = 0;   // REPLY_NET_* bits
    std::string alias;  // at most 20 characters
};

// The 150 bytes of RECORD; texts longer than their fields are cut.
std::string encodeReplyRecord(const ReplyRecord& record);

// The record in the first REPLY_RECORD_SIZE bytes of BYTES. Length bytes are held to their
// fields. Nothing when BYTES are short or a reserved flag bit is set.
std::optional<ReplyRecord> parseReplyRecord(std::span<const std::byte> bytes);

// "HEADERxx.BBS", "MSGxxNN.TXT" and "SELECTxx.CNF" of the system identifier ID.
std::string headerFileName(std::string_view id);
std::string messageFileName(std::string_view id, int index);
std::string selectionFileName(std::string_view id);
// "RETURNxx." and EXTENSION cut to 3 characters in upper case.
std::string replyPacketFileName(std::string_view id, std::string_view extension);

// A reply text as a message file: a CR before every line feed.
std::string messageFileBytes(std::string_view text);
// A message file as a reply text: every CR removed.
std::string replyTextOfMessage(std::string_view bytes);

// The selection file listing NUMBERS, one "%s\r\n" line each.
std::string selectionFileBytes(std::span<const std::string> numbers);
// The area numbers of a selection file: every line (at most 127 bytes, CR/LF stripped) that
// reads as a number.
std::vector<int> parseSelectionFile(std::string_view bytes);

}  // namespace tessa::omen
