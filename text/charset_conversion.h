// What a letter's text is encoded in, charset names of MIME and Fidonet CHRS kludges, and the
// conversions between a letter's encoding and UTF-8 (glibc iconv with transliteration).
#pragma once

#include <cstddef>
#include <cstdint>
#include <iconv.h>
#include <string>
#include <string_view>
#include <vector>

namespace tessa {

// The encoding of a letter's text and header fields, decided once when the letter is read.
struct TextEncoding {
    enum class Kind {
        Console,  // the console set: IBM PC (code page 437) or ISO-8859-1, per LATIN1
        Utf8,
        Other,  // a set that iconv converts, named by CHARSET
    };
    Kind kind = Kind::Console;
    // The console set: the set itself for Console; for the other kinds the set a terminal that
    // is not UTF-8 shows the text in, as before letters carried their encoding.
    bool latin1 = false;
    std::string charset;  // the name handed to iconv, for Other only

    static TextEncoding console(bool latin1) { return {Kind::Console, latin1, {}}; }
    static TextEncoding utf8(bool consoleLatin1) { return {Kind::Utf8, consoleLatin1, {}}; }
    static TextEncoding other(std::string charset, bool consoleLatin1) {
        return {Kind::Other, consoleLatin1, std::move(charset)};
    }
    bool operator==(const TextEncoding&) const = default;
};

// A small number standing for the iconv charset NAME, the same for every call with the same
// name in the process, from 1 on; 0 when the names given out fill the table (255 of them).
// For stores of many encodings that cannot keep a name each.
std::uint8_t charsetNameId(std::string_view name);
// The name ID stands for; empty for 0 and for numbers never given out.
std::string charsetNameOf(std::uint8_t id);

// The result of looking up a charset name.
struct CharsetLookup {
    TextEncoding encoding;  // the fallback encoding when the name is unknown
    bool known = false;
    std::string report;  // for an unknown name: what happened, at most 79 characters
};

// The encoding a MIME charset name stands for (a Content-Type charset parameter, the charset of
// an RFC 2047 word), ignoring case, blanks and quotes around it. The names the console sets
// always had (ISO-8859-1, US-ASCII, IBM437, CP437, X-CP437, ...) give Console; UTF-8 gives Utf8;
// a few aliases mail programs write are mapped to iconv's names; anything else iconv opens
// gives Other. DEFAULTLATIN1 is the console set of the packet: the fallback for an unknown name
// and the byte-terminal set of the other kinds (ISO-8859-15 and WINDOWS-1252 take ISO-8859-1).
CharsetLookup mimeCharset(std::string_view name, bool defaultLatin1);

// The encoding a Fidonet CHRS (or CHARSET) kludge value names: its first word, as "UTF-8 4",
// "CP866 2", "LATIN-2 2", "IBMPC 2", "+7_FIDO 2" or the national 7-bit sets of level 1 ("GERMAN
// 1"); a word that is none of these is tried as a MIME name. The fallback as mimeCharset's.
CharsetLookup chrsCharset(std::string_view value, bool defaultLatin1);

// The charset parameter of the Content-Type VALUE ("text/plain; format=flowed;
// charset="koi8-r""), without quotes; empty when there is none.
std::string_view contentTypeCharset(std::string_view value);

// The encoding of an Internet letter's text that declares none: UTF-8 when TEXT is valid UTF-8
// holding at least one multi-byte character, else the console set DEFAULTLATIN1.
TextEncoding undeclaredInternetText(std::string_view text, bool defaultLatin1);

// An iconv conversion descriptor, closed when the object goes.
class IconvHandle {
  public:
    // Opens the conversion FROM → TO; ok() tells whether iconv knows both.
    IconvHandle(const char* to, const char* from);
    ~IconvHandle();
    IconvHandle(IconvHandle&& other) noexcept;
    IconvHandle& operator=(IconvHandle&& other) noexcept;
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;

    bool ok() const { return cd_ != invalid(); }
    iconv_t get() const { return cd_; }

  private:
    static iconv_t invalid() { return reinterpret_cast<iconv_t>(-1); }
    iconv_t cd_;
};

// Text converted to UTF-8 and how many substitutes it got.
struct DecodedText {
    std::string utf8;
    std::size_t substitutes = 0;
};

// Converts texts of one encoding to UTF-8; keep one for many texts of the same encoding.
class TextDecoder {
  public:
    explicit TextDecoder(const TextEncoding& encoding);

    // BYTES as valid UTF-8. Console bytes take their characters (IBM PC from code page 437,
    // bytes below 0x80 unchanged, control bytes included); every byte or sequence that does not
    // convert becomes one REPLACEMENT_CHARACTER, none is dropped. When iconv cannot open the
    // encoding's set at all, every byte from 0x80 on is a substitute.
    DecodedText decode(std::string_view bytes);

  private:
    TextEncoding encoding_;
    IconvHandle iconv_;
};

// One character that the target set cannot hold, and what was written instead.
struct Replacement {
    std::string original;     // the character, UTF-8
    std::string replacement;  // what stands for it, UTF-8 ("EUR", "-", "?")
    std::size_t count = 0;    // how often it occurred
    bool operator==(const Replacement&) const = default;
};

// UTF-8 text converted into a set, with the characters that had to be replaced.
struct EncodedText {
    std::string bytes;
    std::vector<Replacement> replaced;  // in order of first occurrence
};

// Converts UTF-8 texts (the editor's, the user's) into one encoding.
class TextEncoder {
  public:
    explicit TextEncoder(const TextEncoding& encoding);

    // UTF8 (broken sequences taken as REPLACEMENT_CHARACTER) composed into precomposed
    // characters and converted. A character the set lacks is transliterated by iconv's
    // //TRANSLIT ("€" becomes "EUR") or, when nothing fits, written as '?', and listed in
    // replaced. UTF-8 targets never replace anything.
    EncodedText encode(std::string_view utf8);

  private:
    // The bytes that stand in for CODE: iconv's transliteration, else '?'.
    std::string transliterate(std::string_view original);

    TextEncoding encoding_;
    IconvHandle exact_;     // into the target set, no transliteration (Other only)
    IconvHandle translit_;  // the same with //TRANSLIT
    TextDecoder back_;      // shows a replacement as UTF-8
};

}  // namespace tessa
