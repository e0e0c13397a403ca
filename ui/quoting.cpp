// Letter text written into a reply, a forward or a print file: quoting with initials, defusing
// tear and origin lines, and the share of quoted text in an edited reply.
#include "ui/quoting.h"

#include "app/files.h"
#include "app/text_utils.h"

#include "ui/letter_lines.h"

namespace tessa {
namespace {

// Kludge lines are written with an at sign for their marker, so that they are inert text.
std::string withoutKludgeMarker(const std::string& text) {
    // Only a leading 0x01 is replaced, one byte for one byte, so the text keeps its length and
    // quotePrefix still fits it.
    if (!text.empty() && text[0] == '\x01') return '@' + text.substr(1);
    return text;
}

}  // namespace

OverlongMode overlongModeOf(const char* value) {
    // Setting bit 0x20 makes 'P' (0x50) equal 'p' (0x70); null gives 0 and falls to the default.
    switch (value ? value[0] | 0x20 : 0) {
        case 'p':
            return OverlongMode::Permit;
        case 'f':
            return OverlongMode::Fold;
        default:
            return OverlongMode::Quote;
    }
}

// "John Doe" gives " JD", "Anna" gives " An", and an empty sender leaves just the blank.
std::string quoteInitials(std::string_view sender) {
    const std::string first = splitName(sender, ' ', true);
    const std::string rest = splitName(sender, ' ', false);
    std::string initials = " ";
    if (!first.empty()) initials += first[0];
    if (!rest.empty()) {
        initials += rest[0];
    } else if (first.size() > 1) {
        initials += first[1];
    }
    return initials;
}

std::string quoteBody(const std::vector<BodyLine>& lines, const QuoteStyle& style) {
    std::string out;
    const std::string lead = style.noInitials ? std::string() : style.initials;
    for (const BodyLine& line : lines) {
        if (!line.quotable) continue;
        const std::string text = withoutKludgeMarker(line.text);
        if (line.quoted && line.quotePrefix >= 0) {
            const std::size_t p = static_cast<std::size_t>(line.quotePrefix);
            // With "JD> hi" and a prefix of 3 this gives "JD>> hi". The min keeps the start within
            // the text, because substr throws when it lies beyond the end.
            out += text.substr(0, p) + '>' + text.substr(std::min(p, text.size())) + '\n';
        } else if (line.quoted) {
            switch (style.overlong) {
                case OverlongMode::Permit:
                    // Taking back the last line feed joins the continuation to the line before it:
                    // "JD>> some" and "words" become "JD>> some words".
                    if (!out.empty() && out.back() == '\n') out.pop_back();
                    out += ' ' + text + '\n';
                    break;
                case OverlongMode::Quote:
                    out += " >> " + text + '\n';
                    break;
                case OverlongMode::Fold:
                    out += text + '\n';
                    break;
            }
        } else if (text.empty() && style.omitEmptyQuotes) {
            out += '\n';
        } else {
            out += lead + "> " + text + '\n';
        }
    }
    return out;
}

std::string defuseBody(const std::vector<BodyLine>& lines) {
    std::string out;
    for (const BodyLine& line : lines) {
        std::string text = withoutKludgeMarker(line.text);
        // The second character decides: "--- x" becomes "-!- x" and " * Origin" becomes " !
        // Origin".
        if (!line.quotable && text.size() >= 2 && (text[1] == '-' || text[1] == '*')) text[1] = '!';
        out += text + '\n';
    }
    return out;
}

int quotedShare(std::FILE* file, bool arrowNoQuote) {
    long total = 0, quoted = 0;
    std::string line;
    while (std::size_t consumed = readLine(file, line, 128)) {
        total += static_cast<long>(consumed);
        // A line is quoted when a prefix length, even 0, is found. A line longer than the buffer
        // is counted in pieces, each judged by its own start.
        if (quotePrefixLength(line, arrowNoQuote) >= 0) quoted += static_cast<long>(consumed);
    }
    // The division drops the fraction, so 2 of 3 characters give 66.
    return total == 0 ? 0 : static_cast<int>(quoted * 100 / total);
}

}  // namespace tessa
