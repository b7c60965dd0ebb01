// The rotator's options: one table for wallspin and for the gallery program it runs
// (wallspin-gallery), each entry saying in which of wallspin's modes it may be used, so that the
// conflicts, both programs' help and what wallspin passes on to the gallery come from it.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/command_line.h"
#include "host/privileges.h"
#include "wallspin/pick_rules.h"

namespace wall {

/// What wallspin does: a command line's mode is the highest one its options select.
enum RotatorMode : Modes {
  Rotating = 1,        ///< neither --check nor --gallery
  Checking = 2,        ///< --check
  DrawingGallery = 4,  ///< --gallery DIR
};

/// What the rotator's options ask for.
struct RotatorSettings {
  bool check = false;
  bool verbose = false;
  std::optional<std::string> gallery;  ///< --gallery DIR (after -C, like every path)
  std::optional<std::string> names;    ///< --names PATTERNS, the last one given
  std::vector<std::string> drives;     ///< each --drive C=DIR
  bool syncFileSystem = false;         ///< --sync-file-system: one flush of it a batch
  PickRules picks;
};

/// The rotator's options, in the order of its help.
std::span<const Option<RotatorSettings>> rotatorOptions();

/// Reads the command line of `program` (wallspin, or its gallery program, whose mode when no
/// option selects one is `plain`) into `settings` and the options' `uses`: the help, the
/// version and the directories acted on, an empty --gallery and an option of another mode than
/// the one asked for told as usage errors. The way its -C directories took is kept in `way`
/// (host/privileges.h). Gives the exit status to end with, or nothing to go on.
std::optional<int> readRotatorCommandLine(std::string_view program, std::string_view usageText,
                                          Modes plain, int argc, char* const* argv,
                                          RotatorSettings& settings, std::vector<OptionUse>& uses,
                                          BoardWay& way);

}  // namespace wall
