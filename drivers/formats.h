// The program's ordered table of formats, tried in this order on every service directory.
#pragma once

#include <span>

#include "core/driver_set.h"

namespace tessa {

// Every format the program knows, in recognition order; the first row that recognises a
// service directory decides.
std::span<const FormatEntry> formatTable();

}  // namespace tessa
