// The configurator driven by keys read from standard input instead of a terminal, so that the
// fault matrix can run it like the real program (exec'd, with limits and a preloaded library).
// It draws nowhere; the end of its input acts like a terminal that went away (the break key).
//
//   WALL_KEY_PAUSES=SEED:MAX   before each key, a pause drawn from SEED of up to MAX
//                              microseconds, as a sysop types: sessions run side by side then
//                              meet at varied moments
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>

#include "console/console.h"
#include "core/fatal_stop.h"
#include "host/break_key.h"
#include "host/file_host.h"
#include "host/run.h"
#include "wallmake/menu.h"

int main() {
  unsigned seed = 0;
  long maxPause = 0;
  if (const char* pauses = std::getenv("WALL_KEY_PAUSES")) {
    if (std::sscanf(pauses, "%u:%ld", &seed, &maxPause) != 2 || maxPause < 0) return 2;
  }
  std::mt19937 random(seed);
  std::uniform_int_distribution<long> pause(0, maxPause);
  wall::installBreakKey();
  const std::unique_ptr<wall::FileHost> files = wall::hostsOwnFiles();
  return wall::runProgram("wallmake", [&] {
    wall::Console console(wall::ConsoleIo{{}, [&](int) {
                                            if (maxPause > 0) {
                                              ::usleep(static_cast<useconds_t>(pause(random)));
                                            }
                                            unsigned char byte = 0;
                                            ssize_t n = ::read(0, &byte, 1);
                                            if (n == 1) return static_cast<int>(byte);
                                            return n < 0 && errno == EINTR ? -1 : -2;
                                          }});
    const wall::Run run(*files);
    return wall::runConfigurator(run, console);
  });
}
