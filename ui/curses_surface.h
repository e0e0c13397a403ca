// The surface of a curses window.
#pragma once

#include <memory>

#include "ui/surface.h"

namespace tessa {

// A curses window LINES x COLUMNS at ROW, COLUMN of the screen (0 reaches to the screen edge).
// Ends the program through fatalError when curses cannot make it.
std::unique_ptr<Surface> makeCursesSurface(int lines, int columns, int row, int column);

}  // namespace tessa
