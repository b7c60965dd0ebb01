// Runs a piece of a program, or a whole program, in a child process: its standard output and
// exit status are what a test checks of a stop.
//
// A forked child never returns into the test suite: whatever its body does (returns, throws,
// fails an expectation), the child ends with _exit, so it cannot go on to run the rest of the
// suite in a second process and report it as passed. Its standard output and error are read
// together (poll), so a child that fills one pipe while the test reads the other cannot hang.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace wall::test {

/// How a child process ended, and what it wrote.
struct ChildResult {
  int exitStatus = -1;  ///< the exit status, or -1 when the child did not exit normally
  int killedBy = 0;     ///< the signal that ended it, or 0
  std::string output;   ///< everything written to standard output
  std::string errors;   ///< everything written to standard error
};

/// The exit status of a forked child whose body threw.
inline constexpr int childThrewStatus = 241;
/// The exit status of a forked child in which an expectation failed.
inline constexpr int childFailedStatus = 242;

/// Forks a child that runs `body` and ends with the status it returns; the parent gets the
/// child's process id (or -1). In the child, an exception out of `body` ends it with
/// `childThrewStatus` and a failed expectation with `childFailedStatus`, each said on its
/// standard error; it never returns from here.
template <typename Body>
pid_t forkChild(Body&& body) {
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  const bool failedBefore = ::testing::Test::HasFailure();
  int status = 0;
  try {
    status = body();
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "test child: uncaught exception: %s\n", failure.what());
    status = childThrewStatus;
  } catch (...) {
    std::fprintf(stderr, "test child: uncaught exception\n");
    status = childThrewStatus;
  }
  if (status != childThrewStatus && !failedBefore && ::testing::Test::HasFailure()) {
    std::fprintf(stderr, "test child: an expectation failed (its standard output says which)\n");
    status = childFailedStatus;
  }
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(status);
}

/// Reads `outFd` and `errFd` to their ends together, then closes both: what was written to each.
inline std::pair<std::string, std::string> drainTogether(int outFd, int errFd) {
  std::pair<std::string, std::string> texts;
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* into[2] = {&texts.first, &texts.second};
  char chunk[4096];
  int open = 2;
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, chunk, sizeof chunk);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) {
        ::close(fds[i].fd);
        fds[i].fd = -1;  // poll passes over a negative descriptor
        --open;
        continue;
      }
      into[i]->append(chunk, static_cast<std::size_t>(n));
    }
  }
  for (const pollfd& fd : fds) {
    if (fd.fd >= 0) ::close(fd.fd);
  }
  return texts;
}

/// Waits for `pid` (through interruptions) and fills in how it ended.
inline void waitForChild(pid_t pid, ChildResult& result) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return;
  }
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.killedBy = WTERMSIG(status);
}

/// Runs `body` in a forked child whose working directory is `directory` and whose standard
/// input is /dev/null; `prepare` runs in the child first (limits, privileges).
inline ChildResult runInChild(const std::function<int()>& body, const std::string& directory = ".",
                              const std::function<void()>& prepare = {}) {
  int out[2], err[2];
  if (::pipe(out) != 0 || ::pipe(err) != 0) std::abort();
  const pid_t pid = forkChild([&] {
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    ::close(out[0]);
    ::close(err[0]);
    ::close(out[1]);
    ::close(err[1]);
    int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, 0);
    if (::chdir(directory.c_str()) != 0) return 250;
    if (prepare) prepare();
    return body();
  });
  ::close(out[1]);
  ::close(err[1]);
  ChildResult result;
  std::tie(result.output, result.errors) = drainTogether(out[0], err[0]);
  waitForChild(pid, result);
  return result;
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
