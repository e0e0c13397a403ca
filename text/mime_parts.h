// The MIME structure of a letter (RFC 2045-2049): its parts as a tree over the letter's bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tessa {

// Deepest nesting of multiparts and forwarded letters that is taken apart; a container deeper
// than this is kept as one opaque part.
inline constexpr int MAX_MIME_DEPTH = 32;

// Most parts kept for one letter; the parts behind are left out and the tree says so.
inline constexpr std::size_t MAX_MIME_PARTS = 4096;

// Longest header field value kept for a part (Content-Type and its kin); the rest is dropped.
inline constexpr std::size_t MAX_MIME_FIELD = 16 * 1024;

// How a part's body is encoded for transport. 7bit, 8bit, binary and unknown encodings are
// all taken as the bytes themselves.
enum class TransferEncoding { Identity, Base64, QuotedPrintable };

// One part of a letter. Offsets count bytes from the start of the letter given to parseMime.
// Types and charsets hold printable ASCII only.
struct MimePart {
    std::string type;     // lower-case "type/subtype"; "text/plain" when absent or broken
    std::string charset;  // lower-case charset parameter; empty when not declared or no token
    std::string name;     // filename (Content-Disposition) or name (Content-Type), RFC 2231 joined
    std::string nameCharset;  // charset of an RFC 2231 filename; empty otherwise
    std::string disposition;  // lower-case "inline", "attachment" or empty
    TransferEncoding encoding = TransferEncoding::Identity;
    std::size_t headerOffset = 0;  // the part's first header line
    std::size_t bodyOffset = 0;    // the raw (encoded) body
    std::size_t bodyLength = 0;
    std::size_t decodedSize = 0;  // bytes decodeBody gives
    int parent = -1;              // index of the enclosing part; -1 for the letter itself
    int depth = 0;                // 0 for the letter itself
    int number = 0;               // 1-based count of leaf parts in order; 0 for containers
    bool container = false;       // a multipart or forwarded letter whose parts follow it
    bool unclosed = false;        // a multipart whose closing boundary never came

    bool isMultipart() const { return type.starts_with("multipart/"); }
    bool isMessage() const { return type == "message/rfc822" || type == "message/global"; }
};

// The parts of a letter in reading order (a parent before its children); parts[0] is the letter.
struct MimeTree {
    std::vector<MimePart> parts;
    bool truncated = false;  // MAX_MIME_PARTS was reached

    // Indices of the direct children of PARENT, in order.
    std::vector<int> children(int parent) const;
};

// Takes LETTER (its header, an empty line, its body) apart. A leading mbox "From " line is
// skipped. Never fails: broken structure gives the parts that can be found, and a multipart
// without any boundary line stays a leaf. Time and memory are linear in LETTER's size.
MimeTree parseMime(std::string_view letter);

// The decoded body of PART, a part of the tree parseMime made of LETTER. Broken base64 and
// quoted-printable decode as far as they make sense; nothing is refused.
std::string decodeBody(std::string_view letter, const MimePart& part);

// The raw header lines of PART (from headerOffset to the body) within LETTER.
std::string_view partHeader(std::string_view letter, const MimePart& part);

// The value of the header field NAME (any letter case) in HEADER, continuation lines joined
// with one blank; the first such field wins. Empty when absent. At most MAX_MIME_FIELD bytes.
std::string headerField(std::string_view header, std::string_view name);

// The parameter NAME of a structured field VALUE such as Content-Type, unquoted, with RFC 2231
// continuations joined and percent escapes of an extended value decoded; CHARSET receives the
// extended value's charset (empty otherwise). Empty when absent.
std::string headerParameter(std::string_view value, std::string_view name, std::string* charset);

// Base64 (RFC 2045) decoded leniently: bytes outside the alphabet are skipped, a last group of
// two or three characters gives its one or two bytes.
std::string decodeBase64(std::string_view text);

// Quoted-printable (RFC 2045) decoded leniently: "=XX" gives its byte, "=" at a line end (after
// optional blanks) joins the lines, blanks before a line end go, any other "=" stays.
std::string decodeQuotedPrintableBody(std::string_view text);

}  // namespace tessa
