// wallspin: installs one chosen version of each of the board's display screens.
#include "wallspin/rotator_command.h"

int main(int argc, char** argv) {
  return wall::runRotatorCommand(argc, argv);
}
