// wallmake: writes the configuration and the screen-set list that wallspin reads.
#include "wallmake/configurator_command.h"

int main(int argc, char** argv) {
  return wall::runConfiguratorCommand(argc, argv);
}
