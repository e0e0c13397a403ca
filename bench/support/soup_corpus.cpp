// Deterministic unpacked SOUP packets for the benchmarks.
#include "bench/support/soup_corpus.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/support/mbox_corpus.h"

namespace tessa::bench {
namespace {

// Builds two kinds of SOUP packets: writeSoupCorpus deals the letters of the mailbox corpus out to
// a fixed set of areas, and writeSoupAreasCorpus makes many areas of one small letter each. Both
// write the message files first, then the AREAS list, then an empty marker file whose presence
// lets a later call return at once. A failed run leaves its files but no marker, so the next call
// opens them anew and truncates them. soupCorpusFile and soupCorpusForm fix the name and form of
// an area for the writer and its callers alike.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The area of the next letter: area 0 gets about a third, the others less and less.
int pickArea(std::mt19937& random) {
    // Plain remainders are used because the standard fixes the output of mt19937 but not that of
    // its distributions, which may differ between libraries.
    if (random() % 1000 < 330) return 0;
    // Two draws multiplied favour low areas: 500 and 500 give 250, then 250 * 19 / 1000 = 4 and
    // area 5. The result runs from 1 to 19.
    const std::size_t skew = (random() % 1000) * (random() % 1000) / 1000;
    return 1 + static_cast<int>(skew * (SOUP_CORPUS_AREAS - 1) / 1000);
}

bool put(std::FILE* f, const std::string& s) {
    return std::fwrite(s.data(), 1, s.size(), f) == s.size();
}

}  // namespace

// File names count from 1 while areas count from 0: area 0 is "0000001.MSG". The seven digits are
// also the prefix listed in AREAS.
std::string soupCorpusFile(int n) {
    char name[16];
    std::snprintf(name, sizeof name, "%07d.MSG", n + 1);
    return name;
}

char soupCorpusForm(int n) {
    // Mostly news in the binary form, some mail areas and the older forms.
    static const char kForms[] = "BbBuBmBBbBuBBmBBBuBB";
    return kForms[n % SOUP_CORPUS_AREAS];
}

bool writeSoupCorpus(const std::string& directory, std::size_t letters) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(directory, ec);
    const std::string marker = directory + "/.complete-" + std::to_string(letters);
    if (fs::exists(marker)) return true;
    if (!roomForCorpus(directory, letters * CORPUS_BYTES_PER_LETTER)) return false;

    std::vector<File> files;
    std::string areas;
    for (int n = 0; n < SOUP_CORPUS_AREAS; ++n) {
        const std::string name = soupCorpusFile(n);
        // All files stay open together, as consecutive letters go to different areas.
        files.emplace_back(std::fopen((directory + "/" + name).c_str(), "wb"));
        if (!files.back()) return false;
        const char form = soupCorpusForm(n);
        const bool mail = form == 'b' || form == 'm';
        // Area 0 gives "0000001", "bench.group0" and "Bnn", area 1 gives "0000002", "mail.box1"
        // and "bnm", separated by tabs.
        areas += name.substr(0, 7) + "\t" +
                 (mail ? "mail.box" + std::to_string(n) : "bench.group" + std::to_string(n)) +
                 "\t" + form + "n" + (mail ? "m" : "n") + "\n";
    }
    CorpusLetters corpus(letters);
    std::mt19937 random(4711u + static_cast<unsigned>(letters));
    for (std::size_t i = 0; i < letters; ++i) {
        const int n = pickArea(random);
        std::FILE* f = files[static_cast<std::size_t>(n)].get();
        std::string message = corpus.letter(i);
        const char form = soupCorpusForm(n);
        // Without a line feed, find returns npos, npos + 1 wraps to 0 and nothing is erased. The
        // sizes written below count the message after this cut.
        if (form != 'm') message.erase(0, message.find('\n') + 1);  // the "From " line
        bool ok = true;
        switch (form) {
            case 'B':
            case 'b': {
                // The length goes out high byte first: 300 bytes give 00 00 01 2C.
                std::string length(4, '\0');
                for (int b = 0; b < 4; ++b)
                    length[static_cast<std::size_t>(b)] =
                        static_cast<char>((message.size() >> (24 - 8 * b)) & 0xFF);
                ok = put(f, length) && put(f, message);
                break;
            }
            case 'u':
                ok = put(f, "#! rnews " + std::to_string(message.size()) + "\n") && put(f, message);
                break;
            default:
                ok = put(f, message);
        }
        if (!ok) return false;
    }
    for (File& f : files) {
        if (std::fclose(f.release()) != 0) return false;
    }
    File out(std::fopen((directory + "/AREAS").c_str(), "wb"));
    if (!out || !put(out.get(), areas) || std::fclose(out.release()) != 0) return false;
    File done(std::fopen(marker.c_str(), "wb"));
    return done != nullptr;
}

bool writeSoupAreasCorpus(const std::string& directory, std::size_t areas) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(directory, ec);
    // The "areas-" part keeps this marker apart from that of writeSoupCorpus, where the same
    // number would count letters.
    const std::string marker = directory + "/.complete-areas-" + std::to_string(areas);
    if (fs::exists(marker)) return true;
    // Each small file takes a block of its own.
    if (!roomForCorpus(directory, areas * 8192)) return false;
    std::string list;
    for (std::size_t n = 0; n < areas; ++n) {
        char prefix[24];
        std::snprintf(prefix, sizeof prefix, "%07zu", n + 1);
        const std::string group = "bench.group" + std::to_string(n);
        list += std::string(prefix) + "\t" + group + "\tBnn\n";
        const std::string message = "From: user" + std::to_string(n % 5000) +
                                    "@example.org\nNewsgroups: " + group +
                                    "\nSubject: the only letter of " + group + "\nMessage-ID: <" +
                                    std::to_string(n) + "@example.org>\n\nHello.\n";
        std::string length(4, '\0');
        for (int b = 0; b < 4; ++b)
            length[static_cast<std::size_t>(b)] =
                static_cast<char>((message.size() >> (24 - 8 * b)) & 0xFF);
        // Opened and closed within one pass, so the number of open files does not grow with AREAS.
        File f(std::fopen((directory + "/" + prefix + ".MSG").c_str(), "wb"));
        if (!f || !put(f.get(), length) || !put(f.get(), message) || std::fclose(f.release()) != 0)
            return false;
    }
    File out(std::fopen((directory + "/AREAS").c_str(), "wb"));
    if (!out || !put(out.get(), list) || std::fclose(out.release()) != 0) return false;
    File done(std::fopen(marker.c_str(), "wb"));
    return done != nullptr;
}

}  // namespace tessa::bench
