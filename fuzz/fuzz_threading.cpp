// Fuzzes the threading: lines of tab-separated fields (identifier, references, in-reply-to,
// area, number, reply-to, subject, date) threaded into rows that hold every letter once, each
// below its parent.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/threading.h"

namespace {

// Cuts the text before the first tab off the caller's view and moves the view past that tab.
// Without a tab it takes the rest and leaves the view empty, so later calls on a short line yield
// empty fields.
std::string_view field(std::string_view& line) {
    const std::size_t tab = line.find('\t');
    const std::string_view f = line.substr(0, tab);
    line = tab == std::string_view::npos ? std::string_view() : line.substr(tab + 1);
    return f;
}

// Skips characters that are not digits, so "-1x2" gives -12, and text without digits gives 0. Only
// the first 12 bytes count, which keeps the sum far from overflowing.
long long numberOf(std::string_view text) {
    long long n = 0;
    bool minus = !text.empty() && text[0] == '-';
    for (std::size_t i = minus ? 1 : 0; i < text.size() && i < 12; ++i)
        if (text[i] >= '0' && text[i] <= '9') n = n * 10 + (text[i] - '0');
    return minus ? -n : n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 16) return 0;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<tessa::ThreadLetter> letters;
    while (!input.empty()) {
        const std::size_t end = input.find('\n');
        std::string_view line = input.substr(0, end);
        input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
        tessa::ThreadLetter l;
        // Each call consumes one field, so the order of these statements is the input format. An
        // empty line still makes a letter.
        l.messageId = field(line);
        l.references = field(line);
        l.inReplyTo = field(line);
        // Twelve digits can exceed an int; the remainder fits and keeps its sign, so -100001
        // becomes -1.
        l.area = static_cast<int>(numberOf(field(line)) % 100000);
        l.msgNumber = static_cast<int>(numberOf(field(line)) % 100000);
        l.replyTo = static_cast<int>(numberOf(field(line)) % 100000);
        l.subject = field(line);
        l.date = numberOf(field(line));
        letters.push_back(l);
    }
    const std::vector<tessa::ThreadRow> rows = tessa::threadLetters(letters);
    if (rows.size() != letters.size()) __builtin_trap();
    // With equal counts, finding no letter twice proves that none is missing.
    std::vector<bool> seen(letters.size(), false);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const tessa::ThreadRow& row = rows[r];
        if (row.letter < 0 || static_cast<std::size_t>(row.letter) >= letters.size() ||
            seen[static_cast<std::size_t>(row.letter)])
            __builtin_trap();
        seen[static_cast<std::size_t>(row.letter)] = true;
        // The end is exclusive: a row without children at r may end at r + 1.
        if (row.subtreeEnd <= static_cast<int>(r) ||
            static_cast<std::size_t>(row.subtreeEnd) > rows.size())
            __builtin_trap();
        if (row.parent < 0) {
            if (row.depth != 0) __builtin_trap();
        } else {
            const auto parent = static_cast<std::size_t>(row.parent);
            // The order test comes first, as it also keeps the index into rows within range.
            if (parent >= r || rows[parent].depth + 1 != row.depth ||
                rows[parent].thread != row.thread || rows[parent].subtreeEnd < row.subtreeEnd)
                __builtin_trap();
        }
        // At most two bytes per level, capped at 8 levels: depth 3 allows 6, depth 20 allows 16.
        if (tessa::treePrefix(rows, r, tessa::TreeStyle::Ascii, 8).size() >
            2 * static_cast<std::size_t>(row.depth < 8 ? row.depth : 8))
            __builtin_trap();
    }
    return 0;
}
