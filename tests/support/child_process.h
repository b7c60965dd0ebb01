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
#include <sys/types.h>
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

#include "exit_status.h"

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
std::pair<std::string, std::string> drainTogether(int outFd, int errFd);

/// Waits for `pid` (through interruptions) and fills in how it ended.
void waitForChild(pid_t pid, ChildResult& result);

/// Runs `body` in a forked child whose working directory is `directory` and whose standard
/// input is /dev/null; `prepare` runs in the child first (limits, privileges).
ChildResult runInChild(const std::function<int()>& body, const std::string& directory = ".",
                       const std::function<void()>& prepare = {});

/// Runs the program `argv[0]` in `directory` with no terminal (a new session) and /dev/null as
/// standard input; `prepare` runs in the child before exec.
ChildResult runProgramHeadless(const std::vector<std::string>& argv, const std::string& directory,
                               const std::function<void()>& prepare = {});

/// Drops root for the child (as nobody), since root ignores permission bits; run as `prepare`.
void dropToNobody();

/// The user dropToNobody acts as, and a user that no process here runs as.
constexpr uid_t nobodyUser = 65534;
constexpr uid_t thirdUser = 4321;

}  // namespace wall::test
