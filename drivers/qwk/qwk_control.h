// Parsers of the QWK control files: control.dat, toreader.ext (QWKE) and door.id.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessa::qwk {

// One conference as control.dat lists it.
struct Conference {
    long number = 0;  // 0 to MAX_CONFERENCE
    std::string name;
};

// What control.dat says about the system, the user and the conferences.
struct ControlInfo {
    std::string systemName;
    std::string sysopName;  // ", Sysop" behind the name cut off
    std::string bbsId;      // text after the first comma of line 5, blanks cut, at most 8
    std::string userName;
    long highestConference = 0;  // line 11 as written (real producers write the count less 1)
    std::vector<Conference> conferences;       // in file order, each number once
    std::array<std::string, 3> bulletinNames;  // welcome, news, goodbye (at most 12 characters)
};

// Lines of control files hold at most this many characters; the rest of a longer line is
// dropped.
inline constexpr std::size_t CONTROL_LINE_MAX = 127;

// The lines of a control file: split at line feeds, a carriage return before the feed cut, a
// Ctrl-Z at the end of the data taken as its end, each line cut to CONTROL_LINE_MAX.
std::vector<std::string_view> controlLines(std::string_view data);

// Parses control.dat. Nothing when the data ends before line 11 or line 11 is not a number from
// 0 to MAX_CONFERENCE. A conference list cut short keeps the conferences it has; a list whose
// first line is not a number is taken as names alone, numbered from 0 (a form some generators
// write); pairs whose number is not a conference number are left out.
std::optional<ControlInfo> parseControlDat(std::string_view data);

// The flag letters of one "AREA" line of toreader.ext as AREA_* bits.
int toreaderFlags(std::string_view letters);

// What toreader.ext says: flags per conference number and the user's alias.
struct ToreaderInfo {
    struct AreaFlags {
        long number;
        int flags;
    };
    std::vector<AreaFlags> areas;      // in file order; a later line for a number adds to it
    std::optional<std::string> alias;  // cleaned; nothing when there is no ALIAS line
};

// Parses toreader.ext: "AREA <number> <letters>" and "ALIAS <name>" lines (keywords in any case);
// other lines are ignored. Never fails.
ToreaderInfo parseToreaderExt(std::string_view data);

// What door.id says about offline configuration.
struct DoorInfo {
    std::string controlName;  // at most 25 characters; empty when none
    bool controlAdd = false;  // a "CONTROLTYPE = ADD" line
    bool controlDrop = false;
    // The door takes ADD and DROP letters to its control name.
    bool offlineConfig() const { return controlAdd && controlDrop && !controlName.empty(); }
};

// Parses door.id. Never fails; unknown lines are ignored.
DoorInfo parseDoorId(std::string_view data);

// The packet's own base name from BBSID when it is a plain name (not empty, not beginning with
// ".", without "/", "\", ":" or control characters); otherwise from FALLBACK (the packet file's
// name up to its first "."), checked the same way, at most 8 characters; "qwk" when neither is.
std::string packetBaseName(std::string_view bbsId, std::string_view fallback);

}  // namespace tessa::qwk
