// Writes small BBBS message bases for tests.
#include "tests/support/bbbs_base_builder.h"

#include <array>
#include <cctype>
#include <fstream>
#include <map>

#include "drivers/bbbs/bbbs_base.h"
#include "drivers/bbbs/bbbs_text.h"

namespace tessa::test {
namespace {

// Collects areas, letters and last-read numbers in memory and lays them out as the files of a BBBS
// base when write is called. An area has to be added first, since letters refer to it by position.
// For each area write fills an index of 268-byte records and a text file side by side, because the
// records hold offsets into the growing text. Text lines pass through storedLine, whose bit codes
// come from the driver's own tree, and numbers are stored low byte first.
void put(std::string& s, std::size_t at, std::uint32_t v, int width) {
    for (int i = 0; i < width; ++i)
        s[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Takes at most ROOM - 1 bytes, so a zero-filled record keeps a closing zero: a field of 72 holds
// 71 characters. As many bytes are replaced as are put in, which keeps the record length and the
// later offsets.
void putText(std::string& s, std::size_t at, std::size_t room, const std::string& text) {
    s.replace(at, std::min(text.size(), room - 1), text.substr(0, room - 1));
}

// The code of every character, as the bits from the root, found by walking the tree.
const std::map<unsigned char, std::vector<int>>& codes() {
    static const std::map<unsigned char, std::vector<int>> table = [] {
        std::map<unsigned char, std::vector<int>> t;
        std::vector<std::pair<int, std::vector<int>>> stack = {{bbbs::TREE_ROOT, {}}};
        while (!stack.empty()) {
            auto [node, path] = stack.back();
            stack.pop_back();
            for (int bit = 0; bit < 2; ++bit) {
                int child =
                    bbbs::CODE_TREE[static_cast<std::size_t>(node - bbbs::TREE_FIRST_NODE)][bit];
                std::vector<int> next = path;
                next.push_back(bit);
                // A child below TREE_FIRST_NODE is a leaf that holds the character less 32, so 0
                // is the blank and 33 is "A". Other children are inner nodes still to be walked.
                if (child < bbbs::TREE_FIRST_NODE)
                    t[static_cast<unsigned char>(child + 32)] = next;
                else
                    stack.push_back({child, next});
            }
        }
        return t;
    }();
    return table;
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

std::string BbbsBaseBuilder::storedLine(const std::string& line, bool coded) {
    // Characters outside the code (control bytes, DEL) keep the line plain.
    for (unsigned char c : line)
        if (!codes().count(c)) coded = false;
    if (!coded) return std::string(1, static_cast<char>(line.size())) + line;
    // Unused bits of the last byte are ones: seven of them from the root reach no character,
    // where zero bits would read as blanks.
    std::string bytes;
    int used = 0;
    for (unsigned char c : line) {
        for (int bit : codes().at(c)) {
            // Bits fill a byte from the lowest up, and just the zero bits need clearing. The bits
            // 0, 1, 0 alone give 0xFA, stored behind the length byte 0x81.
            if (used % 8 == 0) bytes += '\xff';
            if (!bit) bytes.back() = static_cast<char>(bytes.back() & ~(1 << (used % 8)));
            ++used;
        }
    }
    return std::string(1, static_cast<char>(0x80 + bytes.size())) + bytes;
}

int BbbsBaseBuilder::addArea(BbbsArea area) {
    areas_.push_back(std::move(area));
    return static_cast<int>(areas_.size()) - 1;
}

// AREA must be a position that addArea returned; it is not checked. The automatic number goes by
// the count of letters, not the highest number: with firstNumber 1 and two letters present the
// next is 3, whatever numbers those two have.
void BbbsBaseBuilder::addLetter(int area, BbbsLetter letter) {
    BbbsArea& a = areas_[static_cast<std::size_t>(area)];
    if (letter.number == 0)
        letter.number = a.firstNumber + static_cast<std::uint32_t>(a.letters.size());
    a.letters.push_back(std::move(letter));
}

// Fills gaps on the way: setLastRead(1, 2, 7) on a new builder leaves user 0 an empty record and
// gives user 1 the numbers 0, 0, 7.
void BbbsBaseBuilder::setLastRead(int user, int area, std::uint32_t number) {
    if (lastRead_.size() <= static_cast<std::size_t>(user))
        lastRead_.resize(static_cast<std::size_t>(user) + 1);
    auto& record = lastRead_[static_cast<std::size_t>(user)];
    if (record.size() <= static_cast<std::size_t>(area))
        record.resize(static_cast<std::size_t>(area) + 1, 0);
    record[static_cast<std::size_t>(area)] = number;
}

void BbbsBaseBuilder::write(const std::filesystem::path& dir) const {
    std::string config(16, '\0');
    put(config, 0, static_cast<std::uint32_t>(areas_.size()), 4);
    for (std::size_t p = 0; p < areas_.size(); ++p) {
        const BbbsArea& a = areas_[p];
        std::string record(320, '\0');
        put(record, 4, a.flags, 4);
        putText(record, 8, 144, a.name);
        record[224] = a.internet ? 1 : 0;
        config += record;

        std::string index, text;
        for (const BbbsLetter& l : a.letters) {
            std::string r(268, '\0');
            put(r, 0, l.number, 4);
            putText(r, 4, 72, l.from);
            putText(r, 76, 72, l.to);
            putText(r, 148, 80, l.subject);
            // Counts the visible lines alone; kludges are not part of it.
            put(r, 228, static_cast<std::uint32_t>(l.lines.size()), 4);
            // Has to be taken before this letter's text is appended, so that it points at its
            // first byte, kludges included.
            put(r, 232, static_cast<std::uint32_t>(text.size()), 4);
            put(r, 236, l.dosTime, 4);
            put(r, 240, l.replyTo, 4);
            put(r, 254, l.flags | (l.kludges.empty() ? 0u : 0x20u), 2);
            put(r, 256, l.zone, 2);
            put(r, 258, l.net, 2);
            put(r, 260, l.node, 2);
            put(r, 262, l.point, 2);
            index += r;
            if (!l.kludges.empty()) {
                for (const std::string& k : l.kludges) text += storedLine(k, false);
                // A zero byte ends the kludges. An empty kludge would be stored as the same single
                // byte, so kludges must not be empty.
                text += '\0';
            }
            for (const std::string& line : l.lines) text += storedLine(line, l.coded);
        }
        writeFile(dir / upper(bbbs::areaFileName(static_cast<unsigned>(p), "dat")), index);
        writeFile(dir / upper(bbbs::areaFileName(static_cast<unsigned>(p), "txt")), text);
    }
    writeFile(dir / "AREACFG4.DAT", config);
    if (!lastRead_.empty()) {
        std::string users;
        for (const auto& record : lastRead_) {
            std::string r(areas_.size() * 8, '\0');
            // Numbers set for areas that were never added are dropped, and areas past the end of a
            // short record stay zero. Area 2 has its number at byte 16 of the user record.
            for (std::size_t a = 0; a < record.size() && a < areas_.size(); ++a) {
                put(r, a * 8, record[a], 4);
                put(r, a * 8 + 4, 0xABCD0000u + static_cast<std::uint32_t>(a), 4);
            }
            users += r;
        }
        writeFile(dir / "AREAUSR4.DAT", users);
    }
}

}  // namespace tessa::test
