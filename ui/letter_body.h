// The text of a letter as the viewer shows it, before it is cut into display lines.
#pragma once

#include <string>
#include <string_view>

namespace tessa {

class LetterHeader;

// TEXT, the letter text read for HEADER, as windows take it: UTF-8 on a UTF-8 terminal, else
// console-set bytes as the display translation shows them. SHOWKLUDGES tells whether kludge
// lines are shown (they stay in the result either way; the line builder drops them).
std::string letterDisplayBody(const LetterHeader& header, std::string_view text, bool showKludges);

}  // namespace tessa
