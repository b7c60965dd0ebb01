#include "host/process.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <thread>
#include <vector>

#include "core/fatal_stop.h"
#include "host/linux/board_way.h"
#include "host/linux/host_error.h"
#include "host/linux/program_name.h"

namespace wall {

Failure changeDirectory(BoardWay& way, const std::string& directory) {
  return enterBoardDirectory(way, directory);
}

bool isTerminal(StandardStream stream) {
  return ::isatty(stream == StandardStream::Output ? STDOUT_FILENO : STDERR_FILENO) == 1;
}

std::string_view hostProgramName() {
  return program_invocation_short_name;
}

std::string ownProgramDirectory() {
  std::string path(4096, '\0');
  ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
  // readlink cuts a long path without saying so, so a full buffer counts as unknown.
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return {};
  path.resize(static_cast<std::size_t>(length));
  std::size_t slash = path.rfind('/');
  // "/opt/x" gives "/opt", and "/x" gives "/" rather than an empty string.
  return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

unsigned usableProcessors() {
  // Those of its affinity mask, so that a run held to some cores (taskset) uses those.
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
    return static_cast<unsigned>(CPU_COUNT(&set));
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

// ThreadSanitizer knows one table of descriptors a process: with a table of each thread's own,
// the same number in two tables would look to it like one descriptor shared without a lock.
#if defined(__SANITIZE_THREAD__)
#define WALL_ONE_DESCRIPTOR_TABLE 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define WALL_ONE_DESCRIPTOR_TABLE 1
#endif
#endif

void useOwnDescriptorTable() {
#ifndef WALL_ONE_DESCRIPTOR_TABLE
  // A failure (a seccomp policy, say) leaves the shared table, which works as well, slower.
  (void)::unshare(CLONE_FILES);
#endif
}

bool isRunnable(const std::string& path) {
  return ::access(path.c_str(), X_OK) == 0;
}

// Returns only on failure. The caller supplies argv[0] as the first argument.
Failure runInstead(const std::string& path, const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // A successful execv discards unwritten stdio buffers.
  std::fflush(nullptr);
  ::execv(path.c_str(), argv.data());
  return failureOf(errno, HostCall::OpenFile, "run");
}

int runProgram(const std::function<int()>& body) {
  return runProgram(hostProgramName(), body);
}

}  // namespace wall
