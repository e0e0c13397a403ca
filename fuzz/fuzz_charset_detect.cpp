// Fuzzes the charset names of Content-Type values and CHRS kludges and the conversion of a text
// in the named encoding: lookups never fail without a short report, decoded text is valid UTF-8,
// and text of the console sets converts back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "text/charset_conversion.h"
#include "text/utf8.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

void checkLookup(const tessa::CharsetLookup& found, bool latin1) {
    check(found.known == found.report.empty());
    check(found.report.size() <= 79 && tessa::isValidUtf8(found.report));
    if (!found.known) check(found.encoding == tessa::TextEncoding::console(latin1));
}

void checkConversion(const tessa::TextEncoding& encoding, std::string_view body) {
    const tessa::DecodedText decoded = tessa::TextDecoder(encoding).decode(body);
    check(tessa::isValidUtf8(decoded.utf8));
    // Replies are written in a console set or UTF-8 only.
    if (encoding.kind == tessa::TextEncoding::Kind::Other) return;
    const tessa::EncodedText back = tessa::TextEncoder(encoding).encode(decoded.utf8);
    if (encoding.kind == tessa::TextEncoding::Kind::Console) {
        check(back.bytes == body && back.replaced.empty());
    } else {
        check(back.bytes == decoded.utf8 && back.replaced.empty());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 1 << 16) return 0;
    const bool latin1 = (data[0] & 1) != 0;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    // The first line is a Content-Type value or a CHRS kludge value, the rest the letter text.
    const std::size_t lf = input.find('\n');
    const std::string_view value = input.substr(0, lf);
    const std::string_view body = lf == std::string_view::npos ? "" : input.substr(lf + 1);

    const std::string_view name = tessa::contentTypeCharset(value);
    check(name.empty() || (name.data() >= value.data() &&
                           name.data() + name.size() <= value.data() + value.size()));
    const tessa::CharsetLookup mime = tessa::mimeCharset(name, latin1);
    checkLookup(mime, latin1);
    const tessa::CharsetLookup chrs = tessa::chrsCharset(value, latin1);
    checkLookup(chrs, latin1);

    const tessa::TextEncoding undeclared = tessa::undeclaredInternetText(body, latin1);
    check((undeclared.kind == tessa::TextEncoding::Kind::Utf8) ==
          (tessa::utf8Shape(body) == tessa::Utf8Shape::Utf8));
    checkConversion(mime.encoding, body);
    checkConversion(chrs.encoding, body);
    checkConversion(undeclared, body);
    return 0;
}
