// What tests of the model need of the POSIX host to set a scene, so that the tests themselves
// include no host header: limits for a forked child, a FIFO, merged output streams, and the
// count of open descriptors.
#pragma once

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

namespace wall::host_fixture {

/// In a forked child: files may grow to `bytes` at most, and a write past it fails (EFBIG)
/// instead of killing the process. Exits with 254 when the limit cannot be set.
inline void limitFileSize(rlim_t bytes) {
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{bytes, bytes};
  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(254);
}

/// In a forked child: at most `count` open files. Exits with 254 when it cannot be set.
inline void limitOpenFiles(rlim_t count) {
  rlimit limit{count, count};
  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(254);
}

/// Makes a FIFO at `path`; true on success.
inline bool makeFifo(const std::string& path) {
  return ::mkfifo(path.c_str(), 0644) == 0;
}

/// In a child: standard error goes where standard output goes, so that what the two say
/// stands in one stream in the order it was written.
inline void mergeStandardErrorIntoOutput() {
  ::dup2(1, 2);
}

/// How many descriptors this process has open now.
inline int openDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

}  // namespace wall::host_fixture
