// wallspin: installs one chosen version of each of the board's display screens.
#include "clock.h"
#include "console.h"
#include "fatal_stop.h"
#include "gallery.h"
#include "privileges.h"
#include "rotation.h"

#include <string_view>

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]).starts_with("--gallery")) {
    return wall::galleryCommand(argc, argv);
  }
  return wall::runProgram([] {
    wall::actAsBoardOwner("wallspin");
    std::unique_ptr<wall::Console> console = wall::Console::setUp();
    return wall::runRotation(*console, wall::systemClock());
  });
}
