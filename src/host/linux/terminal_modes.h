// The terminal's modes and character set on the Linux host (termios, TERM and the locale), for
// the terminal and its tests.
#pragma once

#include <termios.h>

#include <string_view>

#include "host/terminal.h"

namespace wall {

/// The character set a terminal wants, from TERM and the locale's codeset.
TerminalCharset charsetFor(std::string_view term, std::string_view codeset);

/// Puts terminal `fd` in `modes` (waiting for output to drain) and checks that it took the
/// modes the console relies on; gives 0, or the host's error.
int setTerminalModes(int fd, const termios& modes);

}  // namespace wall
