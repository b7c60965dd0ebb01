// The gallery program's command line (wallspin-gallery, which `wallspin --gallery DIR` runs).
#pragma once

namespace wall {

/// Runs wallspin-gallery with its command line: -C DIR, --names, --drive as for wallspin, and
/// --gallery DIR, the directory to write. Gives the exit status.
int runGalleryProgram(int argc, char* const* argv);

}  // namespace wall
