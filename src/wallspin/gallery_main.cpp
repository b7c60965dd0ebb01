// wallspin-gallery: the web page of every set's screens that `wallspin --gallery DIR` writes.
#include "wallspin/gallery_command.h"

int main(int argc, char** argv) {
  return wall::runGalleryProgram(argc, argv);
}
