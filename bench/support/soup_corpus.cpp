// Deterministic unpacked SOUP packets for the benchmarks.
#include "bench/support/soup_corpus.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace tessa::bench {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A small xorshift generator: the same seed gives the same corpus everywhere.
struct Random {
    std::uint64_t state = 0x2545F4914F6CDD1Dull;
    std::uint64_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
};

// The area of the next letter: area 0 gets about a third, the others less and less.
int pickArea(Random& random) {
    if (random.below(1000) < 330) return 0;
    const std::size_t skew = random.below(1000) * random.below(1000) / 1000;
    return 1 + static_cast<int>(skew * (SOUP_CORPUS_AREAS - 1) / 1000);
}

std::size_t pickLength(Random& random) {
    if (random.below(10) == 0) return 2700 + random.below(47000);
    return 300 + random.below(2400);
}

bool isMailArea(int area) {
    return soupCorpusForm(area) == 'b' || soupCorpusForm(area) == 'm';
}

std::string groupName(int area) {
    return isMailArea(area) ? "mailbox." + std::to_string(area)
                            : "comp.bench.group" + std::to_string(area);
}

std::string body(Random& random, std::size_t length, int n, bool qp) {
    static const char* kPlain[] = {"offline", "news",   "reader",  "packet", "group", "letter",
                                   "reply",   "thread", "article", "usenet", "host",  "upload"};
    static const char* kLatin1[] = {"caf\xE9", "na\xEFve",
                                    "Gr\xFC\xDF"
                                    "e",
                                    "\xE0 la"};
    static const char* kQp[] = {"caf=E9", "na=EFve", "Gr=FC=DFe", "=E0 la"};
    std::string text = "Hello,\n\n";
    if (n % 3 == 0) text += "> Quoted line of the article replied to.\n> Another one.\n\n";
    std::size_t column = 0;
    while (text.size() < length) {
        const char* word = random.below(40) == 0
                               ? (qp ? kQp : kLatin1)[random.below(4)]
                               : kPlain[random.below(sizeof kPlain / sizeof kPlain[0])];
        if (n % 20 == 7 && random.below(200) == 0) word = "reader@example.org";
        text += word;
        column += std::char_traits<char>::length(word) + 1;
        if (column > 68) {
            text += qp ? "=\n" : "\n";
            column = 0;
        } else {
            text += ' ';
        }
    }
    return text + "\n-- \nA signature\n";
}

std::string message(Random& random, int area, int n) {
    const bool qp = n % 11 == 3;
    const bool multipart = n % 17 == 5;
    static const char* kNames[] = {"Anna Schmidt", "=?ISO-8859-1?Q?J=F6rg_M=FCller?=", "Bob Jones",
                                   "=?UTF-8?B?RnJhbsOnb2lz?= Dupont", "Chen Wei"};
    const int sender = static_cast<int>(random.below(5000));
    std::string m;
    if (soupCorpusForm(area) == 'b')
        m += "From user" + std::to_string(sender) + "@example.com  Tue Jan  7 12:09:16 2003\n";
    m += "Path: news.example.org!not-for-mail\n";
    m += "From: " + std::string(kNames[sender % 5]) + " <user" + std::to_string(sender) +
         "@example.com>\n";
    if (isMailArea(area))
        m += "To: Bench Reader <reader@example.org>\n";
    else
        m += "Newsgroups: " + groupName(area) + "\n";
    m += "Subject: " + std::string(n % 4 == 0 ? "Re: " : "") + "Topic number " +
         std::to_string(n % 977) + " of the benchmark\n";
    // A tenth of the letters are out of date order.
    const int day = 1 + (n % 10 == 9 ? static_cast<int>(random.below(28)) : (n / 4000) % 28);
    m += "Date: " + std::to_string(day) + " Dec 2026 " + std::to_string(10 + n % 12) +
         ":00:00 +0100\n";
    m += "Message-ID: <" + std::to_string(n) + ".bench@example.org>\n";
    if (n % 4 == 0) {
        m += "References: <" + std::to_string(n / 2) + ".bench@example.org>\n\t<" +
             std::to_string(n - 1) + ".bench@example.org>\n";
    }
    m += "Received: from relay.example.net by news.example.org;\n\tTue, 22 Dec 2026 10:00:00 "
         "+0100\n";
    m += "MIME-Version: 1.0\n";
    const std::string text = body(random, pickLength(random), n, qp);
    if (multipart) {
        m += "Content-Type: multipart/mixed; boundary=\"b" + std::to_string(n) + "\"\n\n";
        m += "--b" + std::to_string(n) + "\nContent-Type: text/plain; charset=ISO-8859-1\n";
        m += "Content-Transfer-Encoding: quoted-printable\n\n" + text + "--b" + std::to_string(n) +
             "--\n";
    } else {
        m += "Content-Type: text/plain; charset=ISO-8859-1\n";
        m += std::string("Content-Transfer-Encoding: ") + (qp ? "quoted-printable" : "8bit") +
             "\n\n" + text;
    }
    return m;
}

bool put(std::FILE* f, const std::string& bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
}

}  // namespace

char soupCorpusForm(int area) {
    static const char kForms[] = {'u', 'b', 'B', 'u', 'm', 'B', 'u', 'b'};
    return kForms[area % 8];
}

std::string soupCorpusFile(int area) {
    char name[16];
    std::snprintf(name, sizeof name, "%07d.MSG", area);
    return name;
}

bool writeSoupCorpus(const std::string& directory, std::size_t letters) {
    std::filesystem::create_directories(directory);
    const std::string stamp = directory + "/.letters";
    if (std::ifstream in(stamp); in) {
        std::size_t written = 0;
        if (in >> written && written == letters) return true;
    }
    std::vector<File> files;
    std::string areas;
    for (int a = 0; a < SOUP_CORPUS_AREAS; ++a) {
        files.emplace_back(std::fopen((directory + "/" + soupCorpusFile(a)).c_str(), "wb"));
        if (!files.back()) return false;
        const char form = soupCorpusForm(a);
        char kind = isMailArea(a) ? 'm' : 'n';
        areas +=
            soupCorpusFile(a).substr(0, 7) + "\t" + groupName(a) + "\t" + form + "n" + kind + "\n";
    }
    Random random;
    bool ok = true;
    for (std::size_t n = 0; n < letters && ok; ++n) {
        const int area = pickArea(random);
        const std::string m = message(random, area, static_cast<int>(n));
        std::FILE* f = files[static_cast<std::size_t>(area)].get();
        switch (soupCorpusForm(area)) {
            case 'u':
                ok = put(f, "#! rnews " + std::to_string(m.size()) + "\n") && put(f, m);
                break;
            case 'm':
                ok = put(f, "From user@example.com  Tue Jan  7 12:09:16 2003\n") && put(f, m);
                break;
            default: {
                std::string length;
                for (int shift = 24; shift >= 0; shift -= 8)
                    length += static_cast<char>((m.size() >> shift) & 0xFF);
                ok = put(f, length) && put(f, m);
            }
        }
    }
    for (File& f : files) ok = std::fclose(f.release()) == 0 && ok;
    std::ofstream(directory + "/AREAS", std::ios::binary) << areas;
    if (!ok) return false;
    std::ofstream(stamp) << letters;
    return true;
}

}  // namespace tessa::bench
