// The display text of a MIME letter: its text parts in order, HTML rendered, other parts listed.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "text/mime_parts.h"

namespace tessa {

// What turns a letter's bytes into display text; an unset hook keeps the bytes as they are.
struct DisplayHooks {
    // The decoded bytes of a text part (or a file name) written in CHARSET, lower-case and empty
    // when undeclared, as display text. HTML goes through it before it is rendered, so for HTML
    // it must give UTF-8.
    std::function<std::string(std::string_view bytes, std::string_view charset)> convert;
    // A header field value (From, To, Subject, Date of a forwarded letter; a file name without
    // an RFC 2231 charset) as display text, such as decoded encoded words.
    std::function<std::string(std::string_view value)> header;
};

// A run of display lines, each ending in '\n'.
struct DisplaySegment {
    int part = -1;        // the part it shows (index into MimeTree::parts); -1 for lines made here
    std::string charset;  // that part's declared charset; empty when undeclared or for made lines
    std::string text;
};

// The display of LETTER, taken apart as TREE: text/plain parts in order (line ends as '\n'),
// of a multipart/alternative its text/plain part or else its HTML rendered, text/html rendered,
// a forwarded letter as its From, To, Subject and Date lines and its own display, every other
// part as one line made by partLine.
std::vector<DisplaySegment> displaySegments(std::string_view letter, const MimeTree& tree,
                                            const DisplayHooks& hooks = {});

// The segments' texts joined.
std::string displayText(std::string_view letter, const MimeTree& tree,
                        const DisplayHooks& hooks = {});

// The one line that stands for a part not shown as text: "[-- 2: report.pdf, application/pdf,
// 120 KB --]", without the name when it has none.
std::string partLine(const MimePart& part, const DisplayHooks& hooks = {});

// BYTES as "512 bytes", "120 KB" (rounded up) or "4.2 MB".
std::string sizeText(std::size_t bytes);

}  // namespace tessa
