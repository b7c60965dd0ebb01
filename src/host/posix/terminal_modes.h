// The terminal's modes on a POSIX host (termios), for the terminal and its tests.
#pragma once

#include <termios.h>

namespace wall {

/// Puts terminal `fd` in `modes` (waiting for output to drain) and checks that it took the
/// modes the console relies on; gives 0, or the host's error.
int setTerminalModes(int fd, const termios& modes);

}  // namespace wall
