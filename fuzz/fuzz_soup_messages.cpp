// Fuzzes the splitting of SOUP message files in every form, the personal test, and the header
// and index-line readers on each letter found. The first input byte picks the form.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/internet_header.h"

#include "drivers/soup/soup_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessa::soup;
    if (size < 1 || size > 1 << 20) return 0;
    static const char kForms[][2] = {{'b', 'n'}, {'B', 'n'}, {'u', 'n'},
                                     {'m', 'n'}, {'i', 'c'}, {'i', 'C'}};
    const auto& form = kForms[data[0] % 6];
    std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::uint64_t previousEnd = 0;
    for (const Locator& letter : scanMessageFile(bytes, form[0], form[1])) {
        // Letters lie inside the file, in order, never overlapping.
        if (letter.offset > bytes.size() || letter.length > bytes.size() - letter.offset)
            __builtin_trap();
        if (letter.offset < previousEnd) __builtin_trap();
        previousEnd = letter.offset + letter.length;
        if (form[0] == 'i') {
            parseIndexLine(lineAt(bytes, letter.offset), form[1] == 'c');
            continue;
        }
        std::string_view text = bytes.substr(letter.offset, letter.length);
        mentions(text, "me@example.org");
        bool latin1 = true;
        tessa::InternetHeader header = tessa::parseInternetHeader(text, latin1);
        if (header.length > text.size()) __builtin_trap();
    }
    return 0;
}
