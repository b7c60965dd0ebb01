// wallmake: writes the configuration and the screen-set list that wallspin reads.
#include <cstdio>
#include <memory>

#include "console.h"
#include "fatal_stop.h"
#include "menu.h"

int main() {
  return wall::runProgram("wallmake", [] {
    std::unique_ptr<wall::Console> console = wall::Console::setUp();
    if (!console->hasTerminal()) {
      std::fputs("wallmake: needs a terminal to ask its questions\n", stderr);
      return 1;
    }
    return wall::runConfigurator(*console);
  });
}
