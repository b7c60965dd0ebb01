// `wallspin --gallery DIR`: a static page of every set's choices, each screen drawn as a
// picture, written into DIR. It reads the board as the rotator does and writes nothing in it.
#pragma once

#include <string>
#include <string_view>

#include "data/data_files.h"
#include "host/clock.h"
#include "host/privileges.h"
#include "wallspin/pick_rules.h"
#include "wallspin/rotator_run.h"

namespace wall {

/// What a gallery run needs besides the board in the current directory.
struct GalleryOptions {
  std::string outputDirectory;  ///< made when it does not exist
  std::string drawingProgram;   ///< the drawing program (wallspin-gallery-draw) to start
  Clock clock;                  ///< for today's day of the week
  bool showProgress = false;    ///< a one-line progress display on standard error
  std::string picks;  ///< how a rotation picks random sets, in words (PickRules::described)
};

/// Exit status of a gallery run whose output directory cannot be made or written.
inline constexpr int galleryOutputFailure = 2;
/// Exit status of a gallery run that finds no "Wallspin.cfg" or no "Wallspin.dat".
inline constexpr int galleryBoardMissing = 1;

/// Writes `index.html` and the pictures beside it into the output directory, reading the board
/// over the files of `run`, its "Installed now" under the run's names; gives the exit
/// status: 0, `galleryBoardMissing` or `galleryOutputFailure`, each failure as one line on
/// standard error. A source that cannot be read or drawn is shown as such in the page.
int writeGallery(const RotatorRun& run, const GalleryOptions& options);

/// `wallspin --gallery DIR`: the gallery of the board in the current directory, written into
/// `directory` over the host's `files`, acting as the board's owner (the way to the board:
/// `way`), its "Installed now" under `names`; gives the exit status.
int runGalleryCommand(FileHost& files, const BoardWay& way, const std::string& directory,
                      const ScreenNames& names = {}, const DriveMap& drives = {},
                      const PickRules& picks = {});

/// The program that draws the gallery's pictures.
inline constexpr std::string_view drawingProgramName = "wallspin-gallery-draw";

/// The line `--gallery` prints when this build cannot draw screens.
inline constexpr std::string_view galleryNotBuiltIn =
    "wallspin: --gallery is not built in (this wallspin was built without libansilove)";

}  // namespace wall
