// Runs a piece of a program, or a whole program, in a child process: its standard output and
// exit status are what a test checks of a stop.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace wall::test {

struct ChildResult {
  int exitStatus = -1;  ///< the exit status, or -1 when the child did not exit normally
  std::string output;   ///< everything written to standard output
  std::string errors;   ///< everything written to standard error
};

namespace detail {
inline std::string drain(int fd) {
  std::string text;
  char chunk[4096];
  ssize_t n;
  for (;;) {
    n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

inline ChildResult collect(pid_t pid, int outRead, int errRead) {
  ChildResult result;
  // Standard error is small in every use; read output first, then errors.
  result.output = drain(outRead);
  result.errors = drain(errRead);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  return result;
}
}  // namespace detail

/// Runs `body` in a forked child whose working directory is `directory` and whose standard
/// input is /dev/null; `prepare` runs in the child first (limits, privileges).
inline ChildResult runInChild(const std::function<int()>& body, const std::string& directory = ".",
                              const std::function<void()>& prepare = {}) {
  int out[2], err[2];
  if (::pipe(out) != 0 || ::pipe(err) != 0) std::abort();
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    ::close(out[0]);
    ::close(err[0]);
    int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, 0);
    if (::chdir(directory.c_str()) != 0) ::_exit(250);
    if (prepare) prepare();
    int status = body();
    std::fflush(stdout);
    ::_exit(status);
  }
  ::close(out[1]);
  ::close(err[1]);
  return detail::collect(pid, out[0], err[0]);
}

/// Runs the program `argv[0]` in `directory` with no terminal (a new session) and /dev/null as
/// standard input; `prepare` runs in the child before exec.
inline ChildResult runProgramHeadless(const std::vector<std::string>& argv,
                                      const std::string& directory,
                                      const std::function<void()>& prepare = {}) {
  return runInChild(
      [&] {
        ::setsid();
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        return 127;
      },
      directory, prepare);
}

/// Drops root for the child (as nobody), since root ignores permission bits; run as `prepare`.
inline void dropToNobody() {
  if (::getuid() != 0) return;
  if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
      ::setresuid(65534, 65534, 65534) != 0) {
    ::_exit(210);
  }
}

}  // namespace wall::test
