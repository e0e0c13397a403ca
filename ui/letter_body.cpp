// The text of a letter as the viewer shows it, before it is cut into display lines.
#include "ui/letter_body.h"

#include "core/letter_header.h"

#include "ui/display_text.h"

namespace tessa {

std::string letterDisplayBody(const LetterHeader& header, std::string_view text, bool) {
    return displayText(text, header.textEncoding());
}

}  // namespace tessa
