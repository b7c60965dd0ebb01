// The break key: SIGINT (the terminal's interrupt character), SIGTERM, SIGHUP and every other
// signal that would end the program and that a handler can catch without the program having
// gone wrong (SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, the time and size limits, the
// real-time signals) only raise a flag; the console acts on it at its next write or key read.
// So every such signal ends the program the one way the break key does: the terminal handed
// back, no file half-written, exit status 255. A signal that is not at its default handling when
// the program starts (ignored under nohup, or a limit test's choice) is left as it is.
#pragma once

#include <vector>

namespace wall {

/// Installs the handlers; system calls they interrupt are not restarted, so a wait ends. A
/// fatal stop when SIGINT, SIGTERM or SIGHUP cannot be caught.
void installBreakKey();
/// True when the break key was pressed since it was last cleared.
bool breakKeyPressed();
/// Lowers the flag.
void clearBreakKey();

}  // namespace wall
