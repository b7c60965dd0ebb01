// wallspin-gallery-draw: the helper program that draws the gallery's pictures for
// wallspin-gallery, one screen a request, so that the gallery program maps no drawing library
// and a screen that crashes the library takes only its helper with it.
#include "host/helper_process.h"
#include "wallspin/gallery_draw.h"

int main() {
  return wall::serveHelperRequests(wall::drawingAnswer);
}
