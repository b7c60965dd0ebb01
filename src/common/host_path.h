// Stored paths (DOS style, possibly typed in upper case) turned into paths of this host.
#pragma once

#include <string>
#include <string_view>

namespace wall {

/// `stored` with every backslash a "/" and a leading drive letter with its colon dropped.
std::string hostPathFromStored(std::string_view stored);

/// The host path of an existing file named by `stored`: each component is taken exactly when it
/// exists, otherwise as the first entry of its directory (in byte order) whose name matches it
/// ignoring ASCII case. Components that match nothing are kept as they are, so opening the
/// result fails as it should.
std::string resolveExistingPath(std::string_view stored);

/// The host path a file named by `stored` is written to: the directories resolved as for
/// `resolveExistingPath`, and the last component the existing entry that matches it ignoring
/// ASCII case, or exactly as given when there is none.
std::string resolveDestinationPath(std::string_view stored);

}  // namespace wall
