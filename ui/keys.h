// Key codes as the interface sees them: characters, the terminal's function keys and the
// program's own codes for the Alt keys.
#pragma once

namespace tessa::key {

// Function keys, with the values the curses library gives them (checked where curses is used).
inline constexpr int Down = 0402;
inline constexpr int Up = 0403;
inline constexpr int Left = 0404;
inline constexpr int Right = 0405;
inline constexpr int Home = 0406;
inline constexpr int Backspace = 0407;
inline constexpr int F1 = 0411;
inline constexpr int Delete = 0512;
inline constexpr int Insert = 0513;
inline constexpr int PageDown = 0522;
inline constexpr int PageUp = 0523;
inline constexpr int Enter = 0527;
inline constexpr int LowerLeft = 0533;  // KEY_LL, "end" on some terminals
inline constexpr int BackTab = 0541;
inline constexpr int End = 0550;
inline constexpr int Resize = 0632;
// Lowest and highest code of a function key.
inline constexpr int FirstFunction = 0401;
inline constexpr int LastFunction = 0777;

// The program's own codes.
inline constexpr int Space = 547;        // Space handed to the offline configuration list
inline constexpr int Shell = 548;        // Alt-D
inline constexpr int UserProgram = 549;  // Alt-P
inline constexpr int ServiceList = 550;  // Alt-Q
inline constexpr int Exit = 551;         // Alt-X
inline constexpr int None = 0;           // no key within the time-out
inline constexpr int Escape = 27;
inline constexpr int Tab = 9;
inline constexpr int CtrlH = 8;
// Control keys of the line editor, as readline and emacs use them.
inline constexpr int CtrlA = 1;   // to the start
inline constexpr int CtrlB = 2;   // one back
inline constexpr int CtrlE = 5;   // to the end
inline constexpr int CtrlF = 6;   // one forward
inline constexpr int CtrlK = 11;  // kill to the end
inline constexpr int CtrlU = 21;  // kill to the start
inline constexpr int CtrlW = 23;  // kill the word before the cursor
inline constexpr int CtrlY = 25;  // yank the killed text
inline constexpr int CtrlZ = 26;  // suspend the program
inline constexpr int Del = 127;

// The program code of Alt with letter CH (either case), or 0 when that Alt key has no meaning.
constexpr int altKey(int ch) {
    switch (ch | 0x20) {
        case 'd':
            return Shell;
        case 'p':
            return UserProgram;
        case 'q':
            return ServiceList;
        case 'x':
            return Exit;
        default:
            return 0;
    }
}

// The Alt key that a byte terminal's 8-bit meta key sends as the byte CH (the letter with the
// high bit set: 0xE4 for Alt-D, 0xF0, 0xF1 and 0xF8), or 0 when it stands for none. On a UTF-8
// terminal (UTF8) such a code is a typed character (U+00E4 is "ä") and never an Alt key: there
// Alt comes as Esc and the letter.
constexpr int metaAltKey(int ch, bool utf8) {
    if (utf8 || ch < 0xC0 || ch > 0xFF) return 0;
    return altKey(ch & 0x7F);
}

// Typed characters. In byte mode a typed character is its console-set byte (0x20-0xFF). On a
// UTF-8 screen ASCII stays itself and every other character is its code point with TextFlag
// set: above every key code and beside every code point, so that no character is mistaken for a
// key (U+0102 for KEY_DOWN) or a console byte.
inline constexpr int TextFlag = 1 << 24;

// The key of typed character CH on a UTF-8 screen.
constexpr int textKey(char32_t ch) {
    return ch < 0x80 ? static_cast<int>(ch) : TextFlag | static_cast<int>(ch);
}

// True for a typed character: printable ASCII, a console byte from 0x80 on (byte mode) or a
// character of a UTF-8 screen.
constexpr bool isText(int code) {
    return (code >= 0x20 && code < 0x7F) || (code >= 0x80 && code <= 0xFF) ||
           (code & TextFlag) != 0;
}

// The character of a typed key (isText): its code point on a UTF-8 screen, else its console
// byte.
constexpr char32_t textChar(int code) {
    return static_cast<char32_t>(code & ~TextFlag);
}

// True for codes of function keys (and the program's codes) that are no typed character.
constexpr bool isFunctionKey(int code) {
    return code >= FirstFunction && (code & TextFlag) == 0;
}

}  // namespace tessa::key
