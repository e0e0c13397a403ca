// Fuzzes the HTML rendering: the tag taming pass and the walk over gumbo's tree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "text/html_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 20) return 0;
    std::string_view html(reinterpret_cast<const char*>(data), size);
    std::string text = tessa::htmlToText(html);
    // Every line is finished.
    if (!text.empty() && text.back() != '\n') std::abort();
    return 0;
}
