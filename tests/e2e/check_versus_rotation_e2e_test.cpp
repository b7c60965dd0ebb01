// `wallspin --check` against the real `wallspin --verbose`, on boards made at random from a seed
// (tests/support/random_board.h), both run at one instant frozen with faketime: the screens the
// check says are installed and from which file, the sources it says are skipped and the exit
// status it foretells are what the rotation prints and ends with.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "board.h"
#include "child_process.h"
#include "core/fatal_stop.h"
#include "random_board.h"

namespace wall::test {
namespace {

// The preloaded library that freezes the clock, or empty when faketime is not installed.
std::string faketimeLibrary() {
  for (const char* path : {"/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
                           "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1",
                           "/usr/lib/faketime/libfaketime.so.1"}) {
    if (std::filesystem::exists(path)) return path;
  }
  return "";
}

// In the child: the clock stands still at `made`'s time of day, on a day of its weekday
// (4 January 2026 was a Sunday).
void freezeClock(const std::string& library, const RandomBoard& made) {
  char instant[64];
  std::snprintf(instant, sizeof instant, "2026-01-%02d %02d:%02d:%02d", 4 + made.day,
                made.time.hours, made.time.minutes, made.time.seconds);
  ::setenv("TZ", "UTC", 1);
  ::setenv("FAKETIME", instant, 1);
  ::setenv("FAKETIME_DONT_FAKE_MONOTONIC", "1", 1);
  ::setenv("LD_PRELOAD", library.c_str(), 1);
}

// A program built with AddressSanitizer and libfaketime preloaded before it can hang while the
// two start (seen once in a clang build with the sanitizers): there the in-process comparison
// (CheckVersusRotation) stands for this one, which runs in the plain builds.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool builtWithSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool builtWithSanitizer = true;
#else
constexpr bool builtWithSanitizer = false;
#endif
#else
constexpr bool builtWithSanitizer = false;
#endif

TEST(CheckVersusRotationE2e, TheProgramsAgree) {
  if (builtWithSanitizer) GTEST_SKIP() << "a sanitizer build: faketime is not preloaded into it";
  const std::string library = faketimeLibrary();
  if (library.empty()) GTEST_SKIP() << "needs faketime (Debian: faketime)";
  for (unsigned seed = 1; seed <= 40; ++seed) {
    RandomBoard made = BoardMaker(seed).make();
    Board board;
    writeRandomBoard(board, made);
    const std::string names = made.names.empty() ? "--names=ans-bbs-rip" : "--names=" + made.names;
    ChildResult check = runProgramHeadless({WALL_WALLSPIN_BIN, names, "--check"}, board.path(),
                                           [&] { freezeClock(library, made); });
    ChildResult rotation =
        runProgramHeadless({WALL_WALLSPIN_BIN, names, "--verbose"}, board.path(), [&] {
          freezeClock(library, made);
          ::dup2(1, 2);  // warnings and --verbose lines in the order they are written
        });
    ASSERT_EQ(joined(rotationEvents(rotation.output, rotation.exitStatus)),
              joined(predictedEvents(check.output)))
        << "seed " << seed << ", " << names << "\nconfiguration:\n"
        << shownSafely(made.config) << "\nlist:\n"
        << shownSafely(made.list) << "\ncheck:\n"
        << check.output << check.errors << "\nrotation:\n"
        << rotation.output;
  }
}

}  // namespace
}  // namespace wall::test
