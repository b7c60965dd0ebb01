#include "host/process.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/fatal_stop.h"

namespace wall {

std::string changeDirectory(const std::string& directory) {
  if (::chdir(directory.c_str()) == 0) return {};
  return std::strerror(errno);
}

bool isTerminal(StandardStream stream) {
  return ::isatty(stream == StandardStream::Output ? STDOUT_FILENO : STDERR_FILENO) == 1;
}

std::string_view hostProgramName() {
#if defined(__GLIBC__)
  return program_invocation_short_name;
#elif defined(__APPLE__) || defined(__FreeBSD__) || defined(__NetBSD__) || defined(__OpenBSD__)
  return getprogname();
#else
  return "wall";
#endif
}

int runProgram(const std::function<int()>& body) { return runProgram(hostProgramName(), body); }

}  // namespace wall
