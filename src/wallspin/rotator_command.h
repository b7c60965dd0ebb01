// The rotator's command line and what it starts: a rotation, or the check.
#pragma once

namespace wall {

/// Runs wallspin with its command line: options first (-h, -V, -C DIR, -n, -v), then the
/// rotation or the check in the current directory. Gives the exit status.
int runRotatorCommand(int argc, char* const* argv);

}  // namespace wall
