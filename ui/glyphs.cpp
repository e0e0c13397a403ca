// Console-set bytes and the Unicode characters that show them on the terminal.
#include "ui/glyphs.h"

#include "text/terminal_text.h"

namespace tessa {

Glyph glyphFor(unsigned char byte, bool latin1) {
    // The screen always draws wide characters; on a terminal without Unicode the window layer
    // narrows them again.
    static const TerminalText unicode(true);
    const TerminalChar c = unicode.cell(byte, latin1);
    return {c.ch, c.substitute};
}

int byteForCharacter(char32_t ch, bool latin1) {
    if (ch >= 0x20 && ch < 0x7F) return static_cast<int>(ch);
    if (latin1) return ch >= 0xA0 && ch <= 0xFF ? static_cast<int>(ch) : -1;
    if (const auto b = unicodeToCp437(ch)) return *b;
    return -1;
}

}  // namespace tessa
