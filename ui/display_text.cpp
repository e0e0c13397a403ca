// Texts of the open service as the console shows them: the display translation of the
// character set and dates with English month names.
#include "ui/display_text.h"

#include <clocale>
#include <locale.h>

#include "ui/interface.h"

namespace tessa {

// Without an interface the default-constructed value is returned unchanged.
ConsoleCharset displayCharset() {
    ConsoleCharset console;
    if (Interface* ui = currentInterface()) {
        console.latin1 = ui->screen().latin1();
        console.toggled = ui->translateToggled();
    }
    return console;
}

bool utf8Display() {
    Interface* ui = currentInterface();
    return ui && ui->screen().utf8();
}

std::string displayText(std::string_view text, bool latin1) {
    std::string out(text);
    // The translation works in place, hence on a copy of the caller's text.
    toDisplay(out, latin1, displayCharset());
    return out;
}

std::string displayText(std::string_view text, const TextEncoding& encoding) {
    if (!utf8Display()) {
        // Texts not in UTF-8 need only the choice between the two console sets, so the flag is
        // passed straight on.
        if (encoding.kind != TextEncoding::Kind::Utf8) return displayText(text, encoding.latin1);
        // What has an ISO-8859-1 form is shown in it; kludge lines keep their bytes.
        std::string folded(text);
        foldUtf8Lines(folded);
        return displayText(folded, true);
    }
    // The toggle affects Console texts alone: they are decoded as the opposite set, while other
    // encodings are decoded as declared.
    if (encoding.kind == TextEncoding::Kind::Console && displayCharset().toggled) {
        return TextDecoder(TextEncoding::console(!encoding.latin1)).decode(text).utf8;
    }
    return TextDecoder(encoding).decode(text).utf8;
}

std::string formatLocalTime(const char* format, std::time_t time) {
    // Created once and reused by every call. If it cannot be made, strftime runs under the
    // program's own locale. A result too long for the buffer gives n = 0 and an empty string.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    std::tm local{};
    localtime_r(&time, &local);
    char buffer[128];
    const std::size_t n = cLocale ? strftime_l(buffer, sizeof buffer, format, &local, cLocale)
                                  : std::strftime(buffer, sizeof buffer, format, &local);
    return std::string(buffer, n);
}

std::string fitText(std::string_view text, int width) {
    // Must come before the casts, which would turn a negative width into a huge size. Width 5
    // makes "abc" into "abc" plus two blanks, width 2 makes it "ab".
    if (width <= 0) return std::string();
    std::string out(text.substr(0, static_cast<std::size_t>(width)));
    out.resize(static_cast<std::size_t>(width), ' ');
    return out;
}

std::string terminalSafeText(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // Unsigned, so that bytes from 0x80 up are not mistaken for control bytes and pass
        // unchanged. Each replacement is one byte for one, so the length stays the same.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) c = '?';
    }
    return out;
}

}  // namespace tessa
