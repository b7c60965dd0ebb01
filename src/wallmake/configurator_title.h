// The configurator's (Wallmake's) title screen.
#pragma once

#include "console/title_screen.h"

namespace wall {

/// The configurator's (Wallmake's) title screen.
const TitleScreen& configuratorTitle();

}  // namespace wall
