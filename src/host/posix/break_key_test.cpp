#include "host/break_key.h"

#include <gtest/gtest.h>

#include <csignal>

#include "child_process.h"

namespace wall {
namespace {

// Each in a child, so that a signal that still had its default ends the child, not the tests.
TEST(BreakKey, EverySignalThatWouldEndTheProgramRaisesTheFlag) {
  const test::ChildResult result = test::runInChild([] {
    installBreakKey();
    for (int signal : breakSignals()) {
      clearBreakKey();
      std::raise(signal);
      if (!breakKeyPressed()) {
        std::printf("%d ", signal);
      }
    }
    return 0;
  });
  EXPECT_EQ(0, result.exitStatus);
  EXPECT_EQ("", result.output);  // the signals that did not raise the flag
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
