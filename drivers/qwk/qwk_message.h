// Parsers of messages.dat: header blocks, the walk from header to header, letter texts and the
// extended header lines at the top of QWKE texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessa::qwk {

// The fields of one 128-byte header block, read where they lie. BLOCK must hold at least
// BLOCK_SIZE bytes and outlive the view.
class HeaderView {
  public:
    explicit HeaderView(std::string_view block) : block_(block) {}

    unsigned char status() const { return static_cast<unsigned char>(block_[0]); }
    // Status 0x00 or 0xFF: a block without a letter.
    bool isEmpty() const { return status() == 0x00 || status() == 0xFF; }
    // Status '*' or '+'.
    bool isPrivate() const { return status() == '*' || status() == '+'; }
    int number() const;
    // "MM-DD-YY HH:MM" with trailing blanks cut, so a blank date gives an empty text.
    std::string date() const;
    // The name and subject fields with trailing blanks (and NULs) cut.
    std::string_view to() const;
    std::string_view from() const;
    std::string_view subject() const;
    int replyTo() const;
    // The block count when the field holds a decimal number (blanks around it allowed).
    std::optional<long> blocks() const;
    // Bytes 123-124, little-endian.
    unsigned conference() const;
    // Bytes 122-124 are blanks: the header comes from a writer that kept the conference only in
    // the number field.
    bool lacksConferenceField() const;

  private:
    std::string_view field(std::size_t offset, std::size_t size) const;

    std::string_view block_;
};

// Bytes of text behind a header whose block count is BLOCKS: (BLOCKS - 1) * 128, where a count
// below 1 counts as 1, so a walk always moves forward.
std::uint64_t textBytes(long blocks);

// One step of the walk through messages.dat (or a reply .msg file) DATA at the header block
// at OFFSET.
struct ScanStep {
    enum Kind {
        End,     // no whole block left at OFFSET
        Skip,    // an empty block or one whose block count is not a number
        Letter,  // a letter: its text lies at textOffset, textLength bytes (cut at the end)
    };
    Kind kind = End;
    std::uint64_t textOffset = 0;
    std::uint64_t textLength = 0;
    bool cut = false;        // the block count reached past the end of DATA
    std::uint64_t next = 0;  // offset of the next header block, always beyond OFFSET
};
ScanStep scanAt(std::string_view data, std::uint64_t offset);
// The same step from the header block HEADER read at OFFSET of a file of SIZE bytes.
ScanStep scanHeader(const HeaderView& header, std::uint64_t offset, std::uint64_t size);

// A letter text as the reader shows it, from the raw bytes RAW: NUL becomes a blank, 0x8D is
// dropped with STRIPSOFTCR, 0xE3 becomes a line feed, carriage returns are dropped, trailing
// blanks and line feeds are removed. With UTF8 the bytes of a valid UTF-8 sequence are kept as
// they are (0xE3 leads many of them, 0x8D continues some).
std::string decodeText(std::string_view raw, bool stripSoftCr, bool utf8);

// Longest values the extended header lines carry.
inline constexpr std::size_t EXT_NAME_MAX = 60;
inline constexpr std::size_t EXT_SUBJECT_MAX = 80;

// The "To:", "From:" and "Subject:" lines at the top of a QWKE text.
struct ExtendedLines {
    std::optional<std::string> to;
    std::optional<std::string> from;
    std::optional<std::string> subject;
    int lines = 0;             // lines consumed
    std::size_t consumed = 0;  // bytes of TEXT they took, an empty line behind them included
};

// Reads the extended lines at the start of TEXT (line feeds as line ends): while a line begins
// with "To:", "From:" or "Subject:" (exact case) it is consumed, its value (blanks after the
// keyword skipped, at most 60 or 80 characters) kept. With CUT, the header of a packet that
// does not announce QWKE, a line is taken only when its value is too long for the header field
// and the header's cut field begins it, as the lines of real producers are. A line feed right
// behind the consumed lines is consumed too.
ExtendedLines readExtendedLines(std::string_view text, const HeaderView* cut);

// Marks the control lines that BBS packages put at the top of a text (line feeds as line ends):
// in the first lines, as long as each is an extended line ("To:", "From:", "Subject:") or a
// control line ("@" and an upper-case word such as MSGID, TZ or REPLY, then ":"), the '@' of
// each control line becomes the kludge marker 1 and the control lines move behind the extended
// lines, which stay first for readExtendedLines. Every other text is left as it is.
void markControlLines(std::string& text);

}  // namespace tessa::qwk
