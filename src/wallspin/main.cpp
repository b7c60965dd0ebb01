// wallspin: installs one chosen version of each of the board's display screens.
#include "clock.h"
#include "console.h"
#include "fatal_stop.h"
#include "rotation.h"

int main() {
  return wall::runProgram("wallspin", [] {
    std::unique_ptr<wall::Console> console = wall::Console::setUp();
    return wall::runRotation(*console, wall::systemClock());
  });
}
