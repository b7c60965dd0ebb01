// The running process as the host sees it: its working directory and its standard streams.
#pragma once

#include <cstdint>
#include <string>

namespace wall {

/// Makes `directory` the working directory: empty on success, else the host's words for why not.
std::string changeDirectory(const std::string& directory);

/// One of the program's standard streams.
enum class StandardStream : std::uint8_t { Output, Error };

/// Whether `stream` is a terminal (so that, for one, a progress line may be drawn over itself).
bool isTerminal(StandardStream stream);

}  // namespace wall
