// The configuration file, "Wallspin.cfg": three lines, the board's name, the sysop's name and the
// display directory.
#pragma once

#include "data/data_files.h"
#include "data/line_file.h"

namespace wall {

/// The three lines of the configuration file `file`, open for reading.
SiteConfig readSiteConfig(LineFile& file);

}  // namespace wall
