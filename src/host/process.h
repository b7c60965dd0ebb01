// The running process as the host sees it: its working directory and its standard streams.
#pragma once

#include <string>

namespace wall {

/// Makes `directory` the working directory: empty on success, else the host's words for why not.
std::string changeDirectory(const std::string& directory);

/// True when standard output is a terminal.
bool standardOutputIsTerminal();

}  // namespace wall
