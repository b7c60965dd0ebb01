// What the Windows terminal needs of the break key: an event raised with its flag, so that a
// wait for a key ends at once when the break key is pressed.
#pragma once

#include <windows.h>

namespace wall {

/// A manual-reset event, set while the break key's flag is raised.
HANDLE breakKeyEvent();

}  // namespace wall
