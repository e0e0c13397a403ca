// Building the display lines of very large letters (5 MB, 100,000 lines, one endless
// paragraph), each beside a floor scanner that only counts the line feeds of the same text.
#include <benchmark/benchmark.h>
#include <cstring>
#include <random>
#include <string>

#include "text/charset.h"

#include "ui/display_text.h"
#include "ui/letter_lines.h"

#include "bench/support/bench_main.h"

namespace tessa {
namespace {

// About BYTES of letter text in lines of 20 to 79 characters, with quotes, a signature and
// kludge lines sprinkled in, as long digests and log letters have.
std::string letterText(std::size_t bytes) {
    std::mt19937 random(11);
    static const char* words[] = {"the",   "offline", "reader", "packet", "modem", "echo",
                                  "reply", "quoted",  "text",   "line",   "area",  "tagline"};
    std::string text;
    text.reserve(bytes + 100);
    while (text.size() < bytes) {
        const unsigned kind = random() % 20;
        if (kind == 0) text += "> ";
        if (kind == 1) text += "\x01PATH: 2:240/1 2:240/5\n";
        std::string line;
        const std::size_t length = 20 + random() % 60;
        while (line.size() < length) line += std::string(words[random() % 12]) + " ";
        text += line;
        text += '\n';
    }
    text += "-- \nSomebody\n";
    return text;
}

// A text of LINES short lines.
std::string manyLines(int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i) text += "line " + std::to_string(i) + " of a long log\n";
    return text;
}

void buildAndTranslate(benchmark::State& state, const std::string& text, bool kludges) {
    for (auto _ : state) {
        // As the viewer does on a byte terminal: the text in the console set, then its lines.
        const std::string shown = displayText(text, true);
        LetterLines built = buildLetterLines(shown, LineOptions{80, kludges, false});
        benchmark::DoNotOptimize(built.lines.data());
        state.counters["lines"] = static_cast<double>(built.lines.size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

constexpr std::int64_t kFiveMegabytes = 5 << 20;
constexpr std::int64_t kManyLines = 100000;

const std::string& fiveMegabyteLetter() {
    static const std::string text = letterText(kFiveMegabytes);
    return text;
}

// One paragraph of 5 MB without a line feed: every display line is wrapped and reflowed.
const std::string& endlessParagraph() {
    static const std::string text = [] {
        std::string t = fiveMegabyteLetter();
        for (char& c : t) {
            if (c == '\n') c = ' ';
            if (c == '\x01') c = '@';
        }
        return t;
    }();
    return text;
}

const std::string& hundredThousandLines() {
    static const std::string text = manyLines(kManyLines);
    return text;
}

// The lines of UTF-8 TEXT as a UTF-8 terminal builds them: by cells.
void buildCells(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        LetterLines built = buildLetterLines(text, LineOptions{80, false, false, true});
        benchmark::DoNotOptimize(built.lines.data());
        state.counters["lines"] = static_cast<double>(built.lines.size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// The 5 MB letter with the letters a to m in Cyrillic (two bytes, one cell) and x and y as a CJK
// character (three bytes, two cells), cut at 5 MB.
const std::string& fiveMegabyteUtf8Letter() {
    static const std::string text = [] {
        const std::string& ascii = fiveMegabyteLetter();
        std::string t;
        t.reserve(ascii.size() * 2);
        for (std::size_t i = 0; i < ascii.size() && t.size() < ascii.size(); ++i) {
            const char c = ascii[i];
            if (c >= 'a' && c <= 'm')
                t += "\xd0" + std::string(1, static_cast<char>(0xb0 + (c - 'a')));
            else if (c == 'x' || c == 'y')
                t += "\xe6\x97\xa5";
            else
                t += c;
        }
        return t;
    }();
    return text;
}

// The floor: finding every line feed of TEXT, nothing more.
void countLineFeeds(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        std::size_t lines = 0;
        for (const char* p = text.data();
             (p = static_cast<const char*>(std::memchr(p, '\n', text.data() + text.size() - p)));
             ++p)
            ++lines;
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void registerAll() {
    // Cases of the 5 MB letter are named by its size in bytes, those of the log by its lines.
    auto add = [](const std::string& name, std::int64_t size, auto run) {
        benchmark::RegisterBenchmark((name + "/" + std::to_string(size)).c_str(), run)
            ->Unit(benchmark::kMillisecond);
    };
    add("viewer/floor", kFiveMegabytes,
        [](benchmark::State& state) { countLineFeeds(state, fiveMegabyteLetter()); });
    add("viewer/lines", kFiveMegabytes,
        [](benchmark::State& state) { buildAndTranslate(state, fiveMegabyteLetter(), false); });
    add("viewer/lines_with_kludges", kFiveMegabytes,
        [](benchmark::State& state) { buildAndTranslate(state, fiveMegabyteLetter(), true); });
    add("viewer/endless_paragraph", kFiveMegabytes,
        [](benchmark::State& state) { buildAndTranslate(state, endlessParagraph(), false); });
    add("viewer/cells_utf8", kFiveMegabytes,
        [](benchmark::State& state) { buildCells(state, fiveMegabyteUtf8Letter()); });
    add("viewer/cells_ascii", kFiveMegabytes,
        [](benchmark::State& state) { buildCells(state, fiveMegabyteLetter()); });
    add("viewer_log/floor", kManyLines,
        [](benchmark::State& state) { countLineFeeds(state, hundredThousandLines()); });
    add("viewer_log/lines", kManyLines,
        [](benchmark::State& state) { buildAndTranslate(state, hundredThousandLines(), false); });
}

}  // namespace
}  // namespace tessa

int main(int argc, char** argv) {
    tessa::registerAll();
    return tessa::bench::runBenchmarks(argc, argv);
}
