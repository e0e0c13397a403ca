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

// The address part of an EmailAddress value (a bare address, "address (name)" or
// "name <address>") when it looks like an e-mail address; nothing otherwise.
std::optional<std::string> bareEmailAddress(std::string_view value);

// Looks up, validates and stores one option line in STORE. Returns the fatal message when the
// line is refused.
std::optional<std::string> applyOptionLine(Options& store, const OptionLine& line);

// Reads every line of FILE (lines cut at 127 characters) into STORE; returns the fatal message
// of the first refused line.
std::optional<std::string> readOptionsFile(Options& store, std::FILE* file);

}  // namespace tessa
