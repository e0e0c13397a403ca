// Pure readers of BBBS base records.
#include "drivers/bbbs/bbbs_base.h"

#include <cstdio>

namespace tessa::bbbs {
namespace {

// An offset past the end reads as 0 instead of failing, so a short index record gives zero numbers
// and cut or empty texts.
std::uint8_t byteAt(std::span<const std::byte> b, std::size_t at) {
    return at < b.size() ? std::to_integer<std::uint8_t>(b[at]) : 0;
}

// Little-endian: the loop starts at the highest byte and shifts it up, so bytes 34 12 with width 2
// give 0x1234. A width above 4 would push the upper bytes out of the result.
std::uint32_t wordAt(std::span<const std::byte> b, std::size_t at, int width) {
    std::uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i) v = (v << 8) | byteAt(b, at + static_cast<std::size_t>(i));
    return v;
}

// The text of a field of ROOM bytes: up to its first NUL.
std::string fieldAt(std::span<const std::byte> b, std::size_t at, std::size_t room) {
    std::string text;
    // ROOM bounds a text that fills its field and so has no NUL.
    for (std::size_t i = 0; i < room; ++i) {
        char c = static_cast<char>(byteAt(b, at + i));
        if (c == '\0') break;
        text += c;
    }
    return text;
}

}  // namespace

std::optional<AreaRecord> parseAreaRecord(std::span<const std::byte> record) {
    if (record.size() < CFG_RECORD_SIZE) return std::nullopt;
    AreaRecord area;
    area.flags = wordAt(record, CFG_FLAGS, 4);
    // The Internet mark is a byte of its own; any nonzero value is folded into the flags, which
    // internet() and netmail() test.
    if (byteAt(record, CFG_INTERNET) != 0) area.flags |= AREA_BIT_INTERNET;
    area.name = fieldAt(record, CFG_NAME, CFG_NAME_ROOM);
    return area;
}

IndexRecord parseIndexRecord(std::span<const std::byte> record) {
    IndexRecord r;
    r.number = wordAt(record, IDX_NUMBER, 4);
    r.from = fieldAt(record, IDX_FROM, IDX_NAME_ROOM);
    r.to = fieldAt(record, IDX_TO, IDX_NAME_ROOM);
    r.subject = fieldAt(record, IDX_SUBJECT, IDX_SUBJECT_ROOM);
    r.lines = wordAt(record, IDX_LINES, 4);
    r.textOffset = wordAt(record, IDX_TEXT_OFFSET, 4);
    r.dosTime = wordAt(record, IDX_DATE, 4);
    r.replyTo = wordAt(record, IDX_REPLY_TO, 4);
    r.flags = wordAt(record, IDX_FLAGS, 2);
    r.zone = wordAt(record, IDX_ZONE, 2);
    r.net = wordAt(record, IDX_NET, 2);
    r.node = wordAt(record, IDX_NODE, 2);
    r.point = wordAt(record, IDX_POINT, 2);
    return r;
}

std::string dosDateText(std::uint32_t t) {
    char text[40];
    // The date is in the upper 16 bits, with years counted from 1980, and seconds are stored
    // halved: 0x582153C2 gives "01.01.2024 10:30:04". Nothing is range-checked, so 0 gives
    // "00.00.1980 00:00:00".
    std::snprintf(text, sizeof text, "%02u.%02u.%04u %02u:%02u:%02u", (t >> 16) & 0x1F,
                  (t >> 21) & 0x0F, 1980 + (t >> 25), (t >> 11) & 0x1F, (t >> 5) & 0x3F,
                  (t & 0x1F) * 2);
    return text;
}

std::string areaFileName(unsigned position, const char* extension) {
    char name[32];
    // The position is written as eight lowercase hex digits, zero-padded: 26 with "dat" gives
    // "0000001a.dat".
    std::snprintf(name, sizeof name, "%.8x.%s", position, extension);
    return name;
}

}  // namespace tessa::bbbs
