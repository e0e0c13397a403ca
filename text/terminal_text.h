// Letter text in the console set (IBM PC or ISO-8859-1 bytes) and the terminal's encoding:
// cells to draw, typed characters, and whole texts for the editor.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessa {

// The Unicode character of the IBM PC byte C: code page 437 from 0x80 on (box and block
// characters included), the IBM PC screen glyphs for 0x01-0x1F and 0x7F, ASCII for the rest of
// the bytes below 0x80 and a blank for 0.
char32_t cp437ToUnicode(unsigned char c);

// The IBM PC byte from 0x80 on that shows the Unicode character U; nothing when code page 437
// has no such character there.
std::optional<unsigned char> unicodeToCp437(char32_t u);

// One screen cell made from a byte of text.
struct TerminalChar {
    char32_t ch;      // a Unicode character on a UTF-8 terminal, else the byte to write
    bool substitute;  // a control byte shown as '?': the screen draws it highlighted
};

// The conversions for one terminal encoding. On a UTF-8 terminal the console set's bytes become
// their Unicode characters; on any other the bytes go out as they are. Either way no control
// byte of a text reaches the terminal raw.
class TerminalText {
  public:
    // UTF8: the terminal takes UTF-8 (the screen draws wide characters).
    explicit TerminalText(bool utf8) : utf8_(utf8) {}
    // The encoding of the current LC_CTYPE locale; the program sets its locale first.
    static TerminalText fromLocale();

    bool utf8() const { return utf8_; }

    // The display byte C of the console set (CONSOLELATIN1) as a cell. C0 bytes, DEL and, on a
    // Latin-1 console or a byte terminal, 0x80-0x9F become a substitute; an IBM PC console on a
    // UTF-8 terminal shows the IBM PC glyphs of 0x01-0x1F and 0x7F instead.
    TerminalChar cell(unsigned char c, bool consoleLatin1) const;

    // The ANSI viewer's cell for the IBM PC byte C, whatever the console set: its IBM PC glyph
    // (the viewer handles ESC and line ends itself). A byte terminal gets the byte, with control
    // bytes substituted.
    TerminalChar glyph(unsigned char c) const;

    // A typed character (a code point on a UTF-8 terminal, else a byte) as a byte of the console
    // set; '?' when the set has no place for it. Characters below 0x80 are returned unchanged.
    unsigned char fromKey(char32_t key, bool consoleLatin1) const;

    // TEXT of the console set in the terminal's encoding, for a file handed to the editor. Bytes
    // below 0x80 (tabs and line ends included) are kept; the result converts back unchanged.
    std::string toLocaleText(std::string_view text, bool consoleLatin1) const;

    // The editor's TEXT back in the console set: each character as fromKey gives it, '?' for
    // each byte of broken UTF-8.
    std::string fromLocaleText(std::string_view text, bool consoleLatin1) const;

  private:
    bool utf8_;
};

}  // namespace tessa
