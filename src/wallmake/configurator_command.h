// The configurator's command line and what it starts.
#pragma once

#include "host/file_host.h"

namespace wall {

/// Runs wallmake with its command line: options first (-h, -V, -C DIR), then the menu on the
/// terminal, over the host's `files`. Gives the exit status.
int runConfiguratorCommand(FileHost& files, int argc, char* const* argv);

}  // namespace wall
