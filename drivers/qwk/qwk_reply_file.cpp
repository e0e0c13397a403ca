// The reply message file of QWK reply packets.
#include "drivers/qwk/qwk_reply_file.h"

#include <cstdio>

#include "drivers/qwk/qwk_message.h"
#include "drivers/qwk/qwk_records.h"
#include "drivers/qwk/qwk_text.h"

namespace tessa::qwk {

namespace {

// Trailing bytes go first, so closing blank lines vanish with the padding: "Hi", two 0xE3 and some
// blanks become "Hi" and one line feed. A text of nothing but padding stays empty.
std::string replyText(std::string_view raw) {
    while (!raw.empty()) {
        unsigned char c = static_cast<unsigned char>(raw.back());
        if (c != ' ' && c != 0 && c != QWK_LINE_END) break;
        raw.remove_suffix(1);
    }
    std::string text;
    text.reserve(raw.size() + 1);
    for (char ch : raw) {
        if (static_cast<unsigned char>(ch) == QWK_LINE_END)
            text += '\n';
        else if (ch != '\r')
            text += ch;
    }
    if (!text.empty()) text += '\n';
    return text;
}

// Writes TEXT into BLOCK at OFFSET, cut to SIZE; the rest of the field stays blank.
void put(std::string& block, std::size_t offset, std::size_t size, std::string_view text) {
    // As many characters are replaced as are put in, so the block keeps its length and later
    // fields keep their offsets.
    block.replace(offset, std::min(size, text.size()), text.substr(0, size));
}

}  // namespace

// Walks the file from step to step, starting behind the banner block. Data of 128 bytes or less
// gives an empty list, not a failure.
std::optional<std::vector<ReplyRecord>> parseReplyFile(std::string_view data) {
    std::vector<ReplyRecord> replies;
    std::uint64_t offset = BLOCK_SIZE;
    while (offset < data.size()) {
        ScanStep step = scanAt(data, offset);
        if (step.kind == ScanStep::End) return std::nullopt;
        if (step.kind == ScanStep::Letter) {
            HeaderView header(data.substr(offset, BLOCK_SIZE));
            ReplyRecord reply;
            reply.headerOffset = offset;
            reply.isPrivate = header.isPrivate();
            // A header without the binary conference field has the conference in its number field
            // instead; replyBlocks fills both.
            reply.conference = header.lacksConferenceField()
                                   ? static_cast<unsigned>(header.number())
                                   : header.conference();
            reply.date = header.date();
            reply.to = header.to();
            reply.from = header.from();
            reply.subject = header.subject();
            reply.replyTo = header.replyTo();
            reply.text = replyText(data.substr(step.textOffset, step.textLength));
            replies.push_back(std::move(reply));
        }
        offset = step.next;
    }
    return replies;
}

std::string replyBanner(std::string_view base) {
    std::string block(BLOCK_SIZE, ' ');
    put(block, 0, BLOCK_SIZE, base);
    return block;
}

// The body is built before the header because the header holds its block count.
std::string replyBlocks(const ReplyFields& fields, std::string_view text) {
    std::string body;
    if (!text.empty()) {
        body.reserve(text.size() + BLOCK_SIZE);
        for (char ch : text) body += ch == '\n' ? static_cast<char>(QWK_LINE_END) : ch;
        body += text.back() == '\n' ? ' ' : static_cast<char>(QWK_LINE_END);
        // Rounds up to whole blocks: "Hi" with a line feed becomes 4 bytes and is padded to 128,
        // giving a count of 2 with the header. A text of 128 bytes becomes 129, is padded to 256
        // and gives 3.
        body.resize((body.size() + BLOCK_SIZE - 1) / BLOCK_SIZE * BLOCK_SIZE, ' ');
    }
    std::string block(BLOCK_SIZE, ' ');
    block[HDR_STATUS] = fields.isPrivate ? '*' : ' ';
    char number[32];
    std::snprintf(number, sizeof number, " %-6u", fields.conference);
    put(block, HDR_NUMBER, HDR_NUMBER_SIZE, number);
    put(block, HDR_DATE, HDR_DATE_SIZE, fields.date.substr(0, HDR_DATE_SIZE));
    // The time starts one character behind the date. The size check keeps substr from throwing on
    // a short date; the empty date of a control letter leaves both fields blank.
    if (fields.date.size() > HDR_DATE_SIZE + 1)
        put(block, HDR_TIME, HDR_TIME_SIZE, fields.date.substr(HDR_DATE_SIZE + 1));
    put(block, HDR_TO, HDR_NAME_SIZE, fields.to);
    put(block, HDR_FROM, HDR_NAME_SIZE, fields.from);
    put(block, HDR_SUBJECT, HDR_NAME_SIZE, fields.subject);
    if (fields.replyTo != 0) {
        std::snprintf(number, sizeof number, "%-8d", fields.replyTo);
        put(block, HDR_REPLY_TO, HDR_REPLY_TO_SIZE, number);
    }
    std::snprintf(number, sizeof number, "%-6zu", body.size() / BLOCK_SIZE + 1);
    put(block, HDR_BLOCKS, HDR_BLOCKS_SIZE, number);
    block[HDR_ACTIVE] = static_cast<char>(HDR_ACTIVE_MARK);
    // Low byte first: conference 300 is stored as 0x2C, 0x01. Just the low 16 bits fit here.
    block[HDR_CONFERENCE] = static_cast<char>(fields.conference & 0xFF);
    block[HDR_CONFERENCE + 1] = static_cast<char>((fields.conference >> 8) & 0xFF);
    return block + body;
}

}  // namespace tessa::qwk
