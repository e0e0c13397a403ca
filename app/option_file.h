// Reading the lines of tessa.rc: splitting, validating and storing each option.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "app/options.h"

namespace tessa {

// A line of an options file split into name and value.
struct OptionLine {
    bool comment = false;  // an empty line, a comment ('#') or a section heading ('[')
    std::string name;
    std::string value;  // control characters made blanks, trailing blanks cut
};

// Splits LINE (as read, at most 127 characters, maybe with its line end). Leading blanks and
// tabs are skipped; the name runs to the first ':', blank or tab; every blank, tab and ':' after
// it is skipped; the rest is the value.
OptionLine parseOptionLine(std::string_view line);

// Whether VALUE is acceptable for ID (the choices, Quote-O-Meter, UpperLower, Origin,
// Organization, EmailAddress); options without a rule accept everything.
bool validOptionValue(Opt id, std::string_view value);

// What option ID accepts, for a message about a refused value ("TIME, ELAPSED or OFF"); empty
// for options that accept everything.
std::string acceptedValues(Opt id);

// The address part of an EmailAddress value (a bare address, "address (name)" or
// "name <address>") when it looks like an e-mail address; nothing otherwise.
std::optional<std::string> bareEmailAddress(std::string_view value);

// What became of one option line.
struct OptionOutcome {
    enum Kind { Stored, Kept, Refused } kind = Stored;
    std::string message;  // for Kept a warning, for Refused the reason; no file or line in it
};

// Looks up, validates and stores one option line in STORE. A known option without a value
// keeps what STORE holds (Kept, with a warning); an unknown name or a value its option does not
// accept is Refused.
OptionOutcome applyOptionLine(Options& store, const OptionLine& line);

// Reads every line of FILE (lines cut at 127 characters) into STORE, up to the first refused
// line. NAME is the file's name in the messages.
OptionsReport readOptionsFile(Options& store, std::FILE* file, std::string_view name);

}  // namespace tessa
