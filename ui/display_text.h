// Texts of the open service as the console shows them: the display translation of the
// character set and dates with English month names.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "text/charset.h"
#include "text/charset_conversion.h"

namespace tessa {

// The console set and the translation toggle (key C) of the running interface; the IBM PC set,
// untoggled, when there is none.
ConsoleCharset displayCharset();

// Whether the running interface's terminal takes UTF-8 (Screen::utf8); false without one.
// Texts handed to windows are then UTF-8, measured in cells; else console-set bytes.
bool utf8Display();

// TEXT of a letter or area in the set LATIN1, translated for the console.
std::string displayText(std::string_view text, bool latin1);
// TEXT in ENCODING as windows take it: valid UTF-8 on a UTF-8 terminal (a Console text whose
// set the translation toggle inverts), else the console-set bytes as displayText above shows
// them for the encoding's console set; UTF-8 text is then first folded into ISO-8859-1 where
// it has a form there (foldUtf8Lines) and shown as ISO-8859-1.
std::string displayText(std::string_view text, const TextEncoding& encoding);

// TIME as local time with the strftime FORMAT, under the "C" locale so that month and day names
// stay English whatever the user's locale.
std::string formatLocalTime(const char* format, std::time_t time);

// TEXT padded with blanks or cut to exactly WIDTH bytes (nothing for a width below 1).
std::string fitText(std::string_view text, int width);

// TEXT for writing straight to the terminal: control bytes (below 0x20, and 0x7F) become '?',
// so that a file name in it cannot send the terminal commands.
std::string terminalSafeText(std::string_view text);

}  // namespace tessa
