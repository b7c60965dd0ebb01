#include "wallspin/rotator_title.h"

namespace wall {
namespace {

// The title screen's texts are fixed, as written here, version number and all: boards' stored
// captures of the screen compare them byte for byte, so they do not follow the build's version
// (--version does).
const TitleScreen rotator{
    "Wallspin version 2.0  -  rotates the display screens of your bulletin board     ",
    {"Wallspinner 2.0. Rotate your screens one", "of two ways by the day or randomly.",
     "Supports Ansi Ascii Rip."},
    5};

}  // namespace

const TitleScreen& rotatorTitle() {
  return rotator;
}

}  // namespace wall
