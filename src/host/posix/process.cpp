/*
 * Wraps two POSIX calls: chdir, where an empty string means success, and isatty for standard
 * output or error.
 */
#include "host/process.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace wall {

std::string changeDirectory(const std::string& directory) {
  if (::chdir(directory.c_str()) == 0) return {};
  return std::strerror(errno);
}

bool isTerminal(StandardStream stream) {
  return ::isatty(stream == StandardStream::Output ? STDOUT_FILENO : STDERR_FILENO) == 1;
}

}  // namespace wall
