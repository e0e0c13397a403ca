// Display text of a 5 MB MIME letter carrying a 4 MB base64 attachment, an HTML alternative
// and a forwarded letter, beside a floor scanner that only counts the letter's line feeds.
#include <benchmark/benchmark.h>
#include <cstring>
#include <random>
#include <string>

#include "text/html_text.h"
#include "text/mime_display.h"
#include "text/mime_parts.h"

#include "core/letter_header.h"

#include "ui/interface.h"
#include "ui/letter_body.h"
#include "ui/letter_lines.h"
#include "ui/memory_screen.h"

#include "bench/support/bench_main.h"
#include "bench/support/bench_options.h"

namespace tessa {
namespace {

constexpr std::int64_t kFiveMegabytes = 5 << 20;

// Base64 of BYTES random bytes in lines of 76 characters.
std::string base64Lines(std::size_t bytes) {
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::mt19937 random(5);
    std::string out;
    const std::size_t characters = (bytes + 2) / 3 * 4;
    out.reserve(characters + characters / 76 + 2);
    for (std::size_t i = 0; i < characters; ++i) {
        out += alphabet[random() % 64];
        if (i % 76 == 75) out += '\n';
    }
    out += '\n';
    return out;
}

// Quoted-printable HTML paragraphs and a plain version of about BYTES each.
std::string paragraphs(std::size_t bytes, bool html) {
    std::string out;
    const char* words[] = {"offline", "reader", "packet", "letter", "caf=C3=A9", "reply"};
    std::mt19937 random(7);
    while (out.size() < bytes) {
        if (html) out += "<p>";
        for (int w = 0; w < 10; ++w) out += std::string(words[random() % 6]) + " ";
        out += html ? "<a href=3D\"https://example.org/\">more</a></p>\n" : "\n";
    }
    return out;
}

// About 5 MB: a multipart/mixed letter with an alternative (plain and HTML, 400 KB each), a
// 4 MB attachment and a forwarded letter with a text part.
const std::string& fiveMegabyteLetter() {
    static const std::string letter = [] {
        std::string t =
            "From: Sender <s@example.org>\nTo: r@example.com\nSubject: big\nMIME-Version: 1.0\n"
            "Content-Type: multipart/mixed; boundary=\"==outer==\"\n\n"
            "--==outer==\nContent-Type: multipart/alternative; boundary=\"==alt==\"\n\n"
            "--==alt==\nContent-Type: text/plain; charset=utf-8\n"
            "Content-Transfer-Encoding: quoted-printable\n\n";
        t += paragraphs(400 << 10, false);
        t += "\n--==alt==\nContent-Type: text/html; charset=utf-8\n"
             "Content-Transfer-Encoding: quoted-printable\n\n";
        t += paragraphs(400 << 10, true);
        t += "\n--==alt==--\n\n--==outer==\nContent-Type: application/pdf; name=\"big.pdf\"\n"
             "Content-Disposition: attachment; filename=\"big.pdf\"\n"
             "Content-Transfer-Encoding: base64\n\n";
        t += base64Lines(3 << 20);  // 4 MB of base64
        t += "\n--==outer==\nContent-Type: message/rfc822\n\nFrom: F <f@example.org>\n"
             "Subject: inner\n\n";
        while (t.size() < static_cast<std::size_t>(kFiveMegabytes) - 32)
            t += "forwarded text line\n";
        t += "\n--==outer==--\n";
        return t;
    }();
    return letter;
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

// What opening the letter in the viewer costs: the walk and the display text.
void display(benchmark::State& state, bool htmlOnly) {
    const std::string& letter = fiveMegabyteLetter();
    for (auto _ : state) {
        MimeTree tree = parseMime(letter);
        if (htmlOnly) {
            // The HTML alternative rendered, as for a letter without a plain part.
            for (const MimePart& part : tree.parts)
                if (part.type == "text/html")
                    benchmark::DoNotOptimize(htmlToText(decodeBody(letter, part)).size());
        } else {
            std::string text = displayText(letter, tree);
            benchmark::DoNotOptimize(text.data());
            state.counters["display_bytes"] = static_cast<double>(text.size());
        }
        state.counters["parts"] = static_cast<double>(tree.parts.size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * letter.size()));
}

// The letter as the mailbox driver hands it to the viewer: its header as kludge lines.
const std::string& driverText() {
    static const std::string text = [] {
        const std::string& letter = fiveMegabyteLetter();
        const std::size_t end = letter.find("\n\n");
        std::string out = "\x01";
        for (char c : letter.substr(0, end + 1)) {
            out += c;
            if (c == '\n') out += '\x01';
        }
        return out + "\n" + letter.substr(end + 2);
    }();
    return text;
}

// What opening the letter in the viewer costs: its display body and its lines at 80 columns,
// on a UTF-8 terminal (UTF8) or one of the console set.
void viewerOpen(benchmark::State& state, bool utf8) {
    bench::BenchOptions options("mime_letter");
    MemoryScreen screen;
    screen.setUtf8(utf8);
    Interface ui(options.store, nullptr);
    const LetterHeader header(nullptr, 0, "Sender", "r", "big", "", 1, 0, 0, 0, true, nullptr,
                              std::nullopt, std::nullopt, std::nullopt, nullptr);
    const std::string& text = driverText();
    for (auto _ : state) {
        const std::string body = letterDisplayBody(header, text, false);
        const LetterLines lines = buildLetterLines(body, LineOptions{80, false, false, utf8});
        benchmark::DoNotOptimize(lines.lines.data());
        state.counters["lines"] = static_cast<double>(lines.lines.size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void decodeAttachment(benchmark::State& state) {
    const std::string& letter = fiveMegabyteLetter();
    MimeTree tree = parseMime(letter);
    for (auto _ : state)
        for (const MimePart& part : tree.parts)
            if (part.name == "big.pdf") benchmark::DoNotOptimize(decodeBody(letter, part).size());
}

void registerAll() {
    auto add = [](const std::string& name, auto run) {
        benchmark::RegisterBenchmark((name + "/" + std::to_string(kFiveMegabytes)).c_str(), run)
            ->Unit(benchmark::kMillisecond);
    };
    add("mime/floor", [](benchmark::State& state) { countLineFeeds(state, fiveMegabyteLetter()); });
    add("mime/display", [](benchmark::State& state) { display(state, false); });
    add("mime/render_html", [](benchmark::State& state) { display(state, true); });
    add("mime/decode_attachment", decodeAttachment);
    add("mime/viewer_open_utf8", [](benchmark::State& state) { viewerOpen(state, true); });
    add("mime/viewer_open_console", [](benchmark::State& state) { viewerOpen(state, false); });
}

}  // namespace
}  // namespace tessa

int main(int argc, char** argv) {
    tessa::registerAll();
    return tessa::bench::runBenchmarks(argc, argv);
}
