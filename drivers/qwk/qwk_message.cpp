// Parsers of messages.dat.
#include "drivers/qwk/qwk_message.h"

#include <charconv>

#include "text/utf8.h"

#include "drivers/qwk/qwk_records.h"
#include "drivers/qwk/qwk_text.h"

namespace tessa::qwk {

// Reads letters from fixed 128-byte blocks and prepares their texts for display. HeaderView picks
// fields out of a block without copying it, and scanHeader uses its block count to find the text
// and the next header. decodeText turns the raw bytes into text with line feeds, the form that
// markControlLines and readExtendedLines expect. Marking has to come before reading the extended
// lines, since a control line in front of them would end that reading at once.
std::string_view HeaderView::field(std::size_t offset, std::size_t size) const {
    return trimTrailing(block_.substr(offset, size));
}

int HeaderView::number() const {
    return leadingNumber(block_.substr(HDR_NUMBER, HDR_NUMBER_SIZE));
}

std::string HeaderView::date() const {
    std::string text(block_.substr(HDR_DATE, HDR_DATE_SIZE));
    text += ' ';
    text += block_.substr(HDR_TIME, HDR_TIME_SIZE);
    text.resize(trimTrailing(text).size());
    return text;
}

std::string_view HeaderView::to() const {
    return field(HDR_TO, HDR_NAME_SIZE);
}

std::string_view HeaderView::from() const {
    return field(HDR_FROM, HDR_NAME_SIZE);
}

std::string_view HeaderView::subject() const {
    return field(HDR_SUBJECT, HDR_NAME_SIZE);
}

int HeaderView::replyTo() const {
    return leadingNumber(block_.substr(HDR_REPLY_TO, HDR_REPLY_TO_SIZE));
}

std::optional<long> HeaderView::blocks() const {
    // The count may stand at either side of its field, padded with blanks. After trimming it must
    // be a number to its end, so "12x" gives nothing and scanHeader skips the block.
    std::string_view text = trimBlanks(trimTrailing(block_.substr(HDR_BLOCKS, HDR_BLOCKS_SIZE)));
    long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < 0)
        return std::nullopt;
    return value;
}

unsigned HeaderView::conference() const {
    // The casts to unsigned char keep bytes from 0x80 up from turning negative. Bytes 0x2C 0x01
    // give 300.
    return static_cast<unsigned char>(block_[HDR_CONFERENCE]) |
           static_cast<unsigned>(static_cast<unsigned char>(block_[HDR_CONFERENCE + 1])) << 8;
}

bool HeaderView::lacksConferenceField() const {
    return block_.substr(HDR_ACTIVE, 3) == "   ";
}

std::uint64_t textBytes(long blocks) {
    // A count of 4 gives 384 bytes; 1, 0 and negative counts give none.
    return blocks > 1 ? static_cast<std::uint64_t>(blocks - 1) * BLOCK_SIZE : 0;
}

ScanStep scanAt(std::string_view data, std::uint64_t offset) {
    if (offset > data.size() || data.size() - offset < BLOCK_SIZE) return ScanStep();
    return scanHeader(HeaderView(data.substr(offset, BLOCK_SIZE)), offset, data.size());
}

ScanStep scanHeader(const HeaderView& header, std::uint64_t offset, std::uint64_t size) {
    ScanStep step;
    // Comparing first keeps the unsigned subtraction from wrapping around when the offset lies
    // past the end.
    if (offset > size || size - offset < BLOCK_SIZE) return step;
    // Without a usable block count the walk moves on by this one block and tries the next as a
    // header.
    step.next = offset + BLOCK_SIZE;
    std::optional<long> blocks = header.isEmpty() ? std::nullopt : header.blocks();
    if (!blocks) {
        step.kind = ScanStep::Skip;
        return step;
    }
    step.kind = ScanStep::Letter;
    step.textOffset = offset + BLOCK_SIZE;
    std::uint64_t length = textBytes(*blocks);
    std::uint64_t available = size - step.textOffset;
    step.cut = length > available;
    step.textLength = step.cut ? available : length;
    // Uses the full length even when the text was cut, which ends the walk. In a file of 512
    // bytes, a header at 128 with 5 blocks has its text at 256, cut from 512 to 256 bytes, and the
    // next offset is 768, where the following step finds no block.
    step.next = step.textOffset + length;
    return step;
}

