// Steps the Fidonet-style drivers share on a letter's text.
#include "drivers/fido_text.h"

#include "text/driver_toolkit.h"

#include "core/letter_header.h"
#include "core/net_address.h"

namespace tessa {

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
    if (std::optional<std::size_t> at = DriverToolkit::findOrigin(text)) {
        std::string_view origin = text.substr(*at);
        origin = origin.substr(0, origin.find_first_of(")\n"));
        // Only a Fidonet address replaces the sender's; other text in parentheses is not one.
        if (scanAddress(origin).count >= 3) address.set(origin);
    }
    if (point) address.setNumbers(address.zone(), address.net(), address.node(), *point);
    if (!(address == header.address())) header.setAddress(address);
}

void setLetterTextEncoding(std::string_view text, LetterHeader& header, bool internet) {
    header.setTextEncoding(letterTextEncoding(text, '\001', header.latin1(), internet));
}

}  // namespace tessa
