// The configurator as a program: its title screen and its three-item menu.
#pragma once

#include "console/console.h"

namespace wall {

/// Draws the configurator's title screen, then runs its menu until the sysop chooses 3;
/// gives the exit status 0.
int runConfigurator(Console& console);

}  // namespace wall
