// Steps the Fidonet-style drivers share on a letter's text.
#include "drivers/fido_text.h"

#include "text/fidonet_text.h"
#include "text/letter_charset.h"

#include "core/letter_header.h"
#include "core/net_address.h"

#include "drivers/reply_files.h"

namespace tessa {

// Works out what a letter's own text says about its sender and its character set, and puts that
// into the header. The point found here is meant to be passed to correctSenderAddress, which
// merges it with the origin line's address. The encoding functions all rest on letterTextEncoding,
// and Utf8Areas remembers which areas proved to carry UTF-8.
std::optional<unsigned> fmptPoint(std::string_view text) {
    constexpr std::string_view kFmpt = "\001FMPT ";
    std::size_t pos = text.find(kFmpt);
    if (pos == std::string_view::npos) return std::nullopt;
    ScannedAddress scanned = scanAddress(text.substr(pos + kFmpt.size()));
    if (scanned.count < 1) return std::nullopt;
    return scanned.numbers[0];
}

void correctSenderAddress(std::string_view text, std::optional<unsigned> point,
                          LetterHeader& header) {
    NetAddress address = header.address();
    if (std::optional<std::size_t> at = findOrigin(text)) {
        std::string_view origin = text.substr(*at);
        origin = origin.substr(0, origin.find_first_of(")\n"));
        // Only a Fidonet address replaces the sender's; other text in parentheses is not one.
        if (scanAddress(origin).count >= 3) address.set(origin);
    }
    // Comes after the origin's address is set, so the FMPT point wins over a point given there.
    if (point) address.setNumbers(address.zone(), address.net(), address.node(), *point);
    if (!(address == header.address())) header.setAddress(address);
}

void setLetterTextEncoding(std::string_view text, LetterHeader& header, bool internet,
                           Utf8Areas* seen) {
    TextEncoding encoding = letterTextEncoding(text, '\001', header.latin1(), internet);
    // Tested before the encoding is moved into the header below.
    if (seen && !internet && encoding.kind == TextEncoding::Kind::Utf8)
        seen->add(header.globalArea());
    header.setTextEncoding(std::move(encoding));
}

bool Utf8Areas::takes(int area, const std::function<std::optional<std::string>()>& first) {
    if (areas_.count(area) != 0) return true;
    // The area is noted before its first letter is fetched, so a missing or unlabelled letter is
    // not asked for again; a later add can still switch the area on.
    if (!probed_.insert(area).second) return false;
    const std::optional<std::string> text = first();
    if (!text || !labelledUtf8(*text)) return false;
    areas_.insert(area);
    return true;
}

bool labelledUtf8(std::string_view text) {
    return letterTextEncoding(text, '\001', false, false).kind == TextEncoding::Kind::Utf8;
}

int labelUtf8Reply(const std::string& textFile, int length) {
    std::optional<std::string> text = readReplyText(textFile, length);
    if (!text || labelledUtf8(*text)) return length;
    // The kludge line and its line end add 15 bytes, so a reply of 100 bytes comes back as 115.
    // Callers must go on with the returned length, or the end of the text is cut off.
    std::string labelled = std::string(kChrsUtf8) + "\n" + *text;
    if (!replaceFileContent(textFile, labelled)) return length;
    return static_cast<int>(labelled.size());
}

void markUtf8Reply(std::string_view text, LetterHeader& header) {
    if (labelledUtf8(text)) header.setTextEncoding(TextEncoding::utf8(header.latin1()));
}

}  // namespace tessa
