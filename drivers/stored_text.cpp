// Letter texts as the OMEN and Hippo packets store them.
#include "drivers/stored_text.h"

namespace tessa {

std::string readableText(std::string_view stored) {
    std::string text;
    text.reserve(stored.size());
    for (char c : stored) {
        if (c == '\r') continue;
        text += c == '\0' ? ' ' : c;
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) text.pop_back();
    return text;
}

}  // namespace tessa
