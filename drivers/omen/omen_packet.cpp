// Pure parsers of OMEN packet files.
#include "drivers/omen/omen_packet.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "app/byte_order.h"

#include "text/charset.h"

#include "drivers/omen/omen_records.h"
#include "drivers/stored_text.h"

namespace tessa::omen {
namespace {

bool isSpace(char c) {
    // std::isspace is defined only for unsigned char values and EOF, so a byte above 0x7F in a
    // signed char must be cast first.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The decimal number at POS of TEXT as "%d" reads it (leading white space, a sign), held to the
// range of int; POS moves behind it. Nothing when no digit follows.
std::optional<long long> readNumber(std::string_view text, std::size_t& pos) {
    std::size_t i = pos;
    while (i < text.size() && isSpace(text[i])) ++i;
    bool negative = false;
    // The sign is consumed only when it stands directly before the digits: "-1" gives -1, while "-
    // 1" fails the digit test below.
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    // POS is still unchanged here, so a failed read leaves the caller's position where it was.
    if (i >= text.size() || !isDigit(text[i])) return std::nullopt;
    long long value = 0;
    // The cap after each digit keeps the multiplication from overflowing however long the number
    // is. Digits beyond the cap are still consumed, so POS ends behind the whole number:
    // "99999999999" gives 4294967296.
    for (; i < text.size() && isDigit(text[i]); ++i)
        value = std::min<long long>(value * 10 + (text[i] - '0'), 1LL << 32);
    pos = i;
    return negative ? -value : value;
}

// Keeps the low 32 bits and reads them as a signed number: 4294967295 becomes -1, and the cap of
// readNumber, 4294967296, becomes 0.
int toInt(long long value) {
    return static_cast<int>(static_cast<std::uint32_t>(value));
}

// The area number N of a header line "\1#word  N:", or nothing when LINE is no header line.
std::optional<long long> headerArea(std::string_view line) {
    // The size test comes first because both leading bytes are indexed directly.
    if (line.size() < 2 || line[0] != NEWMSG_SOH || line[1] != '#') return std::nullopt;
    std::size_t i = 2;
    while (i < line.size() && isSpace(line[i])) ++i;
    // The word is only stepped over here; parseLetter reads the message number from it. For "\1#12
    // 3:" the word is "12" and the result 3.
    std::size_t word = i;
    while (i < line.size() && !isSpace(line[i])) ++i;
    if (i == word) return std::nullopt;
    std::optional<long long> area = readNumber(line, i);
    // The colon must follow the digits at once; this keeps other lines that start with the same
    // two bytes from passing as headers.
    if (!area || i >= line.size() || line[i] != ':') return std::nullopt;
    return area;
}

// The recipient part of a letter's second line: after " => ", ending before " From: (".
std::optional<std::string_view> recipientPart(std::string_view line, std::string_view pairs,
                                              std::optional<std::string_view>* address) {
    // For "Ann => Bob From: (1:2/3)" the result is "Bob" and ADDRESS becomes "1:2/3)", closing
    // parenthesis included. ADDRESS may be null, and it is left untouched when the line has no "
    // From: (".
    std::size_t arrow = line.find(" => ");
    if (arrow == std::string_view::npos) return std::nullopt;
    std::string_view to = line.substr(arrow + 4);
    // Only the part behind the arrow is searched, so the same words in the sender's name do not
    // cut the line.
    std::size_t from = findNoCase(to, " From: (", pairs);
    if (from != std::string_view::npos) {
        if (address) *address = to.substr(from + 8);
        to = to.substr(0, from);
    }
    return to;
}

}  // namespace

std::optional<SystemFile> parseSystemFile(std::span<const std::byte> bytes) {
    // All reads at fixed header offsets below rely on this test.
    if (bytes.size() < SYSTEM_HEADER_SIZE) return std::nullopt;
    SystemFile system;
    std::size_t nameLength =
        std::min<std::size_t>(readU8(bytes, SYSTEM_NAME_LENGTH_OFFSET), SYSTEM_NAME_SIZE);
    // Does no range check of its own: the name starts at 1 and has at most 40 characters, which
    // just fits the 41 header bytes tested above.
    auto chars = [&](std::size_t offset, std::size_t length) {
        const char* p = reinterpret_cast<const char*>(bytes.data()) + offset;
        return std::string(p, length);
    };
    system.systemName = chars(SYSTEM_NAME_OFFSET, nameLength);
    // The integer division drops a partial record: 105 bytes leave 64 behind the header, which
    // gives 3 areas and 4 ignored bytes.
    std::size_t count = (bytes.size() - SYSTEM_HEADER_SIZE) / AREA_RECORD_SIZE;
    system.areas.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::span<const std::byte> record =
            bytes.subspan(SYSTEM_HEADER_SIZE + i * AREA_RECORD_SIZE, AREA_RECORD_SIZE);
        SystemArea area;
        // The two bytes of the number are not adjacent, the flags byte lies between them, so they
        // are joined by hand: low 0x34 and high 0x12 give 0x1234.
        area.number =
            readU8(record, AREA_NUMBER_LOW_OFFSET) | readU8(record, AREA_NUMBER_HIGH_OFFSET) << 8;
        area.flags = readU8(record, AREA_FLAGS_OFFSET);
        // A length byte above 16 would reach into the next record, or past the end of the file for
        // the last one.
        std::size_t length =
            std::min<std::size_t>(readU8(record, AREA_NAME_LENGTH_OFFSET), AREA_NAME_SIZE);
        const char* p = reinterpret_cast<const char*>(record.data()) + AREA_NAME_OFFSET;
        area.name.assign(p, length);
        system.areas.push_back(std::move(area));
    }
    return system;
}

std::optional<std::string> systemIdentifier(std::string_view fileName) {
    // The size is tested first so that indexes 6 and 7 exist.
    if (fileName.size() < 8 || fileName[6] == '.' || fileName[7] == '.') return std::nullopt;
    return std::string(fileName.substr(6, 2));
}

std::optional<std::string_view> nextLine(std::string_view bytes, std::size_t& pos) {
    // An empty line comes back as an empty view, not as nothing, so callers that loop until
    // nothing do not stop at blank lines.
    if (pos >= bytes.size()) return std::nullopt;
    std::size_t end = bytes.find('\n', pos);
    std::size_t lineEnd = end == std::string_view::npos ? bytes.size() : end;
    std::string_view line = bytes.substr(pos, std::min(lineEnd - pos, OMEN_LINE_BUFFER - 1));
    pos = end == std::string_view::npos ? bytes.size() : end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    return line;
}

std::vector<std::optional<std::string>> parseAreaDescriptions(std::string_view text,
                                                              std::size_t count) {
    std::vector<std::optional<std::string>> descriptions;
    std::size_t pos = 0;
    while (descriptions.size() < count) {
        std::optional<std::string_view> line = nextLine(text, pos);
        if (!line) break;
        std::size_t colon = line->find(':');
        // A line without a colon still takes up an entry; otherwise all later descriptions would
        // shift to the wrong area.
        if (colon == std::string_view::npos)
            descriptions.emplace_back();
        else
            descriptions.emplace_back(std::string(line->substr(colon + 1)));
    }
    // Fills up a short file with empty entries, so the result has exactly COUNT entries and can be
    // indexed by area.
    descriptions.resize(count);
    return descriptions;
}

InfoSettings parseInfo(std::string_view text) {
    InfoSettings settings;
    std::size_t pos = 0;
    while (std::optional<std::string_view> line = nextLine(text, pos)) {
        // Only the first six characters are compared. The name is everything behind the colon as
        // it stands: "SYSOP: Ann" gives " Ann" with its blank.
        if (compareNoCase(*line, "SYSOP:", 6, "") == 0)
            settings.sysopName = std::string(line->substr(6));
        else if (line->size() == 9 && compareNoCase(*line, "C_SET:ISO", 9, "") == 0)
            settings.latin1 = true;
        else if (line->size() == 9 && compareNoCase(*line, "SELECT:ON", 9, "") == 0)
            settings.selectOn = true;
    }
    return settings;
}

std::vector<LetterLocator> scanNewmsg(std::string_view bytes, std::span<const SystemArea> areas,
                                      std::string_view loginName, std::string_view pairs) {
    std::vector<LetterLocator> letters;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        // Kept before nextLine moves POS, because parseLetter reads the header line again from
        // this offset.
        const std::size_t start = pos;
        std::optional<std::string_view> line = nextLine(bytes, pos);
        std::optional<long long> number = line ? headerArea(*line) : std::nullopt;
        // Lines outside a letter are skipped one at a time until the next header line turns up.
        if (!number) continue;

        std::optional<std::size_t> area;
        // Setting the area here also keeps the loop below from running. Without any areas, -1
        // finds nothing and the letter is left out.
        if (*number == -1 && !areas.empty()) area = 0;
        // The loop ends at the first match, so of two areas with the same number the earlier one
        // gets the letters.
        for (std::size_t i = 0; !area && i < areas.size(); ++i)
            if (areas[i].number == *number) area = i;

        LetterLocator letter;
        letter.offset = start;
        if (area) {
            letter.area = *area;
            if (std::optional<std::string_view> second = nextLine(bytes, pos)) {
                std::optional<std::string_view> to = recipientPart(*second, pairs, nullptr);
                // The lengths must be equal before the texts are compared, so the login name "Bob"
                // does not match a letter to "Bobby". An empty login name makes no letter
                // personal.
                letter.personal = to && !loginName.empty() && to->size() == loginName.size() &&
                                  compareNoCase(*to, loginName, to->size(), pairs) == 0;
            }
        }
        // The text of every header line is stepped over, also of letters left out.
        std::size_t stx = bytes.find(NEWMSG_STX, pos);
        // Without a start byte the letter is kept with an empty text at the end of the file, and
        // the scan stops.
        if (stx == std::string_view::npos) {
            letter.textOffset = bytes.size();
            pos = bytes.size();
        } else {
            letter.textOffset = stx + 1;
            // The search for the next header resumes behind the end byte, so a line in the text
            // that looks like a header starts no letter. With the start byte at 100 and the end
            // byte at 150, the text starts at 101, is 49 bytes long, and the scan goes on at 151.
            std::size_t etx = bytes.find(NEWMSG_ETX, letter.textOffset);
            std::size_t end = etx == std::string_view::npos ? bytes.size() : etx;
            letter.textLength = end - letter.textOffset;
            pos = etx == std::string_view::npos ? bytes.size() : etx + 1;
        }
        if (area) letters.push_back(letter);
    }
    return letters;
}

