// Letter text written into a reply, a forward or a print file: quoting with initials, defusing
// tear and origin lines, and the share of quoted text in an edited reply.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace tessa {

// One display line of a letter as the letter view builds it.
struct BodyLine {
    std::string text;
    bool quotable = true;  // false for tear, origin, signature separator and signature lines
    bool quoted = false;   // the line is of the quoted kind
    int quotePrefix = -1;  // length of its quote prefix; -1 for continuation lines
};

// What OverlongReplyLines does with the continuation of a wrapped quoted line.
enum class OverlongMode { Permit, Quote, Fold };

// The mode named by the first letter (either case) of the option value; QUOTE when unset or
// unknown.
OverlongMode overlongModeOf(const char* value);

// The initials put in front of quoted lines: a blank, the first character of the first word,
// and the first character of the rest after its first blank (the second character of the first
// word when there is no rest).
std::string quoteInitials(std::string_view sender);

// How the lines of a reply are quoted.
struct QuoteStyle {
    std::string initials;     // as quoteInitials gives them, translated for display
    bool noInitials = false;  // Internet areas: "> " alone in front of plain lines
    OverlongMode overlong = OverlongMode::Quote;
    bool omitEmptyQuotes = false;  // empty lines stay empty
};

// LINES quoted for a reply. Lines that are not quotable are left out; a quoted line gets one
// more '>' behind its prefix; plain lines get the initials and "> " in front.
std::string quoteBody(const std::vector<BodyLine>& lines, const QuoteStyle& style);

// LINES as they are, for a forward or a print file, except that a tear line or origin line gets
// '!' as its second character, so that it is no tear line or origin line any more.
std::string defuseBody(const std::vector<BodyLine>& lines);

// The share (percent) of quoted characters in FILE, read from its current position in lines of
// at most 127 characters; 0 for an empty file.
int quotedShare(std::FILE* file, bool arrowNoQuote);

}  // namespace tessa
