// Pure readers of BBBS base records: area configuration and index records.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "drivers/bbbs/bbbs_records.h"

namespace tessa::bbbs {

// One configured area.
struct AreaRecord {
    std::string name;
    unsigned flags = 0;  // AREA_BIT_INTERNET added when the record marks an Internet area
    bool internet() const { return (flags & AREA_BIT_INTERNET) != 0; }
    bool netmail() const {
        return (flags & AREA_BIT_NETMAIL) && (flags & (AREA_BIT_FIDO_NETMAIL | AREA_BIT_INTERNET));
    }
};

// Reads a record of CFG_RECORD_SIZE bytes; nothing when RECORD is shorter.
std::optional<AreaRecord> parseAreaRecord(std::span<const std::byte> record);

// The fields of one index record.
struct IndexRecord {
    std::uint32_t number = 0;
    std::string from, to, subject;
    std::uint32_t lines = 0;
    std::uint32_t textOffset = 0;
    std::uint32_t dosTime = 0;
    std::uint32_t replyTo = 0;
    unsigned flags = 0;
    unsigned zone = 0, net = 0, node = 0, point = 0;
};

// Reads a record of IDX_SIZE bytes (missing bytes read as 0); texts end at their NUL or field.
IndexRecord parseIndexRecord(std::span<const std::byte> record);

// "dd.mm.yyyy hh:mm:ss" of a DOS packed date and time.
std::string dosDateText(std::uint32_t dosTime);

// The name "%08x.dat" or "%08x.txt" of the files of the area at POSITION.
std::string areaFileName(unsigned position, const char* extension);

}  // namespace tessa::bbbs
