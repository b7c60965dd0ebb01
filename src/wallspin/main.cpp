// wallspin: installs one chosen version of each of the board's display screens.
#include <memory>

#include "host/file_host.h"
#include "wallspin/rotator_command.h"

int main(int argc, char** argv) {
  // The host's files, held for the program's runs.
  const std::unique_ptr<wall::FileHost> files = wall::hostsOwnFiles();
  return wall::runRotatorCommand(*files, argc, argv);
}
