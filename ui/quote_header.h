// The quote header of a reply: a template with "@" codes filled in from the answered letter.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessa {

// Longest expanded quote header.
inline constexpr std::size_t QUOTE_HEADER_MAX = 255;

// What the "@" codes of a quote header stand for.
struct QuoteFields {
    std::string sender;      // @O, as the letter view shows it
    std::string senderName;  // @f and @F are split from it
    std::string recipient;   // @R; @t and @T are split from it
    std::string date;        // @D
    std::string subject;     // @S
    std::string address;     // @A, the sender's address formatted for the area (may be empty)
};

// TEMPLATE with "@N" a line feed, "@ " a blank, "@O", "@R", "@D", "@S", "@A" the fields, "@f"
// and "@F" the first word and the rest of the sender name, "@t" and "@T" the same of the
// recipient, "@@" an at sign; any other "@c" stays as it is. Cut to QUOTE_HEADER_MAX.
std::string expandQuoteHeader(std::string_view templ, const QuoteFields& fields);

}  // namespace tessa
