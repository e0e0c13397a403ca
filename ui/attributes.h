// Colour specifications, screen attributes and cells as the interface passes them around.
#pragma once

#include <cstdint>

namespace tessa {

// Colour numbers 0-7 in the program's own order.
enum Colour : int { BLACK = 0, BLUE, GREEN, CYAN, RED, MAGENTA, YELLOW, WHITE };

// A colour setting: bits 0-2 background, bits 3-5 foreground, bit 6 bold.
using ColorSpec = std::uint32_t;
inline constexpr ColorSpec SPEC_BOLD = 1u << 6;
inline constexpr ColorSpec SPEC_FLAGS = ~ColorSpec{63};

inline constexpr ColorSpec makeSpec(int fg, int bg, bool bold) {
    return static_cast<ColorSpec>(fg * 8 + bg) | (bold ? SPEC_BOLD : 0);
}
inline constexpr int specForeground(ColorSpec s) {
    return (s >> 3) & 7;
}
inline constexpr int specBackground(ColorSpec s) {
    return s & 7;
}

// A screen attribute: bits 0-5 the colour pair (foreground x 8 + background), bits 6-9 the
// flags, bits 16-23 an optional fill character (a console-set byte) for Window::fill. The
// window layer turns it into the curses form.
using Attr = std::uint32_t;
inline constexpr Attr ATTR_BOLD = 1u << 6;
inline constexpr Attr ATTR_BLINK = 1u << 7;
inline constexpr Attr ATTR_REVERSE = 1u << 8;
inline constexpr Attr ATTR_FLAGS = ATTR_BOLD | ATTR_BLINK | ATTR_REVERSE;
// The byte of a cell is IBM PC text, drawn as its code page 437 picture whatever the console
// set (the ANSI viewer's box and block characters on a Latin-1 console).
inline constexpr Attr ATTR_PC_GLYPH = 1u << 9;

inline constexpr int attrPair(Attr a) {
    return static_cast<int>(a & 63);
}
inline constexpr Attr withPair(Attr a, int pair) {
    return (a & ~Attr{63}) | static_cast<Attr>(pair & 63);
}
inline constexpr unsigned char attrFill(Attr a) {
    return static_cast<unsigned char>(a >> 16);
}
inline constexpr Attr withFill(Attr a, unsigned char fill) {
    return (a & ~(Attr{0xFF} << 16)) | (Attr{fill} << 16);
}

// One screen cell: a console-set byte in bits 16-23 and the attribute (pair and flags) below.
// The zero cell ends a row of cells.
using Cell = std::uint32_t;
inline constexpr Cell makeCell(unsigned char byte, Attr a) {
    return (Cell{byte} << 16) | (a & 0xFFFF);
}
inline constexpr unsigned char cellByte(Cell c) {
    return static_cast<unsigned char>(c >> 16);
}
inline constexpr Attr cellAttr(Cell c) {
    return c & 0xFFFF;
}

// ColorSpec to screen attribute: black on black takes pair 63, white on white pair 0 (the
// terminal default, white on black), anything else the pair foreground x 8 + background.
inline constexpr Attr toAttribute(ColorSpec spec) {
    const Attr flags = (spec & SPEC_BOLD) ? ATTR_BOLD : 0;
    const int fg = specForeground(spec), bg = specBackground(spec);
    if (fg == BLACK && bg == BLACK) return flags | 63;
    if (fg == WHITE && bg == WHITE) return flags;
    return flags | static_cast<Attr>(fg * 8 + bg);
}

// The attribute of a list line: unchanged unless SELECTED, else the selection bar derived from
// the line's own colour.
inline constexpr Attr highlight(Attr a, bool selected) {
    if (!selected) return a;
    const int pair = attrPair(a);
    const bool bold = (a & ATTR_BOLD) != 0;
    const Attr rest = a & ~(Attr{63} | ATTR_BOLD);
    // By its number pair 63 reads as white on white and pair 0 as black on black, the reverse
    // of what they show; the rules below rely on that.
    const int f = pair / 8, b = pair % 8;
    if (pair == 63) return rest | 63 | (bold ? 0 : ATTR_BOLD);
    if (b == WHITE) return rest | toAttribute(makeSpec(f == BLACK ? WHITE : f, BLACK, bold));
    if (bold) return rest | toAttribute(makeSpec(BLACK, WHITE, false));
    return rest | toAttribute(makeSpec(b, WHITE, b == BLACK));
}

}  // namespace tessa
