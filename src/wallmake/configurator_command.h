// The configurator's command line and what it starts.
#pragma once

namespace wall {

/// Runs wallmake with its command line: options first (-h, -V, -C DIR), then the menu on the
/// terminal. Gives the exit status.
int runConfiguratorCommand(int argc, char* const* argv);

}  // namespace wall
