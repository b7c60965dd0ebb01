// The running process as the host sees it: its working directory and its standard streams.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/failure.h"
#include "host/privileges.h"

namespace wall {

/// Makes `directory` the working directory: no failure, or the host's failure (its words in
/// `reason`). Run as root, the way there is judged first and kept in `way` (host/privileges.h).
Failure changeDirectory(BoardWay& way, const std::string& directory);

/// One of the program's standard streams.
enum class StandardStream : std::uint8_t { Output, Error };

/// Whether `stream` is a terminal (so that, for one, a progress line may be drawn over itself).
bool isTerminal(StandardStream stream);

/// The directory that holds this program's own executable file; empty when the host cannot
/// tell.
std::string ownProgramDirectory();

/// How many processors this process may run on (at least 1).
unsigned usableProcessors();

/// Gives the calling thread a table of descriptors of its own, a copy of the process's, so that
/// its opens and closes never wait on the other threads' (on Linux they share one lock): what
/// was open stays usable in it, what it opens from now on is its own. Where the host cannot,
/// nothing changes. For a worker that opens many files while others do.
void useOwnDescriptorTable();

/// Whether `path` names a file this process may run.
bool isRunnable(const std::string& path);

/// The path of the program `name` in the first of `directories` where this process may run
/// it; empty when it is in none.
inline std::string findProgram(std::string_view name, const std::vector<std::string>& directories) {
  for (const std::string& directory : directories) {
    std::string path = directory + "/" + std::string(name);
    if (isRunnable(path)) return path;
  }
  return {};
}

/// Replaces this process with the program `path`, given `arguments` (its name first), the same
/// working directory and environment; returns only when that failed, with the failure ("run").
Failure runInstead(const std::string& path, const std::vector<std::string>& arguments);

/// runProgram (core/fatal_stop.h) with the name the host started the program by.
int runProgram(const std::function<int()>& body);

}  // namespace wall
