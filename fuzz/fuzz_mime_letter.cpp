// Fuzzes finding the Internet letter in a driver's letter text, its MIME walk with the parts
// converted to UTF-8, and header values decoded to UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "text/charset_conversion.h"
#include "text/mime_display.h"
#include "text/mime_letter.h"
#include "text/mime_parts.h"
#include "text/mime_words.h"

namespace {

bool validUtf8(const std::string& text) {
    return tessa::TextDecoder(tessa::TextEncoding::utf8(true)).decode(text).utf8 == text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 20) return 0;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const bool latin1 = size > 0 && (data[0] & 1);
    if (!validUtf8(tessa::headerWordsUtf8(text.substr(0, 4096), latin1))) std::abort();
    const std::optional<tessa::MimeLetter> mime = tessa::mimeLetter(text);
    if (!mime) return 0;
    // The body is the text behind the front, unchanged.
    if (mime->front > size || !mime->letter.ends_with(text.substr(mime->front))) std::abort();
    tessa::DisplayHooks hooks;
    hooks.convert = [latin1](std::string_view bytes, std::string_view charset) {
        return tessa::TextDecoder(tessa::mimeCharset(charset, latin1).encoding).decode(bytes).utf8;
    };
    hooks.header = [latin1](std::string_view value) {
        return tessa::headerWordsUtf8(value, latin1);
    };
    const tessa::MimeTree tree = tessa::parseMime(mime->letter);
    if (!validUtf8(tessa::displayText(mime->letter, tree, hooks))) std::abort();
    return 0;
}
