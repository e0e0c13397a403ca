// Building the display lines of very large letters (5 MB, 100,000 lines, one endless
// paragraph), beside a floor scanner that only counts the line feeds of the same text.
#include <benchmark/benchmark.h>
#include <cstring>
#include <random>
#include <string>

#include "text/charset.h"

#include "ui/letter_lines.h"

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
        LetterLines built = buildLetterLines(text, LineOptions{80, kludges, false});
        translateLines(built.lines, true, ConsoleCharset{}, false);
        benchmark::DoNotOptimize(built.lines.data());
        state.counters["lines"] = static_cast<double>(built.lines.size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_FiveMegabyteLetter(benchmark::State& state) {
    static const std::string text = letterText(5u << 20);
    buildAndTranslate(state, text, false);
}
BENCHMARK(BM_FiveMegabyteLetter)->Unit(benchmark::kMillisecond);

void BM_FiveMegabyteLetterWithKludges(benchmark::State& state) {
    static const std::string text = letterText(5u << 20);
    buildAndTranslate(state, text, true);
}
BENCHMARK(BM_FiveMegabyteLetterWithKludges)->Unit(benchmark::kMillisecond);

void BM_HundredThousandLines(benchmark::State& state) {
    static const std::string text = manyLines(100000);
    buildAndTranslate(state, text, false);
}
BENCHMARK(BM_HundredThousandLines)->Unit(benchmark::kMillisecond);

// One paragraph of 5 MB without a line feed: every display line is wrapped and reflowed.
void BM_OneEndlessParagraph(benchmark::State& state) {
    static const std::string text = [] {
        std::string t = letterText(5u << 20);
        for (char& c : t) {
            if (c == '\n') c = ' ';
            if (c == '\x01') c = '@';
        }
        return t;
    }();
    buildAndTranslate(state, text, false);
}
BENCHMARK(BM_OneEndlessParagraph)->Unit(benchmark::kMillisecond);

// The floor: finding every line feed of the 5 MB letter, nothing more.
void BM_FloorCountLineFeeds(benchmark::State& state) {
    static const std::string text = letterText(5u << 20);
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
BENCHMARK(BM_FloorCountLineFeeds)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tessa

BENCHMARK_MAIN();
