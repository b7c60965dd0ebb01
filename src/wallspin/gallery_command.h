// The gallery program's command line (wallspin-gallery, which `wallspin --gallery DIR` runs).
#pragma once

#include "host/file_host.h"

namespace wall {

/// Runs wallspin-gallery with its command line: -C DIR, --names, --drive as for wallspin, and
/// --gallery DIR, the directory to write, over the host's `files`. Gives the exit status.
int runGalleryProgram(FileHost& files, int argc, char* const* argv);

}  // namespace wall
