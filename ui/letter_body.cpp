// The letter text the viewer shows.
#include "ui/letter_body.h"

#include <algorithm>

#include "text/mime_letter.h"
#include "text/mime_parts.h"
#include "text/mime_words.h"

#include "core/driver_set.h"
#include "core/letter_header.h"
#include "core/mail_manager.h"

#include "ui/display_text.h"

namespace tessa {

DisplayHooks utf8DisplayHooks(const TextEncoding& encoding) {
    DisplayHooks hooks;
    hooks.convert = [encoding](std::string_view bytes, std::string_view charset) {
        TextEncoding from = encoding;
        if (!charset.empty())
            from = mimeCharset(charset, encoding.latin1).encoding;
        else if (encoding.kind == TextEncoding::Kind::Console)
            from = undeclaredInternetText(bytes, encoding.latin1);
        // The translation toggle swaps the console sets, as displayText does.
        if (from.kind == TextEncoding::Kind::Console && utf8Display() && displayCharset().toggled)
            from = TextEncoding::console(!from.latin1);
        return TextDecoder(from).decode(bytes).utf8;
    };
    hooks.header = [latin1 = encoding.latin1](std::string_view value) {
        return headerWordsUtf8(value, latin1);
    };
    return hooks;
}

std::string screenText(std::string_view utf8, bool latin1) {
    if (utf8Display()) return std::string(utf8);
    return displayText(TextEncoder(TextEncoding::console(latin1)).encode(utf8).bytes, latin1);
}

std::string letterDisplayBody(const LetterHeader& header, std::string_view text, bool showKludges) {
    const TextEncoding encoding = header.textEncoding();
    // The key '=' turns decoding off for the letters of the service: they show as sent.
    const DriverSet* drivers = header.mgr() ? header.mgr()->driverSet() : nullptr;
    if (showKludges || (drivers && !drivers->hasQp())) return displayText(text, encoding);
    const std::optional<MimeLetter> mime = mimeLetter(text);
    if (!mime) return displayText(text, encoding);
    std::string out = displayText(text.substr(0, mime->front), encoding);
    if (!out.empty() && out.back() != '\n') out += '\n';
    const MimeTree tree = parseMime(mime->letter);
    const DisplayHooks hooks = utf8DisplayHooks(encoding);
    std::string parts;
    for (const DisplaySegment& segment : displaySegments(mime->letter, tree, hooks))
        parts += segment.text;
    out += screenText(parts, encoding.latin1);
    // A NUL would end the text for the line builder; the drivers show it as a blank too.
    std::replace(out.begin(), out.end(), '\0', ' ');
    return out;
}

}  // namespace tessa
