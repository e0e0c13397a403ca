// The quote header of a reply: a template with "@" codes filled in from the answered letter.
#include "ui/quote_header.h"

#include "app/text_utils.h"

namespace tessa {

// Expands the template in one pass from left to right: plain bytes are copied, and an at sign with
// the byte after it is replaced by a field or a fixed character. Text taken from a field is not
// scanned again, so "@N" inside a subject stays as typed.
std::string expandQuoteHeader(std::string_view templ, const QuoteFields& fields) {
    std::string out;
    for (std::size_t i = 0; i < templ.size() && out.size() < QUOTE_HEADER_MAX; ++i) {
        const char c = templ[i];
        // An at sign at the very end has no code behind it and is copied, so the read of the next
        // byte below stays inside the template.
        if (c != '@' || i + 1 >= templ.size()) {
            out += c;
            continue;
        }
        const char code = templ[++i];
        switch (code) {
            case 'N':
                out += '\n';
                break;
            case ' ':
                out += ' ';
                break;
            case 'O':
                out += fields.sender;
                break;
            case 'R':
                out += fields.recipient;
                break;
            case 'D':
                out += fields.date;
                break;
            case 'S':
                out += fields.subject;
                break;
            case 'A':
                out += fields.address;
                break;
            case 'f':
            case 'F':
                out += splitName(fields.senderName, ' ', code == 'f');
                break;
            case 't':
            case 'T':
                out += splitName(fields.recipient, ' ', code == 't');
                break;
            case '@':
                out += '@';
                break;
            default:
                out += '@';
                out += code;
                break;
        }
    }
    // The loop tests the length only between codes, so one field can pass the limit: 250 bytes and
    // a 20-byte subject make 270, cut here to 255.
    if (out.size() > QUOTE_HEADER_MAX) out.resize(QUOTE_HEADER_MAX);
    return out;
}

}  // namespace tessa
