// The files of a SOUP reply packet as bytes.
#include "drivers/soup/soup_reply_file.h"

#include <algorithm>
#include <cstdio>

#include "text/internet_header.h"
#include "text/quoted_printable.h"

#include "drivers/reply_files.h"
#include "drivers/soup/soup_areas.h"
#include "drivers/soup/soup_records.h"

namespace tessa::soup {

// Converts the replies of a packet to bytes and back, without touching files or keeping state
// between calls. On the way out, repliesLine and replyMessageFile take the same reply number, and
// replyPrefix gives the base name that ties the REPLIES line to its message file. On the way in,
// parseRepliesFile yields those names with kind and type, and parseReplyMessage takes one message,
// which must start at its header and not at the length bytes.
std::vector<RepliesLine> parseRepliesFile(std::string_view bytes) {
    std::vector<RepliesLine> lines;
    TextLines text(bytes, LINE_LIMIT);
    std::string_view line;
    std::size_t offset = 0;
    while (text.next(line, offset)) {
        std::vector<std::string_view> fields = tabFields(line);
        if (fields.size() < 3) continue;
        if (fields[1] != "mail" && fields[1] != "news") continue;
        const char type = fields[2][0];
        if (type != TYPE_RNEWS && type != TYPE_MAILBOX && type != TYPE_BINARY &&
            type != TYPE_BINARY_NEWS)
            continue;
        lines.push_back({std::string(fields[0]), fields[1] == "mail", type});
    }
    return lines;
}

std::string replyPrefix(int n) {
    char name[16];
    std::snprintf(name, sizeof name, REPLY_PREFIX_FORMAT, n);
    return name;
}

// Builds on replyPrefix so that the line and the file name cannot differ: reply 3 by mail gives
// "R0000003", TAB, "mail", TAB, "bn".
std::string repliesLine(int n, bool mail) {
    return replyPrefix(n) + (mail ? "\tmail\tbn\n" : "\tnews\tBn\n");
}

std::optional<std::string> replyMessageFile(const Options& options, const OutgoingReply& reply,
                                            int n, std::string_view text, bool qp) {
    // Plain char may be signed, and without the cast a byte such as 0xE9 would be negative and
    // never reach 0x80.
    const bool eightBit = std::any_of(text.begin(), text.end(),
                                      [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    std::optional<std::string> header = internetHeaderText(
        options, reply.mail, n, reply.from, reply.to, reply.subject, reply.date,
        reply.references ? reply.references->c_str() : nullptr, reply.mail ? reply.address : "",
        eightBit, replyCharset(reply.utf8, text, {reply.from, reply.to, reply.subject}));
    if (!header) return std::nullopt;
    std::string body = eightBit && qp ? encodeQuotedPrintable(text) : std::string(text);
    // Counted after the encoding, which can lengthen the body, and without the four length bytes
    // themselves.
    const std::size_t length = header->size() + body.size();
    std::string file;
    file.reserve(LENGTH_PREFIX_SIZE + length);
    // Highest byte first: a length of 300 (0x12C) is written as 00 00 01 2C.
    for (int shift = 24; shift >= 0; shift -= 8)
        file += static_cast<char>((length >> shift) & 0xFF);
    file += *header;
    file += body;
    return file;
}

IncomingReply parseReplyMessage(std::string_view message, bool mail, bool latin1) {
    IncomingReply reply;
    reply.latin1 = latin1;
    InternetHeader header = parseInternetHeader(message, reply.latin1);
    reply.from = header.fromName.value_or("");
    if (header.fromAddress) {
        // The blank only separates: name Ann and address x give "Ann <x>", an address alone gives
        // "<x>".
        if (!reply.from.empty()) reply.from += ' ';
        reply.from += "<" + *header.fromAddress + ">";
    }
    reply.subject = header.subject.value_or("");
    reply.date = header.date.value_or("");
    if (mail) {
        reply.to = header.toName.value_or("");
        // Only mail falls back to the In-Reply-To value when there are no references.
        reply.references = header.references ? header.references : header.inReplyTo;
        reply.address = header.toAddress;
    } else {
        reply.references = header.references;
        reply.newsgroups = header.newsgroups.value_or("");
    }
    reply.utf8 = headerDeclaresUtf8(message.substr(0, std::min(header.length, message.size())));
    // The cut is clamped because substr throws when it starts past the end; a message that is all
    // header gets an empty text.
    reply.text = std::string(message.substr(std::min(header.length, message.size())));
    if (header.quotedPrintable) decodeQuotedPrintable(reply.text);
    return reply;
}

}  // namespace tessa::soup
