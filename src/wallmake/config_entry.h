// The configuration entry: three questions, then a new "Wallspin.cfg".
#pragma once

#include "console/console.h"

namespace wall {

/// Asks the sysop's name, the board's name and the display directory, then writes them as the
/// new "Wallspin.cfg" (board's name, sysop's name, display directory).
void makeConfigFile(Console& console);

}  // namespace wall
