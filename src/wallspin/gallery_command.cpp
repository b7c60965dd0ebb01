#include "wallspin/gallery_command.h"

#include <optional>
#include <string>
#include <vector>

#include "core/command_line.h"
#include "wallspin/gallery.h"
#include "wallspin/names_and_drives.h"
#include "wallspin/rotator_options.h"

namespace wall {
namespace {

std::string usageText() {
  return "Usage: wallspin-gallery [OPTION]... --gallery DIR\n"
         "Writes a web page of every screen set of Wallspin.dat, each screen drawn as a picture,\n"
         "into DIR; the program that 'wallspin --gallery DIR' runs.\n\n" +
         optionLines(rotatorOptions(), DrawingGallery);
}

}  // namespace

int runGalleryProgram(FileHost& files, int argc, char* const* argv) {
  // wallspin's own options, of which those of its gallery mode are taken here.
  RotatorSettings settings;
  std::vector<OptionUse> uses;
  BoardWay way;
  if (std::optional<int> status = readRotatorCommandLine(
          "wallspin-gallery", usageText(), DrawingGallery, argc, argv, settings, uses, way)) {
    return *status;
  }
  ScreenNames names;
  DriveMap drives;
  if (std::optional<int> status =
          readNamesAndDrives(settings.names, settings.drives, names, drives)) {
    return *status;
  }
  return runGalleryCommand(files, way, *settings.gallery, names, drives, settings.picks);
}

}  // namespace wall
