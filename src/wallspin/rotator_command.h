// The rotator's command line and what it starts: a rotation, or the check.
#pragma once

#include "host/file_host.h"

namespace wall {

/// Runs wallspin with its command line: options first (-h, -V, -C DIR, -n, -v), then the
/// rotation or the check in the current directory, over the host's `files`. Gives the exit
/// status.
int runRotatorCommand(FileHost& files, int argc, char* const* argv);

}  // namespace wall
