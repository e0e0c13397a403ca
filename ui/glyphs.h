// Console-set bytes and the Unicode characters that show them on the terminal.
#pragma once

namespace tessa {

// How one console-set byte is shown: a character and whether it stands in for a byte that has
// no picture of its own (shown in reverse video).
struct Glyph {
    char32_t ch;
    bool substitute;
};

// The character that shows BYTE. The IBM PC set shows every byte as its code page 437 picture
// (control bytes as the PC screen drew them); the Latin-1 set shows printable bytes as they are
// and control bytes (C0, DEL and C1) as a substitute '?'. Never a control character.
Glyph glyphFor(unsigned char byte, bool latin1);

// The console-set byte of a typed character, or -1 when the set has none (such keys are
// refused). Control characters are not mapped here.
int byteForCharacter(char32_t ch, bool latin1);

}  // namespace tessa
