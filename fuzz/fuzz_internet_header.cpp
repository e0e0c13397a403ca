// Fuzzes the Internet header reader and the header-word encoder's round trip.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "text/internet_header.h"
#include "text/letter_charset.h"
#include "text/mime.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 20) return 0;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    bool latin1 = false;
    tessa::InternetHeader header = tessa::parseInternetHeader(input, latin1);
    // The charset of a letter text, read from its kludge lines; only Other encodings name one.
    const tessa::TextEncoding encoding =
        tessa::letterTextEncoding(input, size > 0 ? input[0] : '\x01', latin1, size & 1);
    if ((encoding.kind == tessa::TextEncoding::Kind::Other) == encoding.charset.empty())
        std::abort();
    if (header.length > input.size() || header.lines < 0) std::abort();
    for (const auto* field : {&header.subject, &header.fromName, &header.toName})
        if (*field && (*field)->size() > tessa::MAX_HEADER_LINE) std::abort();

    // The reader that hands out views finds what the copying reader finds.
    tessa::InternetHeaderView view;
    std::string storage;
    bool viewLatin1 = false;
    tessa::parseInternetHeader(input, view, storage, viewLatin1);
    auto same = [](const std::optional<std::string_view>& v, const std::optional<std::string>& c) {
        return v ? c && *v == *c : !c;
    };
    auto sameAddress = [](const std::optional<std::string_view>& v,
                          const std::optional<std::string>& c) {
        return v && !v->empty() ? c && *v == *c : !c;
    };
    if (!same(view.subject, header.subject) || !same(view.fromName, header.fromName) ||
        !same(view.toName, header.toName) || !same(view.date, header.date) ||
        !same(view.messageId, header.messageId) || !same(view.references, header.references) ||
        !sameAddress(view.fromAddress, header.fromAddress) ||
        !sameAddress(view.replyTo, header.replyTo) || viewLatin1 != latin1 ||
        view.quotedPrintable != header.quotedPrintable)
        std::abort();

    // Whatever the user types as a subject comes back from its encoded words, once the header
    // line is unfolded. Plain text that already looks like an encoded word is left out, and NUL,
    // which an encoded word cannot carry.
    std::string_view subject = input.substr(0, 512);
    if (subject.find("=?") == std::string_view::npos &&
        subject.find('\0') == std::string_view::npos &&
        subject.find_first_of("\r\n") == std::string_view::npos) {
        std::string encoded = tessa::encodeWords(subject);
        std::string unfolded;
        for (char c : encoded)
            if (c != '\n') unfolded += c;
        bool wordLatin1 = false;
        bool utf8 = false;
        std::string back = tessa::decodeHeaderWords(unfolded, wordLatin1, &utf8);
        // Encoded words come back as UTF-8 of the ISO-8859-1 text they were written from.
        const std::string expected =
            utf8 ? tessa::TextDecoder(tessa::TextEncoding::console(true)).decode(subject).utf8
                 : std::string(subject);
        if (back != expected) std::abort();
    }
    return 0;
}
