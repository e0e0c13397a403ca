// Writes small Hudson message bases for tests.
#include "tests/support/hudson_base_builder.h"

#include <algorithm>
#include <fstream>

namespace tessa::test {
namespace {

// Messages collect in memory through add(), and write() lays them out in one pass as parallel
// record files plus a shared text file of 256-byte blocks. Record N of the index, header and
// recipient files describes the same message, and its header points to the text by start block and
// block count. Numbers are stored low byte first and strings behind a length byte.
void putWord(std::string& s, std::size_t at, unsigned v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

// ROOM counts the length byte, so a 40-character name in a field of 36 is cut to 35. The replaced
// range is as long as the new text, which keeps the record's size.
void putPascal(std::string& s, std::size_t at, std::size_t room, const std::string& text) {
    std::size_t n = std::min(text.size(), room - 1);
    s[at] = static_cast<char>(n);
    s.replace(at + 1, n, text.substr(0, n));
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

// An explicit number moves the counter only forward: after 10 the next automatic number is 11, and
// a later explicit 3 does not lower it. Duplicates are not checked.
unsigned HudsonBaseBuilder::add(HudsonMessage message) {
    if (message.number == 0) message.number = next_;
    next_ = std::max(next_, message.number + 1);
    messages_.push_back(message);
    return message.number;
}

void HudsonBaseBuilder::setLastRead(int board, unsigned number) {
    // The first call zeroes all boards, so boards never set are written as 0.
    if (!lastRead_) lastRead_.emplace().fill(0);
    (*lastRead_)[static_cast<std::size_t>(board - 1)] = number;
}

std::string HudsonBaseBuilder::headerRecord(const HudsonMessage& m, unsigned startBlock,
                                            unsigned blockCount) {
    std::string h(187, '\0');
    putWord(h, 0, m.number);
    putWord(h, 2, m.replyTo);
    putWord(h, 8, startBlock);
    putWord(h, 10, blockCount);
    putWord(h, 16, m.origNet);
    putWord(h, 18, m.origNode);
    h[21] = static_cast<char>(m.origZone);
    h[24] = static_cast<char>(m.msgAttr);
    h[25] = static_cast<char>(m.netAttr);
    h[26] = static_cast<char>(m.board);
    putPascal(h, 27, 6, m.time);
    putPascal(h, 33, 9, m.date);
    putPascal(h, 42, 36, m.to);
    putPascal(h, 78, 36, m.from);
    putPascal(h, 114, 73, m.subject);
    return h;
}

void HudsonBaseBuilder::write(const std::filesystem::path& dir) const {
    std::string info(406, '\0'), idx, hdr, txt, toidx;
    std::array<unsigned, 200> active{};
    for (const HudsonMessage& m : messages_) {
        std::string text = m.text;
        std::replace(text.begin(), text.end(), '\n', '\r');
        unsigned start = static_cast<unsigned>(txt.size() / 256), blocks = 0;
        // Each block holds a length byte and up to 255 characters: 300 characters take two blocks,
        // of 255 and 45. An empty text takes none, and its start is the block the next text will
        // use.
        for (std::size_t at = 0; at < text.size(); at += 255, ++blocks) {
            std::string block(256, '\0');
            std::string part = text.substr(at, 255);
            block[0] = static_cast<char>(part.size());
            block.replace(1, part.size(), part);
            txt += block;
        }
        hdr += headerRecord(m, start, blocks);
        // Bit 0 of msgAttr marks a deleted message. The index and recipient files then hold 0xFFFF
        // and a marker text, while the header record keeps the real number and recipient.
        bool deleted = (m.msgAttr & 1) != 0;
        std::string rec(3, '\0');
        putWord(rec, 0, deleted ? 0xFFFF : m.number);
        rec[2] = static_cast<char>(m.board);
        idx += rec;
        std::string to(36, '\0');
        putPascal(to, 0, 36, deleted ? "* Deleted *" : m.to);
        toidx += to;
        if (!deleted && m.board >= 1 && m.board <= 200)
            ++active[static_cast<std::size_t>(m.board - 1)];
    }
    for (std::size_t b = 0; b < 200; ++b) putWord(info, 6 + b * 2, active[b]);
    writeFile(dir / "MSGINFO.BBS", info);
    writeFile(dir / "MSGIDX.BBS", idx);
    writeFile(dir / "MSGHDR.BBS", hdr);
    writeFile(dir / "MSGTXT.BBS", txt);
    writeFile(dir / "MSGTOIDX.BBS", toidx);
    if (lastRead_) {
        std::string lr(400, '\0');
        for (std::size_t b = 0; b < 200; ++b) putWord(lr, b * 2, (*lastRead_)[b]);
        writeFile(dir / "LASTREAD.BBS", lr);
    }
}

}  // namespace tessa::test
