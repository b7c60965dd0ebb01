// The break key: SIGINT (the terminal's interrupt character), SIGTERM and SIGHUP only raise a
// flag; the console acts on it at its next write or key read.
#pragma once

namespace wall {

/// Installs the handlers; system calls they interrupt are not restarted, so a wait ends.
void installBreakKey();
/// True when the break key was pressed since it was last cleared.
bool breakKeyPressed();
/// Lowers the flag.
void clearBreakKey();

}  // namespace wall
