// The Internet letter inside a letter text as the drivers hand it over: its header as kludge
// lines (a Unix mailbox, SOUP, Fidonet-style MIME kludges) or as plain lines at the start of the
// text (QWK doors that put the whole header into the body).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tessa {

// A letter for the MIME walk and where its body starts in the text it came from.
struct MimeLetter {
    std::string letter;     // the header lines without kludge markers, an empty line, the body
    std::size_t front = 0;  // bytes of the text before the body: its header or kludge lines
};

// The Internet letter in TEXT, when the header found at its start gives it MIME structure: a
// multipart, a forwarded letter, a non-text type, HTML, or a base64 or quoted-printable
// transfer encoding. The header is the leading kludge block when it ends in an empty kludge
// line, else the plain header (an optional "From " line, field lines and their continuations,
// an empty line) right behind the kludge lines, else the kludge lines themselves. Nothing for
// every other letter. Time is linear in the size of TEXT.
std::optional<MimeLetter> mimeLetter(std::string_view text);

}  // namespace tessa
