// The configurator driven by keys read from standard input instead of a terminal, so that the
// fault matrix can run it like the real program (exec'd, with limits and a preloaded library).
// It draws nowhere; the end of its input acts like a terminal that went away (the break key).
#include <unistd.h>

#include <cerrno>

#include "break_key.h"
#include "console.h"
#include "fatal_stop.h"
#include "menu.h"

int main() {
  wall::installBreakKey();
  return wall::runProgram("wallmake", [] {
    wall::Console console(wall::ConsoleIo{{}, [](int) {
                                            unsigned char byte = 0;
                                            ssize_t n = ::read(0, &byte, 1);
                                            if (n == 1) return static_cast<int>(byte);
                                            return n < 0 && errno == EINTR ? -1 : -2;
                                          }});
    return wall::runConfigurator(console);
  });
}
