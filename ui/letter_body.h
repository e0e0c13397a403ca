// The letter text the viewer shows: the display of a MIME letter's parts, else the text itself.
#pragma once

#include <string>
#include <string_view>

#include "text/charset_conversion.h"
#include "text/mime_display.h"

namespace tessa {

class LetterHeader;

// TEXT, the letter text of HEADER as its driver handed it over, as windows take it (UTF-8 on a
// UTF-8 terminal, else console-set bytes). An Internet letter with MIME structure (see
// mimeLetter) keeps its header lines in front as they were, then shows the display of its
// parts, each text part converted from its own charset and the header fields of forwarded
// letters and the names of attachments with their encoded words decoded. With SHOWKLUDGES,
// when the service's driver set has decoding switched off (DRV_QP, the viewer's key '='), and
// for every other letter, TEXT as displayText shows it in the letter's text encoding.
std::string letterDisplayBody(const LetterHeader& header, std::string_view text, bool showKludges);

// The hooks that turn the parts of a letter whose text is in ENCODING into UTF-8: a text part
// from its declared charset (undeclared: ENCODING unless that is the console set, else UTF-8
// when the bytes are UTF-8), header values and names with their encoded words decoded.
DisplayHooks utf8DisplayHooks(const TextEncoding& encoding);

// UTF8 as windows take it: unchanged on a UTF-8 terminal, else converted into the console set
// LATIN1 (characters it lacks transliterated) and translated for the console.
std::string screenText(std::string_view utf8, bool latin1);

}  // namespace tessa
