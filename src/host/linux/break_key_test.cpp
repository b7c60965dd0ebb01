#include "host/break_key.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <vector>

#include "child_process.h"

namespace wall {
namespace {

// Every signal that a handler can catch and whose default would end the program without it
// having gone wrong, written out here rather than taken from the implementation, so that one left
// out of it shows.
std::vector<int> endingSignals() {
  std::vector<int> signals = {SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGUSR1,
                              SIGUSR2,   SIGALRM, SIGPIPE, SIGXCPU, SIGXFSZ,
                              SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR,  SIGSTKFLT};
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) signals.push_back(signal);
  return signals;
}

// Signals whose default is to be ignored, to stop or go on with the job, or to end a program
// that went wrong: a child that ends, a resized window or a crash is no break key.
const std::vector<int> otherSignals = {SIGCHLD, SIGWINCH, SIGURG,  SIGCONT, SIGTSTP,
                                       SIGTTIN, SIGTTOU,  SIGSEGV, SIGBUS,  SIGILL,
                                       SIGFPE,  SIGABRT,  SIGTRAP, SIGSYS};

// In a child, from the default handling of every signal (whatever the test process set), so
// that a signal that still had its default ends the child, not the tests.
template <typename Body>
test::ChildResult fromDefaults(Body body) {
  return test::runInChild([body] {
    for (int signal : endingSignals()) std::signal(signal, SIG_DFL);
    for (int signal : otherSignals) std::signal(signal, SIG_DFL);
    return body();
  });
}

TEST(BreakKey, EverySignalThatWouldEndTheProgramRaisesTheFlag) {
  const test::ChildResult result = fromDefaults([] {
    installBreakKey();
    for (int signal : endingSignals()) {
      // One left at its default would end the child at the raise: it is named instead.
      struct sigaction current {};
      if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_DFL) {
        std::printf("%d ", signal);
        continue;
      }
      clearBreakKey();
      std::raise(signal);
      if (!breakKeyPressed()) {
        std::printf("%d ", signal);
      }
    }
    return 0;
  });
  EXPECT_EQ(0, result.exitStatus) << "killed by " << result.killedBy;
  EXPECT_EQ("", result.output);  // the signals that did not raise the flag
}

TEST(BreakKey, AnyOtherSignalKeepsItsDefault) {
  const test::ChildResult result = fromDefaults([] {
    installBreakKey();
    for (int signal : otherSignals) {
      struct sigaction current {};
      if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) {
        std::printf("%d ", signal);
      }
    }
    return 0;
  });
  EXPECT_EQ(0, result.exitStatus);
  EXPECT_EQ("", result.output);  // the signals that were made a break key
}

TEST(BreakKey, ASignalIgnoredAtStartStaysIgnored) {
  for (int ignoredSignal : {SIGXFSZ, SIGHUP, SIGINT}) {
    const test::ChildResult result = test::runInChild([ignoredSignal] {
      std::signal(ignoredSignal, SIG_IGN);
      installBreakKey();
      std::raise(ignoredSignal);
      if (breakKeyPressed()) return 1;
      std::raise(SIGTERM);
      return breakKeyPressed() ? 0 : 2;
    });
    EXPECT_EQ(0, result.exitStatus) << ignoredSignal;
  }
}

}  // namespace
}  // namespace wall
