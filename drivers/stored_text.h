// Letter texts as the OMEN and Hippo packets store them, made ready for the reader.
#pragma once

#include <string>
#include <string_view>

namespace tessa {

// STORED without its carriage returns, each NUL byte shown as a blank, and the blanks and line
// ends at its end cut.
std::string readableText(std::string_view stored);

}  // namespace tessa
