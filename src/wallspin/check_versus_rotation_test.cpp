// What `--check` says a rotation does against what the rotation does, on boards made at random
// from a seed (tests/support/random_board.h). The clock is fixed, so the rotation's pick is the
// one the check computes. Each board is checked and rotated in a child of its own; the check's
// lines "installs", "skips" and its last line are compared with the rotation's --verbose lines,
// its warnings and its exit status. Each board is checked twice: as a sysop runs it, and with a
// filter of one byte for the screen names that may repeat, which takes many for repeats and
// reads the list again in many passes (wallspin/repeated_names.h): both must say the same.
//
// A few hundred boards by default; WALL_SOAK=1 runs thousands. WALL_DIFFERENTIAL_SEED chooses
// the first seed (a failure names the seed of its board, to be run again alone with
// WALL_DIFFERENTIAL_SEED=N WALL_DIFFERENTIAL_BOARDS=1).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "board.h"
#include "child_process.h"
#include "console/console.h"
#include "core/fatal_stop.h"
#include "host/paths.h"
#include "host_fixture.h"
#include "host_run.h"
#include "outcome.h"
#include "random_board.h"
#include "wallspin/check.h"
#include "wallspin/rotation.h"
#include "wallspin/screen_names.h"

namespace wall {
namespace {

using test::Board;

unsigned numberFromEnvironment(const char* name, unsigned fallback) {
  const char* value = std::getenv(name);
  return value && *value ? static_cast<unsigned>(std::strtoul(value, nullptr, 10)) : fallback;
}

bool soaking() {
  const char* soak = std::getenv("WALL_SOAK");
  return soak && *soak && std::string(soak) != "0";
}

TEST(CheckVersusRotation, TheCheckSaysWhatTheRotationDoes) {
  const unsigned firstSeed = numberFromEnvironment("WALL_DIFFERENTIAL_SEED", 1);
  const unsigned boards = numberFromEnvironment("WALL_DIFFERENTIAL_BOARDS", soaking() ? 5000 : 200);
  for (unsigned seed = firstSeed; seed < firstSeed + boards; ++seed) {
    test::RandomBoard made = test::BoardMaker(seed).make();
    Board board;
    test::writeRandomBoard(board, made);
    const Clock clock = fixedClock(made.time, made.day);
    ScreenNames names;
    if (!made.names.empty()) names = parseScreenNames(made.names).names;

    test::ChildResult check = test::runInChild(
        [&] { return runCheck(test::keepingRun(names), clock, stdout); }, board.path());
    test::ChildResult tinyFilterCheck = test::runInChild(
        [&] { return runCheck(test::keepingRun(names), clock, stdout, {}, 1); }, board.path());
    test::ChildResult rotation = test::runInChild(
        [&] {
          host_fixture::mergeStandardErrorIntoOutput();  // warnings and --verbose lines in order
          Console console(ConsoleIo{});
          return test::statusOf([&] {
            return runRotation(test::keepingRun(names), console, clock,
                               [](std::string_view destination, std::string_view source) {
                                 std::printf(
                                     "%s from %s\n",
                                     shownSafely(resolveHostPath(destination, DriveMap())).c_str(),
                                     shownSafely(resolveHostPath(source, DriveMap())).c_str());
                                 std::fflush(stdout);
                               });
          });
        },
        board.path());

    ASSERT_EQ(test::joined(test::rotationEvents(rotation.output, rotation.exitStatus)),
              test::joined(test::predictedEvents(check.output)))
        << "seed " << seed << " (WALL_DIFFERENTIAL_SEED=" << seed
        << " WALL_DIFFERENTIAL_BOARDS=1), names \"" << made.names << "\"\nconfiguration:\n"
        << shownSafely(made.config) << "\nlist:\n"
        << shownSafely(made.list) << "\ncheck:\n"
        << check.output << check.errors << "\nrotation:\n"
        << rotation.output;
    ASSERT_EQ(check.output, tinyFilterCheck.output) << "seed " << seed;
    ASSERT_EQ(check.exitStatus, tinyFilterCheck.exitStatus) << "seed " << seed;
  }
}

}  // namespace
}  // namespace wall
