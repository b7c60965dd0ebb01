// What the drive map (host/drive_map.cpp) asks of each host.
#pragma once

#include <string>

namespace wall {

/// `directory` without the separators at its end, but never less than a root ("/", "C:\").
std::string withoutTrailingSeparators(std::string directory);

/// Why `directory` is no directory (it does not exist, or is a file), in the host's words;
/// empty when it is one.
std::string whyNoDirectory(const std::string& directory);

}  // namespace wall
