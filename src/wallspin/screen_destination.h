// Where an installed screen goes: the display directory prefix of "Wallspin.cfg" joined with
// the screen name and its extension, kept inside the display directory and never cut.
#pragma once

#include <string_view>

#include "core/dos_error.h"
#include "core/text.h"

namespace wall {

/// The joined destination of a screen, or the error number that refuses it.
struct ScreenDestination {
  Text path;            ///< the joined path, empty when refused
  ErrorNumber errorNumber = ErrorNumber::None;  ///< None, 5 (would leave the display directory)
                                               ///< or 3 (longer than 255 bytes)
};

/// `prefix` + `screenName` + `extension`. The display directory is `prefix` up to its last
/// separator; the rest of the joined path must stay below it: no ".." part, and no absolute path
/// when there is no directory part at all.
ScreenDestination screenDestination(std::string_view prefix, std::string_view screenName,
                                    std::string_view extension);

}  // namespace wall
