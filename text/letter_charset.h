// The charset of a letter's text, read once from its kludge lines and, for Internet letters, from
// the text itself.
#pragma once

#include <string_view>

#include "text/charset_conversion.h"

namespace tessa {

// The encoding of a letter's TEXT as a driver read it, its kludge lines beginning with MARKER:
// the charset of its first Content-Type kludge line (read with the kludge lines that continue
// it, those beginning with a blank), else that of its first CHRS or CHARSET kludge; else, for
// an INTERNET letter or one with a Content-Type kludge line, UTF-8 when the text is valid UTF-8
// holding multi-byte characters. Otherwise, and for a charset that is unknown, the console set
// LATIN1. Quoted-printable text is to be decoded first.
TextEncoding letterTextEncoding(std::string_view text, char marker, bool latin1, bool internet);

}  // namespace tessa