std::string decodeText(std::string_view raw, bool stripSoftCr, bool utf8) {
    std::string text;
    text.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char ch = raw[i];
        unsigned char c = static_cast<unsigned char>(ch);
        // Has to come before the single-byte rules: E3 81 82 is one character here, not a line end
        // and two stray bytes. Bytes that form no valid sequence fall through to those rules.
        if (utf8 && c >= 0x80) {
            const Utf8Char decoded = decodeUtf8(raw, i);
            if (decoded.valid) {
                text.append(raw.substr(i, decoded.length));
                // The loop adds the last 1 itself.
                i += decoded.length - 1;
                continue;
            }
        }
        if (c == 0)
            text += ' ';
        else if (c == QWK_SOFT_CR && stripSoftCr)
            continue;
        else if (c == QWK_LINE_END)
            text += '\n';
        else if (c != '\r')
            text += ch;
    }
    // NULs have become blanks by now, so the padding of the last block goes too.
    std::size_t end = text.find_last_not_of(" \n");
    text.resize(end == std::string::npos ? 0 : end + 1);
    return text;
}

ExtendedLines readExtendedLines(std::string_view text, const HeaderView* cut) {
    struct Keyword {
        std::string_view word;
        std::size_t limit;
        // Pointers to members let one loop fill the three results and compare each with its own
        // header field.
        std::optional<std::string> ExtendedLines::*slot;
        std::string_view (HeaderView::*field)() const;
    };
    static constexpr Keyword kKeywords[] = {
        {"To:", EXT_NAME_MAX, &ExtendedLines::to, &HeaderView::to},
        {"From:", EXT_NAME_MAX, &ExtendedLines::from, &HeaderView::from},
        {"Subject:", EXT_SUBJECT_MAX, &ExtendedLines::subject, &HeaderView::subject},
    };
    ExtendedLines result;
    std::size_t pos = 0;
    for (;;) {
        std::string_view rest = text.substr(pos);
        const Keyword* keyword = nullptr;
        for (const Keyword& k : kKeywords)
            if (rest.starts_with(k.word)) keyword = &k;
        if (!keyword) break;
        std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        std::string_view value = line.substr(keyword->word.size());
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        // Both limits exceed the 25 bytes of a header field, so this cut cannot change the outcome
        // of the test below. With a cut header, "To: Bob" stays in the text, while a 40-character
        // subject is taken if it begins with what the header holds.
        value = value.substr(0, keyword->limit);
        // A line continues a cut field only when its value is too long for the field.
        if (cut &&
            (value.size() <= HDR_NAME_SIZE || !value.starts_with((cut->*(keyword->field))())))
            break;
        // A repeated keyword overwrites the earlier value.
        result.*(keyword->slot) = std::string(value);
        ++result.lines;
        pos += end == std::string_view::npos ? line.size() : end + 1;
    }
    // Without extended lines a leading empty line belongs to the text and stays.
    if (result.lines > 0 && pos < text.size() && text[pos] == '\n') ++pos;
    result.consumed = pos;
    return result;
}

namespace {

bool isExtendedLine(std::string_view line) {
    return line.starts_with("To:") || line.starts_with("From:") || line.starts_with("Subject:");
}

// "@", a word of upper-case letters, digits, '-' and '_' of two characters or more, then ":".
bool isControlLine(std::string_view line) {
    if (!line.starts_with('@')) return false;
    std::size_t i = 1;
    while (i < line.size() &&
           ((line[i] >= 'A' && line[i] <= 'Z') || (line[i] >= '0' && line[i] <= '9') ||
            line[i] == '-' || line[i] == '_'))
        ++i;
    // The "@" and two word characters make 3, so "@A:" is ordinary text.
    return i >= 3 && i < line.size() && line[i] == ':';
}

}  // namespace

void markControlLines(std::string& text) {
    std::string extended;
    std::string control;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find('\n', pos);
        const std::size_t next = end == std::string::npos ? text.size() : end + 1;
        // The view includes the line feed and points into the text, which therefore must not
        // change until the loop is done.
        const std::string_view line = std::string_view(text).substr(pos, next - pos);
        if (isControlLine(line)) {
            control += '\x01';
            control += line.substr(1);
        } else if (isExtendedLine(line)) {
            extended += line;
        } else {
            break;
        }
        // Every moved line ends with a line feed; one missing at the end of TEXT comes off below.
        if (end == std::string::npos) (line.starts_with('@') ? control : extended) += '\n';
        pos = next;
    }
    if (control.empty()) return;
    // Taken before the text is rebuilt. "@TZ: 1" followed by "To: A" without a line feed becomes
    // "To: A", a line feed and the marked TZ line, whose own line feed is then removed, so the
    // text still ends without one.
    const bool cutLineFeed = pos == text.size() && text.back() != '\n';
    text = extended + control + text.substr(pos);
    if (cutLineFeed) text.pop_back();
}

}  // namespace tessa::qwk
