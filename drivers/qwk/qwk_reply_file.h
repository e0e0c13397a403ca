// The reply message file of QWK reply packets ("<BBSID>.msg"): reading it back and writing it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessa::qwk {

// One reply as the reply file holds it.
struct ReplyRecord {
    std::uint64_t headerOffset = 0;  // of its header block in the file
    bool isPrivate = false;
    unsigned conference = 0;
    std::string date;  // "MM-DD-YY HH:MM"; empty when blank
    std::string to;
    std::string from;
    std::string subject;
    int replyTo = 0;
    // The text with line feeds: trailing blanks, NULs and 0xE3 removed, 0xE3 made a line
    // feed, carriage returns dropped, one line feed at the end (none for an empty text).
    std::string text;
};

// The replies of the reply file DATA, from offset 128 to its end. Empty blocks and blocks whose
// block count is not a number are skipped; a text reaching past the end keeps what is there.
// Nothing when the file ends inside a header block.
std::optional<std::vector<ReplyRecord>> parseReplyFile(std::string_view data);

// What a reply header block is written from.
struct ReplyFields {
    bool isPrivate = false;
    unsigned conference = 0;
    std::string_view date;  // "MM-DD-YY HH:MM" (shorter texts are blank-padded)
    std::string_view to;
    std::string_view from;
    std::string_view subject;
    int replyTo = 0;
};

// Block 0 of a reply file: BASE left-justified and blank-padded to 128 characters.
std::string replyBanner(std::string_view base);

// The header block and the text blocks of one reply with the text TEXT (line feeds as line
// ends): every line feed written as 0xE3, one more 0xE3 when the text does not end with one (a
// blank otherwise), blank-padded to whole blocks. An empty text has no text blocks. The block
// count in the header counts the blocks written.
std::string replyBlocks(const ReplyFields& fields, std::string_view text);

}  // namespace tessa::qwk