LetterFields parseLetter(std::string_view bytes, const LetterLocator& letter) {
    LetterFields fields;
    std::size_t pos = letter.offset;
    std::string_view header = nextLine(bytes, pos).value_or(std::string_view());

    // "\1#number area:  date  (replyTo/next) (status)"
    std::size_t i = std::min<std::size_t>(2, header.size());
    // The start was clamped to the header's size, so the substr below does not throw on a header
    // shorter than two bytes.
    std::size_t blank = header.find(' ', i);
    std::string_view number =
        header.substr(i, blank == std::string_view::npos ? header.npos : blank - i);
    std::size_t n = 0;
    if (std::optional<long long> value = readNumber(number, n)) fields.msgNumber = toInt(*value);
    // The gap before the date is the first double blank behind the message number. In "\1#12 3:
    // 01 Jan 90  (5/0) (P)" the number ends at 4, the gap is at 7 and the date starts at 9.
    std::size_t twoBlanks =
        blank == std::string_view::npos ? std::string_view::npos : header.find("  ", blank + 1);
    if (twoBlanks != std::string_view::npos) {
        std::size_t dateStart = twoBlanks + 2;
        // Without the parentheses behind it the date has no end: none is taken.
        std::size_t paren = std::min(header.find('(', dateStart), header.size());
        // The two characters before the parenthesis are the closing gap. In the example it stands
        // at 20, so the date has 20 - 2 - 9 = 9 characters. The second test keeps this unsigned
        // subtraction from wrapping around.
        if (paren < header.size() && paren >= dateStart + 2)
            fields.date = std::string(header.substr(dateStart, paren - 2 - dateStart));
        if (paren < header.size()) {
            std::size_t at = paren + 1;
            // Reading stops at the slash: "(5/0)" gives 5.
            if (std::optional<long long> value = readNumber(header, at))
                fields.replyTo = toInt(*value);
            std::size_t status = header.find('(', paren + 1);
            if (status != std::string_view::npos) {
                std::string_view group = header.substr(status + 1);
                // Without a closing parenthesis the group runs to the end of the line.
                group = group.substr(0, group.find(')'));
                fields.isPrivate = group.find('P') != std::string_view::npos;
                fields.received = group.find('R') != std::string_view::npos;
            }
        }
    }

    std::optional<std::string_view> second = nextLine(bytes, pos);
    if (second) {
        std::optional<std::string_view> address;
        std::size_t arrow = second->find(" => ");
        // Without an arrow the whole line becomes the sender, and the recipient stays empty.
        fields.from = std::string(second->substr(0, arrow));
        if (std::optional<std::string_view> to = recipientPart(*second, "", &address))
            fields.to = std::string(*to);
        if (address) fields.address = std::string(*address);
    }

    // The subject follows a fixed gap and ends at the start of the text.
    std::size_t subject = second ? pos + NEWMSG_SUBJECT_SKIP : bytes.size();
    // The text offset lies one behind the start byte, so that byte is still within the limit; the
    // loop's own test for it keeps it out of the subject.
    std::size_t limit = std::min(bytes.size(), letter.textOffset);
    for (std::size_t k = subject;
         k < limit && bytes[k] != NEWMSG_STX &&
         fields.subject.size() < static_cast<std::size_t>(OMEN_SUBJECT_MAX);
         ++k)
        fields.subject += bytes[k];
    return fields;
}

std::string letterText(std::string_view bytes, const LetterLocator& letter) {
    // Catches locators without a start byte, whose offset equals the file size, and larger
    // offsets, for which substr would throw.
    if (letter.textOffset >= bytes.size()) return std::string();
    return readableText(bytes.substr(letter.textOffset, letter.textLength));
}

}  // namespace tessa::omen
