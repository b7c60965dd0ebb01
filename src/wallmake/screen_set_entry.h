// The screen-set entry: appends screen sets to "Wallspin.dat", one pass per set.
#pragma once

#include "console/console.h"

namespace wall {

/// Asks for screen sets one after another and appends each to "Wallspin.dat" (creating the list
/// when there is none) until the sysop answers anything but A to "<A>nother or <Q>uit".
void makeDataFile(Console& console);

}  // namespace wall
