// wallmake: writes the configuration and the screen-set list that wallspin reads.
#include <memory>

#include "host/file_host.h"
#include "wallmake/configurator_command.h"

int main(int argc, char** argv) {
  // The host's files, held for the program's runs.
  const std::unique_ptr<wall::FileHost> files = wall::hostsOwnFiles();
  return wall::runConfiguratorCommand(*files, argc, argv);
}
