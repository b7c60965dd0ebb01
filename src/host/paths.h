// Stored paths (DOS style, possibly typed in upper case) and the paths of this host they name.
// Each host implements these in its own folder (host/posix/host_path.cpp).
#pragma once

#include <string>
#include <string_view>

namespace wall {

/// `stored` with every backslash a "/" and a leading drive letter with its colon dropped, or
/// for a letter of the drive map (drive_map.h) replaced by the directory it is mapped to.
std::string hostPathFromStored(std::string_view stored);

/// The host path of the file named by `stored`: each component is taken exactly when it
/// exists, otherwise as the first entry of its directory (in byte order) whose name matches it
/// ignoring ASCII case, otherwise exactly as given (so a new file gets the name as written, and
/// opening a missing one fails as it should).
std::string resolveHostPath(std::string_view stored);

/// The directory part of a host path: "." for a bare name, "/" for a file in the root.
std::string parentDirectoryOf(const std::string& hostPath);

/// The last component of a host path: the name of its entry in parentDirectoryOf(hostPath).
std::string entryNameOf(const std::string& hostPath);

}  // namespace wall
