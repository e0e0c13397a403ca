// Deterministic unpacked QWK packets for the benchmarks.
#include "bench/support/qwk_corpus.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/mbox_corpus.h"

namespace tessa::bench {

namespace {

// Writes a mail packet to disk from a fixed pseudo-random sequence. writeQwkCorpus looks for a
// marker file, empties the directory and hands over to writeFiles, which draws a conference, a
// length and a text for each letter and appends the result to MESSAGES.DAT. Meanwhile it collects
// the starting block of each letter; the index files are written from those lists afterwards, and
// CONTROL.DAT comes last. All draws come from one Random, so adding, dropping or reordering a draw
// changes the letters after it.
constexpr int kConferences = 20;
constexpr const char* kUser = "Bench Reader";

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A small xorshift generator: the same seed gives the same corpus everywhere.
struct Random {
    // Must not be zero: shifts and exclusive-ors of zero give zero again, and the sequence would
    // stay there.
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    std::uint64_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
};

// Encodes a block number as a four-byte Microsoft Binary Format float, low byte first. The
// exponent is the bit length of the value, and the leading one bit is masked out because the
// format implies it. 5 has bit length 3, 5 << 21 is 0xA00000, the mask leaves 0x200000, and the
// bytes are 00 00 20 83. Values over 24 bits lose their low bits.
std::string mbf(std::uint32_t value) {
    int exponent = 0;
    while (exponent < 32 && (value >> exponent) != 0) ++exponent;
    std::uint32_t mantissa =
        (exponent <= 24 ? value << (24 - exponent) : value >> (exponent - 24)) & 0x7FFFFF;
    std::string bytes(4, '\0');
    bytes[0] = static_cast<char>(mantissa & 0xFF);
    bytes[1] = static_cast<char>((mantissa >> 8) & 0xFF);
    bytes[2] = static_cast<char>((mantissa >> 16) & 0x7F);
    bytes[3] = static_cast<char>(128 + exponent);
    return bytes;
}

// Cuts or pads with spaces to exactly SIZE bytes, since the record has no separators and a field
// of another length would shift those behind it.
std::string field(const std::string& text, std::size_t size) {
    std::string f = text.substr(0, size);
    f.resize(size, ' ');
    return f;
}

// The conference of the next letter: conference 0 gets about a third, the others less and less.
int pickConference(Random& random) {
    if (random.below(1000) < 330) return 0;
    // The product of two draws leans towards small values: 500 and 500 give 250, and 250 * 19 /
    // 1000 = 4 makes conference 5. The largest draws, 999 twice, give 998 and conference 19, so
    // the result stays below kConferences.
    const std::size_t skew = random.below(1000) * random.below(1000) / 1000;
    return 1 + static_cast<int>(skew * (kConferences - 1) / 1000);
}

std::size_t pickLength(Random& random) {
    // One letter in ten gets 2,700 to 49,699 bytes, the others 300 to 2,699.
    if (random.below(10) == 0) return 2700 + random.below(47000);
    return 300 + random.below(2400);
}

std::string body(Random& random, std::size_t length, int n) {
    static const char* kWords[] = {"offline",   "mail",     "reader",       "packet", "conference",
                                   "letter",    "reply",    "echo",         "sysop",  "modem",
                                   "\x82t\x82", "na\x8bve", "\xb0\xb1\xb2", "door",   "upload"};
    std::string text = "Hello,\xE3\xE3";
    if (n % 3 == 0)
        text += "> Quoted line of the letter replied to.\xE3> Another quoted line.\xE3\xE3";
    std::size_t column = 0;
    while (text.size() < length) {
        const char* word = kWords[random.below(sizeof kWords / sizeof kWords[0])];
        text += word;
        column += std::char_traits<char>::length(word) + 1;
        // The check comes after the word is added: from 68 columns the longest word, ten letters,
        // brings a line to 78.
        if (column > 68) {
            text += '\xE3';
            column = 0;
        } else {
            text += ' ';
        }
    }
    text += "\xE3--- Bench Door\xE3";
    return text;
}

bool writeFiles(const std::string& directory, std::size_t letters) {
    Random random;
    std::vector<std::vector<std::uint32_t>> indexes(kConferences);
    std::vector<std::uint32_t> personal;
    {
        File out(std::fopen((directory + "/MESSAGES.DAT").c_str(), "wb"));
        if (!out) return false;
        std::string banner = field("Produced by the Tessaron benchmark corpus", 128);
        std::fwrite(banner.data(), 1, banner.size(), out.get());
        // Blocks count from 1 and the banner fills the first, so the first letter starts at block
        // 2.
        std::uint32_t block = 2;
        std::string letter;
        for (std::size_t n = 0; n < letters; ++n) {
            const int conference = pickConference(random);
            const bool toUser = random.below(20) == 0;
            std::string text = body(random, pickLength(random), static_cast<int>(n));
            // Rounds up to whole blocks: 300 bytes become 384, three blocks, and the header block
            // makes four.
            text.resize((text.size() + 127) / 128 * 128, ' ');
            const std::size_t blocks = text.size() / 128 + 1;
            char number[32];
            // A tenth of the letters come out of date order, as real packets have them.
            const int day = 1 + static_cast<int>((n / 1000 + (random.below(10) == 0 ? 7 : 0)) % 28);
            char date[32];
            std::snprintf(date, sizeof date, "03-%02d-26", day);
            letter.clear();
            // The header must come to 128 bytes: 1 + 7 + 8 + 5 + 3 * 25 + 12 + 8 + 6 + 1 + 2 + 3.
            // The number formats pad but do not cut, so a letter number has to fit in seven
            // digits.
            letter += ' ';
            std::snprintf(number, sizeof number, "%-7zu", n + 1);
            letter += number;
            letter += date;
            letter += "12:34";
            letter += field(toUser ? kUser : "All", 25);
            letter += field("Sender " + std::to_string(random.below(500)), 25);
            letter +=
                field((n % 4 ? "Re: Topic " : "Topic ") + std::to_string(random.below(3000)), 25);
            letter += std::string(12, ' ');
            letter += std::string(8, ' ');
            std::snprintf(number, sizeof number, "%-6zu", blocks);
            letter += number;
            letter += '\xE1';
            letter += static_cast<char>(conference & 0xFF);
            letter += static_cast<char>(conference >> 8);
            letter += "   ";
            letter += text;
            if (std::fwrite(letter.data(), 1, letter.size(), out.get()) != letter.size())
                return false;
            indexes[static_cast<std::size_t>(conference)].push_back(block);
            if (toUser) personal.push_back(block);
            block += static_cast<std::uint32_t>(blocks);
        }
        // Closed by hand because buffered bytes may reach the disk only now and the deleter drops
        // the result; release() prevents a second close.
        if (std::fclose(out.release()) != 0) return false;
    }
    auto writeIndex = [&](const std::string& name, const std::vector<std::uint32_t>& blocks,
                          int conference) {
        File out(std::fopen((directory + "/" + name).c_str(), "wb"));
        if (!out) return false;
        for (std::uint32_t b : blocks) {
            // Five bytes per letter: the block number as a float, then the conference, which fits
            // in one byte.
            std::string record = mbf(b) + static_cast<char>(conference);
            std::fwrite(record.data(), 1, record.size(), out.get());
        }
        return std::fclose(out.release()) == 0;
    };
    // The number before the conference list is the highest conference number, 19, not the count of
    // 20.
    std::string control =
        "Bench Board\r\nNowhere\r\n555-0000\r\nBench Sysop, Sysop\r\n0,BENCH\r\n"
        "03-01-2026,12:00:00\r\n" +
        std::string(kUser) + "\r\n\r\n0\r\n" + std::to_string(letters) + "\r\n" +
        std::to_string(kConferences - 1) + "\r\n";
    for (int c = 0; c < kConferences; ++c) {
        control += std::to_string(c) + "\r\nConference " + std::to_string(c) + "\r\n";
        char name[32];
        std::snprintf(name, sizeof name, "%03d.NDX", c);
        if (!writeIndex(name, indexes[static_cast<std::size_t>(c)], c)) return false;
    }
    control += "WELCOME\r\nNEWS\r\nGOODBYE\r\n";
    if (!writeIndex("PERSONAL.NDX", personal, 0)) return false;
    File out(std::fopen((directory + "/CONTROL.DAT").c_str(), "wb"));
    return out && std::fwrite(control.data(), 1, control.size(), out.get()) == control.size() &&
           std::fclose(out.release()) == 0;
}

}  // namespace

bool writeQwkCorpus(const std::string& directory, std::size_t letters) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(directory, ec);
    // The count is part of the name, so a packet of another size does not pass for this one and is
    // replaced.
    const std::string marker = directory + "/.complete-" + std::to_string(letters);
    if (fs::exists(marker)) return true;
    // What an earlier run left half written does not count against the room.
    for (const fs::directory_entry& entry : fs::directory_iterator(directory, ec))
        fs::remove(entry.path(), ec);
    if (!roomForCorpus(directory, letters * QWK_CORPUS_BYTES_PER_LETTER)) return false;
    if (writeFiles(directory, letters)) {
        // The marker is created after all packet files are closed, so an interrupted run leaves
        // none and the next call starts over.
        File done(std::fopen(marker.c_str(), "wb"));
        if (done) return true;
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(directory, ec))
        fs::remove(entry.path(), ec);
    return false;
}

}  // namespace tessa::bench
