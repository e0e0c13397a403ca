// What each option of tessa.rc does, in one line, and the colour defaults as the file writes
// them: the text of a new options file.
#pragma once

#include <string>
#include <string_view>

#include "app/options.h"

namespace tessa {

// One line saying what option ID does; empty for the internal slots.
std::string_view optionHelp(Opt id);

// The built-in colour of colour option ID as tessa.rc writes it, e.g. "BLUE,BLACK,BOLD"; empty
// for an option that is no colour.
std::string_view colourDefaultText(Opt id);

// The text of a new options file: a comment header, then every section with every option, each
// under a line saying what it does and commented out with its default value. DEFAULTS holds
// the defaults of this run (built-in and derived); an option it leaves unset is written without
// a value (booleans as "No", colours with their built-in colour).
std::string newOptionsFileText(const Options& defaults);

}  // namespace tessa
