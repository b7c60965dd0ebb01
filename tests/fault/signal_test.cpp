// SIGTERM and SIGINT (and, a few times, SIGQUIT, SIGUSR1 and SIGALRM) at random moments: of a
// long rotation (a board like the benchmark's, made smaller) and of a configurator session
// driven by scripted keys. Each run ends with 255 (or 0 when it had already finished) and
// leaves every file whole old or whole new, with no temporary file. The moment is drawn from a
// seed printed with any failure; set WALL_SIGNAL_SEED to run other moments.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "fault_boards.h"
#include "fault_run.h"

namespace wall::test {
namespace {

constexpr int runsPerSignal = 12;

unsigned baseSeed() {
  const char* chosen = std::getenv("WALL_SIGNAL_SEED");
  return chosen ? static_cast<unsigned>(std::strtoul(chosen, nullptr, 10)) : 20261222u;
}

// How long an undisturbed run takes once its handlers are in place, in microseconds; the run
// must get through.
long undisturbedMicroseconds(const Subject& subject) {
  Fault none;
  none.timeFromHandlers = true;
  BoardRun outcome = runUnderFault(subject.program, none);
  EXPECT_EQ("", judgeEnd(outcome, {}));
  EXPECT_EQ("", judgeBoard(subject, outcome));
  return outcome.microseconds;
}

struct SignalTally {
  int stopped = 0;   // ended by the break key: 255
  int finished = 0;  // the signal came after the work: 0
};

void signalAtRandomMoments(const Subject& subject, const char* what) {
  const long span = undisturbedMicroseconds(subject) * 11 / 10 + 1;
  // The other signals that stop a program take the break key's path too: a few moments each.
  const struct {
    int signal;
    int runs;
  } signals[] = {
      {SIGTERM, runsPerSignal}, {SIGINT, runsPerSignal}, {SIGQUIT, 2}, {SIGUSR1, 2}, {SIGALRM, 2}};
  for (const auto [signal, runs] : signals) {
    SignalTally tally;
    for (int run = 0; run < runs; ++run) {
      const unsigned seed = baseSeed() + static_cast<unsigned>(signal * 1000 + run);
      std::mt19937 random(seed);
      Fault fault;
      fault.signal = signal;
      fault.signalDelayMicroseconds = std::uniform_int_distribution<long>(0, span)(random);
      fault.label = std::string(strsignal(signal)) + " after " +
                    std::to_string(fault.signalDelayMicroseconds) + " us (seed " +
                    std::to_string(seed) + ")";
      BoardRun outcome = runUnderFault(subject.program, fault);
      std::string problem;
      if (outcome.killedBy != 0) {
        problem = "killed by signal " + std::to_string(outcome.killedBy);
      } else if (outcome.status != 255 && outcome.status != 0) {
        problem = "exit " + std::to_string(outcome.status) + " " + outcome.output;
      } else if (!outcome.output.empty()) {
        problem = "output \"" + outcome.output + "\"";
      } else if (!outcome.errors.empty()) {
        problem = "errors \"" + outcome.errors + "\"";  // the break key explains nothing
      } else {
        problem = judgeBoard(subject, outcome);
      }
      EXPECT_EQ("", problem) << what << " under " << fault.label;
      ++(outcome.status == 255 ? tally.stopped : tally.finished);
    }
    std::printf(
        "signals | %s, %s | %d runs | %d stopped (255) | %d finished (0) | moments in "
        "0-%ld us\n",
        what, strsignal(signal), runs, tally.stopped, tally.finished, span);
    std::fflush(stdout);
  }
}

TEST(Signals, ALongRotationStopsWholeAtAnyMoment) {
  signalAtRandomMoments(longRotation(), "rotator");
}

TEST(Signals, AConfiguratorSessionStopsWholeAtAnyMoment) {
  signalAtRandomMoments(configuratorSubject(true), "configurator");
}

}  // namespace
}  // namespace wall::test
