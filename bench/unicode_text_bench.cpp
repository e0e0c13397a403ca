// UTF-8 letter text: reading a 5 MB letter as UTF-8 and its display lines wrapped by cells (also
// as one endless paragraph), each beside a floor scanner that only counts its line feeds; the
// search of 300,000 subjects by the Unicode matcher beside today's byte-wise matcher on ASCII.
#include <benchmark/benchmark.h>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "text/case_fold.h"
#include "text/charset_conversion.h"
#include "text/display_width.h"

#include "ui/list_pattern.h"

#include "bench/support/bench_main.h"

namespace tessa {
namespace {

constexpr std::int64_t kFiveMegabytes = 5 << 20;
constexpr std::int64_t kSubjects = 300000;

// Words of several scripts, emoji sequences and combining marks, as a mixed-language digest has.
const char* const kWords[] = {
    "привет",          "сообщение", "пакет",  "ελληνικά", "κείμενο", "日本語",     "テキスト",
    "한국어",          "offline",   "reader", "Grüße",    "naïve",   "cafe\u0301", "😀",
    "👨\u200D👩\u200D👧", "🇩🇪",        "—",      "€",        "ж",       "日本",       "quoted"};

// About BYTES of UTF-8 letter text in lines of 20 to 79 cells, some of them quoted.
std::string letterText(std::size_t bytes, char lineEnd) {
    std::mt19937 random(11);
    std::string text;
    text.reserve(bytes + 200);
    while (text.size() < bytes) {
        if (random() % 20 == 0) text += "> ";
        std::string line;
        const int cells = 20 + static_cast<int>(random() % 60);
        while (displayWidth(line) < cells) {
            line += kWords[random() % std::size(kWords)];
            line += ' ';
        }
        text += line;
        text += lineEnd;
    }
    return text;
}

const std::string& fiveMegabyteLetter() {
    static const std::string text = letterText(kFiveMegabytes, '\n');
    return text;
}

const std::string& endlessParagraph() {
    static const std::string text = letterText(kFiveMegabytes, ' ');
    return text;
}

// The display lines of TEXT at 80 cells: every source line wrapped (broken UTF-8 would come out
// as substitutes).
std::size_t displayLines(const std::string& text) {
    std::size_t lines = 0;
    std::string_view rest(text);
    while (!rest.empty()) {
        const std::size_t lf = rest.find('\n');
        const std::string_view line = rest.substr(0, lf);
        lines += wrapLine(line, 80).size();
        rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
    }
    return lines;
}

void wrapCase(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        const std::size_t lines = displayLines(text);
        benchmark::DoNotOptimize(lines);
        state.counters["lines"] = static_cast<double>(lines);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Reading the letter's text as UTF-8 once: the check for broken sequences and the copy.
void decodeCase(benchmark::State& state, const std::string& text) {
    TextDecoder decoder(TextEncoding::utf8(false));
    for (auto _ : state) {
        const DecodedText decoded = decoder.decode(text);
        benchmark::DoNotOptimize(decoded.utf8.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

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

// Subjects of list entries: ASCII ones, or Cyrillic ones of the same words.
std::vector<std::string> subjects(bool cyrillic) {
    static const char* ascii[] = {"Re: modem trouble", "New echo area rules",  "Offline readers",
                                  "Packet sizes",      "Fwd: tagline contest", "Hello all"};
    static const char* russian[] = {"Re: проблема с модемом", "Новые правила эхи", "Оффлайн ридеры",
                                    "Размеры пакетов", "Привет всем"};
    std::mt19937 random(5);
    std::vector<std::string> out;
    out.reserve(kSubjects);
    for (std::int64_t i = 0; i < kSubjects; ++i) {
        out.push_back(cyrillic ? russian[random() % std::size(russian)]
                               : ascii[random() % std::size(ascii)]);
        out.back() += " #" + std::to_string(i);
    }
    return out;
}

const std::vector<std::string>& asciiSubjects() {
    static const std::vector<std::string> s = subjects(false);
    return s;
}

const std::vector<std::string>& cyrillicSubjects() {
    static const std::vector<std::string> s = subjects(true);
    return s;
}

template <typename Matcher>
void searchCase(benchmark::State& state, const Matcher& matcher,
                const std::vector<std::string>& texts) {
    for (auto _ : state) {
        int matched = 0;
        for (const std::string& t : texts) matched += matcher.matches(t) ? 1 : 0;
        benchmark::DoNotOptimize(matched);
        state.counters["matched"] = matched;
    }
}

// The floor of a search: touching every byte of every subject once.
void touchSubjects(benchmark::State& state, const std::vector<std::string>& texts) {
    for (auto _ : state) {
        unsigned sum = 0;
        for (const std::string& t : texts) {
            for (char c : t) sum += static_cast<unsigned char>(c);
        }
        benchmark::DoNotOptimize(sum);
    }
}

void registerAll() {
    auto add = [](const std::string& name, std::int64_t size, auto run) {
        benchmark::RegisterBenchmark((name + "/" + std::to_string(size)).c_str(), run)
            ->Unit(benchmark::kMillisecond);
    };
    add("utf8_viewer/floor", kFiveMegabytes,
        [](benchmark::State& state) { countLineFeeds(state, fiveMegabyteLetter()); });
    add("utf8_viewer/decode", kFiveMegabytes,
        [](benchmark::State& state) { decodeCase(state, fiveMegabyteLetter()); });
    add("utf8_viewer/lines", kFiveMegabytes,
        [](benchmark::State& state) { wrapCase(state, fiveMegabyteLetter()); });
    add("utf8_viewer/endless_paragraph", kFiveMegabytes,
        [](benchmark::State& state) { wrapCase(state, endlessParagraph()); });
    for (const char* pattern : {"MODEM", "zzz"}) {
        const std::string p = pattern;
        add("ascii_search_" + p + "/floor", kSubjects,
            [](benchmark::State& state) { touchSubjects(state, asciiSubjects()); });
        add("ascii_search_" + p + "/list_matcher", kSubjects,
            [p](benchmark::State& state) { searchCase(state, ListMatcher(p), asciiSubjects()); });
        add("ascii_search_" + p + "/unicode_matcher", kSubjects, [p](benchmark::State& state) {
            searchCase(state, UnicodeMatcher(p), asciiSubjects());
        });
    }
    add("cyrillic_search/floor", kSubjects,
        [](benchmark::State& state) { touchSubjects(state, cyrillicSubjects()); });
    add("cyrillic_search/unicode_matcher", kSubjects, [](benchmark::State& state) {
        searchCase(state, UnicodeMatcher("ПРИВЕТ"), cyrillicSubjects());
    });
    // ASCII patterns over the Cyrillic subjects: no Cyrillic letter folds to "f", "w" or "d",
    // while the sharp s of the same block folds to "s".
    for (const char* pattern : {"fwd", "rules"}) {
        const std::string p = pattern;
        add("cyrillic_search_" + p + "/unicode_matcher", kSubjects, [p](benchmark::State& state) {
            searchCase(state, UnicodeMatcher(p), cyrillicSubjects());
        });
    }
}

}  // namespace
}  // namespace tessa

int main(int argc, char** argv) {
    tessa::registerAll();
    return tessa::bench::runBenchmarks(argc, argv);
}
