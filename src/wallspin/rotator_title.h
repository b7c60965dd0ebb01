// The rotator's (Wallspin's) title screen.
#pragma once

#include "console/title_screen.h"

namespace wall {

/// The rotator's (Wallspin's) title screen.
const TitleScreen& rotatorTitle();

}  // namespace wall
