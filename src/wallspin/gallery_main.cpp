// wallspin-gallery: the web page of every set's screens that `wallspin --gallery DIR` writes.
#include <memory>

#include "host/file_host.h"
#include "wallspin/gallery_command.h"

int main(int argc, char** argv) {
  // The host's files, held for the program's runs.
  const std::unique_ptr<wall::FileHost> files = wall::hostsOwnFiles();
  return wall::runGalleryProgram(*files, argc, argv);
}
