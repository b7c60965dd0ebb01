#include "wallmake/configurator_title.h"

namespace wall {
namespace {

// The title screen's texts are fixed, as written here, version number and all: boards' stored
// captures of the screen compare them byte for byte, so they do not follow the build's version
// (--version does).
const TitleScreen configurator{
    "Wallmake version 2.1  -  writes the configuration and screen sets for Wallspin  ",
    {"Wallmake 2.1. Create the necessary", "config file and data file for Wallspin", " "},
    11};

}  // namespace

const TitleScreen& configuratorTitle() {
  return configurator;
}

}  // namespace wall
