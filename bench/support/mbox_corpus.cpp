// Deterministic mailbox corpora for the benchmarks.
#include "bench/support/mbox_corpus.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <sys/stat.h>

namespace tessa::bench {
namespace {

// Makes the mailbox files the benchmarks open, with text drawn from a seeded random stream.
// writeMailboxCorpus() takes letters one by one from CorpusLetters, which keeps a Generator in its
// State, and writes each at once, so the corpus is not gathered in memory. The three writers share
// writeOnce(), which asks roomForCorpus() for space and renames the finished file into place. It
// accepts an existing file unread, so a change to the generated text takes effect only after the
// old corpus is deleted.
const char* const kNames[] = {"Ann Smith", "Bob Jones",   "Carla Ruiz", "Dieter Krause",
                              "Eve Brown", "Frank Moore", "Gina Rossi", "Hans Meier"};
const char* const kEncodedNames[] = {
    "=?ISO-8859-1?Q?J=F6rg_M=FCller?=", "=?UTF-8?B?Sm9zw6kgR2FyY8OtYQ==?=",
    "=?ISO-8859-1?Q?Fran=E7ois_L=E9ger?="};
const char* const kWords[] = {"the",     "mailbox", "letter",  "reader",  "offline", "packet",
                              "archive", "version", "problem", "thanks",  "release", "build",
                              "support", "message", "header",  "subject", "quoted",  "answer"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

// All choices draw from the one random_ stream, so a letter's text depends on the draws before it.
// Adding, removing or moving a pick() changes the rest of the corpus.
class Generator {
  public:
    // The letter count is part of the seed, so a small corpus is not the beginning of a larger
    // one.
    explicit Generator(std::size_t letters) : random_(20240611u + letters) {}

    std::string letter(std::size_t i) {
        std::string out;
        // A tenth of the letters carry a date earlier than their place in the file.
        const bool early = pick(10) == 0;
        // Letters lie 7 minutes apart; an early one is set back 100000 minutes, about 69 days. The
        // added 1000000 keeps the result positive, as dateText() needs for its table indexes: an
        // early letter 0 gets 900000.
        const long minute = static_cast<long>(i) * 7 - (early ? 100000 : 0) + 1000000;
        const std::string date = dateText(minute);
        const std::string user = "user" + std::to_string(pick(5000)) + "@example.org";
        // Cuts dateText() at fixed places: "Tue, 23 Jan 2003" gives "Tue", "Jan" and "23". A
        // change of that format, such as a day of one digit, would break this line.
        out += "From " + user + "  " + date.substr(0, 3) + " " + date.substr(8, 3) + " " +
               date.substr(5, 2) + " 12:00:00 2003\n";
        for (int r = 0, n = 2 + static_cast<int>(pick(3)); r < n; ++r) {
            out += "Received: from host" + std::to_string(pick(900)) +
                   ".example.net (host.example.net [192.0.2." + std::to_string(pick(250)) +
                   "])\n\tby mx.example.org with ESMTP id " + std::to_string(random_()) +
                   "\n\tfor <reader@example.org>; " + date + "\n";
        }
        // One draw out of 20 settles the special form, so a letter has at most one: 0 an encoded
        // name, 1 and 2 quoted-printable, 3 multipart, 4 raw 8-bit text. The other 15 values give
        // a plain letter.
        const std::size_t kind = pick(20);
        const std::string name =
            kind == 0 ? kEncodedNames[pick(3)] : kNames[pick(std::size(kNames))];
        out += "From: " + name + " <" + user + ">\n";
        out += "To: Mail Reader <reader@example.org>\n";
        out += "Subject: " + std::string(pick(3) == 0 ? "Re: " : "") + words(3 + pick(6)) + "\n";
        out += "Date: " + date + "\n";
        out += "Message-ID: <" + std::to_string(i) + "." + std::to_string(random_()) +
               "@example.org>\n";
        if (pick(3) == 0) out += "In-Reply-To: <" + std::to_string(pick(i + 1)) + "@example.org>\n";
        out += "MIME-Version: 1.0\n";
        const bool qp = kind == 1 || kind == 2;
        const bool multipart = kind == 3;
        const bool eightBit = kind == 4;
        if (multipart) {
            out += "Content-Type: multipart/mixed; boundary=\"b" + std::to_string(i) + "\"\n";
        } else {
            out += std::string("Content-Type: text/plain; charset=") +
                   (qp || eightBit ? "ISO-8859-1" : "us-ascii") + "\n";
        }
        if (qp) out += "Content-Transfer-Encoding: quoted-printable\n";
        if (eightBit) out += "Content-Transfer-Encoding: 8bit\n";
        out += pick(2) ? "Status: RO\n" : "Status: O\n";
        out += "\n";
        if (multipart) out += "--b" + std::to_string(i) + "\nContent-Type: text/plain\n\n";
        out += body(qp, eightBit);
        if (multipart) out += "\n--b" + std::to_string(i) + "--\n";
        out += "\n";
        return out;
    }

  private:
    // Gives 0 to n - 1. For n of 0 it returns 0 without a draw, which avoids a division by zero.
    std::size_t pick(std::size_t n) { return n ? random_() % n : 0; }

    std::string words(std::size_t n) {
        std::string s;
        for (std::size_t k = 0; k < n; ++k) {
            if (k) s += ' ';
            s += kWords[pick(std::size(kWords))];
        }
        return s;
    }

    // Counts in months of 28 days within a fixed year, so no day is invalid for its month. Minute
    // 1000000 is day 694 and 640 minutes: "Tue, 23 Jan 2003 10:40:00 +0000". After 336 days, or
    // 69120 letters, the dates repeat.
    static std::string dateText(long minute) {
        char buffer[64];
        const long day = minute / 1440;
        std::snprintf(buffer, sizeof buffer, "%s, %02ld %s 2003 %02ld:%02ld:00 +0000",
                      kDays[day % 7], day % 28 + 1, kMonths[(day / 28) % 12], minute / 60 % 24,
                      minute % 60);
        return buffer;
    }

    // Body sizes: mostly under 1.2 KB, one letter in a hundred from 5 up to about 50 KB.
    std::string body(bool qp, bool eightBit) {
        std::size_t target = 200 + pick(1000);
        if (pick(100) == 0) target = 5000 + pick(45000);
        std::string s;
        // The size is tested between whole lines, so a body may pass its target by part of a line.
        while (s.size() < target) {
            // Kind 2 depends on the letter's encoding; in a letter that is neither
            // quoted-printable nor 8-bit it falls through to plain words.
            const std::size_t kind = pick(12);
            if (kind == 0) {
                s += "> " + words(6 + pick(6)) + "\n";
            } else if (kind == 1) {
                // Without the ">" a body line starting with "From " could be read as the start of
                // another letter.
                s += ">From the quoted line of a body\n";
            } else if (kind == 2 && qp) {
                // The "=" at the line's end is a soft break, so a decoder joins the two lines into
                // one.
                s += "Gr=FC=DFe aus K=F6ln, " + words(5) + "=\n " + words(4) + "\n";
            } else if (kind == 2 && eightBit) {
                // A hex escape takes in all hex digits that follow it, so the character after each
                // one must not be 0-9 or a-f.
                s += "Caf\xe9 cr\xe8me " + words(6) + "\n";
            } else {
                s += words(8 + pick(6)) + "\n";
            }
        }
        return s;
    }

    std::mt19937 random_;
};

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Writes the file of at most BYTES under a temporary name and renames it, so a broken run
// leaves no half file.
template <typename Fill>
bool writeOnce(const std::string& path, std::uintmax_t bytes, Fill&& fill) {
    if (exists(path)) return true;
    const std::string directory = std::filesystem::path(path).parent_path().string();
    if (!roomForCorpus(directory.empty() ? "." : directory, bytes)) return false;
    const std::string temporary = path + ".part";
    std::FILE* f = std::fopen(temporary.c_str(), "wb");
    if (!f) return false;
    bool ok = fill(f);
    // fclose() writes out the last buffered bytes and may be the first to report a full disk. It
    // stands left of the && so that the file is closed even when fill failed.
    ok = std::fclose(f) == 0 && ok;
    // Both names are in one directory, so the rename stays within one file system. A ".part" file
    // left by a failed run is overwritten by the next.
    return ok && std::rename(temporary.c_str(), path.c_str()) == 0;
}

bool put(std::FILE* f, const std::string& s) {
    return std::fwrite(s.data(), 1, s.size(), f) == s.size();
}

}  // namespace

struct CorpusLetters::State {
    explicit State(std::size_t letters) : generator(letters) {}
    Generator generator;
};

CorpusLetters::CorpusLetters(std::size_t letters) : state_(std::make_unique<State>(letters)) {}

// Defined here because unique_ptr needs the complete State to delete it, and the header only
// declares that type.
CorpusLetters::~CorpusLetters() = default;

std::string CorpusLetters::letter(std::size_t i) {
    return state_->generator.letter(i);
}

bool writeMailboxCorpus(const std::string& path, std::size_t letters) {
    return writeOnce(path, letters * CORPUS_BYTES_PER_LETTER, [&](std::FILE* f) {
        CorpusLetters g(letters);
        for (std::size_t i = 0; i < letters; ++i) {
            if (!put(f, g.letter(i))) return false;
        }
        return true;
    });
}

bool writeSingleLetterMailbox(const std::string& path, std::size_t bodyBytes) {
    // The extra 4096 bytes cover the header and the rounding up of the body to whole lines.
    return writeOnce(path, bodyBytes + 4096, [&](std::FILE* f) {
        if (!put(f,
                 "From big@example.org Mon Jan  6 10:00:00 2003\nFrom: Big <big@example.org>\n"
                 "Subject: one huge letter\n\n")) {
            return false;
        }
        const std::string line = std::string(71, 'x') + "\n";
        // Lines are 72 bytes with the newline, so a body of 100 bytes becomes two lines, 144
        // bytes.
        for (std::size_t n = 0; n < bodyBytes; n += line.size()) {
            if (!put(f, line)) return false;
        }
        return true;
    });
}

bool writeTinyLettersMailbox(const std::string& path, std::size_t letters) {
    // A letter takes 20 bytes plus the digits of its number, so 40 bytes hold any 64-bit index.
    return writeOnce(path, letters * 40, [&](std::FILE* f) {
        for (std::size_t i = 0; i < letters; ++i) {
            if (!put(f, "From a\nSubject: " + std::to_string(i) + "\n\nx\n")) return false;
        }
        return true;
    });
}

std::string benchScratchDirectory() {
    // Cases change the working directory (an open service is current), so a relative name is
    // resolved once, at the first call, and kept.
    static const std::string dir = [] {
        std::string name;
        if (const char* d = std::getenv("TESSA_BENCH_DIR"); d && *d) {
            name = d;
        } else {
            const char* t = std::getenv("TMPDIR");
            name = std::string(t && *t ? t : "/tmp") + "/tessa-bench";
        }
        std::error_code ec;
        std::filesystem::path path = std::filesystem::absolute(name, ec);
        if (ec) path = name;
        std::filesystem::create_directories(path, ec);
        return path.lexically_normal().string();
    }();
    return dir;
}

bool roomForCorpus(const std::string& directory, std::uintmax_t bytes) {
    std::error_code ec;
    const std::filesystem::space_info space = std::filesystem::space(directory, ec);
    // The sizes are unsigned: without the first comparison, a request above the free space would
    // wrap around in the subtraction and seem to fit.
    if (!ec && space.available >= bytes && space.available - bytes >= CORPUS_RESERVE_BYTES)
        return true;
    std::fprintf(
        stderr, "bench: no room for a corpus of %ju MB in %s (%ju MB free, %ju MB kept free)\n",
        bytes >> 20, directory.c_str(), ec ? 0 : space.available >> 20, CORPUS_RESERVE_BYTES >> 20);
    return false;
}

}  // namespace tessa::bench
